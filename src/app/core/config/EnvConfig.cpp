/*
 * Turns the text of the configuration asset into a map of keys and values and answers lookups from
 * it. load() rejects a file that is missing, unreadable or blank, passes the text to parse() and
 * then records the directory that resolveAsset() builds on. Lines that do not fit the format are
 * skipped without an error.
 */
#include "core/config/EnvConfig.h"

#include <QDir>
#include <QFile>

namespace corvane {

EnvConfig::LoadResult EnvConfig::load(const QString &assetsDir) {
    const QString path = QDir(assetsDir).filePath(fileName);
    QFile file(path);
    if (!file.exists())
        return {std::nullopt, QStringLiteral("configuration asset %1 is missing").arg(path)};
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("configuration asset %1 cannot be read: %2").arg(path, file.errorString())};
    const QString text = QString::fromUtf8(file.readAll());
    if (text.trimmed().isEmpty())
        return {std::nullopt, QStringLiteral("configuration asset %1 is empty").arg(path)};
    EnvConfig config = parse(text);
    config.m_assetsDir = QDir(assetsDir).absolutePath();
    return {std::move(config), {}};
}

QString EnvConfig::resolveAsset(const QString &assetPath) const {
    static const QString prefix = QStringLiteral("assets/");
    // The directory already stands for "assets", so the prefix is dropped: with /opt/app/assets,
    // "assets/audio/a.mp3" becomes /opt/app/assets/audio/a.mp3.
    const QString relative = assetPath.startsWith(prefix) ? assetPath.mid(prefix.size()) : assetPath;
    return QDir(m_assetsDir.isEmpty() ? QDir::currentPath() : m_assetsDir).filePath(relative);
}

EnvConfig EnvConfig::parse(const QString &text) {
    QMap<QString, QString> values;
    const auto lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("export ")))
            line = line.mid(7).trimmed();
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no equals sign (-1) or no key before it (0). Only the first sign
        // splits, so A=b=c gives A the value b=c.
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // The size check keeps a lone quote character from counting as both opening and closing
        // quote.
        if (value.size() >= 2 && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
            && value.back() == value.front()) {
            value = value.mid(1, value.size() - 2);
        } else {
            // An unquoted value ends at an inline comment.
            const qsizetype hash = value.indexOf(QLatin1String(" #"));
            // The hash needs a space before it, so a#b # note yields a#b.
            if (hash >= 0)
                value = value.left(hash).trimmed();
        }
        // A key that appears twice keeps its last value.
        values.insert(key, value);
    }
    return EnvConfig(std::move(values));
}

QString EnvConfig::apiBaseUrl() const {
    const auto it = m_values.constFind(apiBaseUrlKey);
    return it == m_values.cend() ? fallbackBaseUrl : it.value();
}

std::optional<QString> EnvConfig::value(const QString &key) const {
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return std::nullopt;
    return it.value();
}

} // namespace corvane
