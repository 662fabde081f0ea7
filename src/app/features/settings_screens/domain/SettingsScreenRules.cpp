/*
 * Holds the decisions behind the settings pages as free functions that work on their arguments
 * alone, without network or stored state. One group turns raw values into display texts:
 * connection status, avatar address and initials, ringtone, session device and age. The other
 * checks input, namely a chosen photo, the profile fields and the answer for a legal document, and
 * reports problems as messages in the result instead of throwing.
 */
#include "features/settings_screens/domain/SettingsScreenRules.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace corvane {

ConnectionRow connectionRow(SipConnectionStatus status) {
    switch (status) {
    case SipConnectionStatus::registered: return {QStringLiteral("Connected"), QStringLiteral("green"), false};
    case SipConnectionStatus::connecting: return {QStringLiteral("Connecting..."), QStringLiteral("amber"), true};
    case SipConnectionStatus::error: return {QStringLiteral("Error"), QStringLiteral("red"), true};
    // The transport is up but the extension is not registered: no calls yet.
    case SipConnectionStatus::connected:
    // Both leave the switch for the shared "Disconnected" row below, which offers a reconnect.
    case SipConnectionStatus::disconnected: break;
    }
    return {QStringLiteral("Disconnected"), QStringLiteral("grey"), true};
}

QString avatarAddress(const std::optional<QString> &avatarUrl, const QString &apiBaseUrl) {
    if (!avatarUrl || avatarUrl->isEmpty())
        return {};
    const QString &url = *avatarUrl;
    if (url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://")))
        return url;
    // With base "B/" both "p.png" and "/p.png" become "B/p.png": the base loses its slash, and one
    // is added only where the path has none.
    QString base = apiBaseUrl;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return url.startsWith(QLatin1Char('/')) ? base + url : base + QLatin1Char('/') + url;
}

QString avatarInitials(const QString &name) {
    // "Ana Maria Silva" gives "AM", as pieces after the second are ignored; "ana" gives "AN", and
    // a single letter stays one letter.
    const QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return {};
    if (pieces.size() == 1)
        return pieces.first().left(2).toUpper();
    return (pieces.at(0).left(1) + pieces.at(1).left(1)).toUpper();
}

QString ringtoneText(const QString &ringtone) {
    return ringtone == QLatin1String("default") ? QStringLiteral("Default") : ringtone;
}

namespace {
// The text inside the first pair of parentheses, or none.
std::optional<QString> parenthesised(const QString &text) {
    // The match ends at the first closing parenthesis. "PC (A) (B)" gives "A", and "()" gives an
    // empty text, which is not the same as none.
    static const QRegularExpression inner(QStringLiteral("\\(([^)]*)\\)"));
    const auto match = inner.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}
} // namespace

SessionDevice sessionDevice(const QString &name) {
    SessionDevice device;
    const QString lower = name.toLower();
    // The first match wins, so the order matters: a name with both "Android" and "Linux" is an
    // Android phone, and a browser name that mentions Windows counts as Windows. System names are
    // matched with their exact case, "web" and "browser" in any case.
    if (name.contains(QLatin1String("macOS")))
        device = {QStringLiteral("macOS"), QStringLiteral("laptop"), {}};
    else if (name.contains(QLatin1String("iOS")))
        device = {QStringLiteral("iOS"), QStringLiteral("smartphone"), {}};
    else if (name.contains(QLatin1String("Android")))
        device = {QStringLiteral("Android"), QStringLiteral("smartphone"), {}};
    else if (name.contains(QLatin1String("Windows")))
        device = {QStringLiteral("Windows"), QStringLiteral("desktop"), {}};
    else if (name.contains(QLatin1String("Linux")))
        device = {QStringLiteral("Linux"), QStringLiteral("computer"), {}};
    else if (lower.contains(QLatin1String("web")) || lower.contains(QLatin1String("browser")))
        device = {QStringLiteral("Web Browser"), QStringLiteral("globe"), {}};
    else
        device = {QStringLiteral("Unknown"), QStringLiteral("devices"), {}};

    // A name without parentheses is shown whole. "Corvane v2.3.1 - Windows (HOST)" already yields
    // "HOST" here and skips the block below.
    device.displayName = parenthesised(name).value_or(name);
    // Our own device names read "Corvane v2.3.1 - Windows (HOST)": show the host.
    if (device.displayName.contains(QLatin1String("Corvane"))) {
        // Matters when the first parentheses hold the app name themselves: "App (Corvane) -
        // Windows (PC7)" gives "Corvane" above, then "PC7" from the part after the first " - ".
        // Joining the remaining pieces restores a host that contains " - ". If nothing is found
        // there, the earlier text stays.
        const QStringList pieces = name.split(QStringLiteral(" - "));
        if (pieces.size() >= 2) {
            if (const auto host = parenthesised(pieces.mid(1).join(QStringLiteral(" - "))))
                device.displayName = *host;
        }
    }
    return device;
}

QString sessionTimeText(const QDateTime &then, const QDateTime &now) {
    // A time ahead of now gives a negative number and so reads "Just now". The divisions below
    // round down: 3599 seconds are "59m ago", 90000 seconds are "1d ago". From 604800 seconds,
    // seven days, the local date is shown, without a year.
    const qint64 seconds = then.secsTo(now);
    if (seconds < 60)
        return QStringLiteral("Just now");
    if (seconds < 3600)
        return QStringLiteral("%1m ago").arg(seconds / 60);
    if (seconds < 86400)
        return QStringLiteral("%1h ago").arg(seconds / 3600);
    if (seconds < 7 * 86400)
        return QStringLiteral("%1d ago").arg(seconds / 86400);
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(then.toLocalTime().date(), QStringLiteral("MMM d"));
}

std::optional<QString> avatarFileProblem(const QByteArray &head, qint64 size) {
    // WebP is a RIFF container: "RIFF", four bytes of length, then "WEBP" at offset 8, hence the
    // minimum of 12 bytes.
    const bool known = head.startsWith("\x89PNG\r\n\x1a\n") || head.startsWith("\xff\xd8\xff")
                       || head.startsWith("GIF87a") || head.startsWith("GIF89a")
                       || (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP");
    if (!known)
        return QStringLiteral("The photo must be a PNG, JPEG, GIF or WebP image.");
    // Tests the full file size, not the length of head; exactly 2097152 bytes still pass.
    if (size > maxAvatarBytes)
        return QStringLiteral("The photo must be at most 2 MB.");
    // The header must be whole enough to tell the picture's size.
    QByteArray copy = head;
    // The buffer only points at copy, so copy has to outlive both the buffer and the reader.
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize dimensions = reader.size();
    if (!dimensions.isValid() || dimensions.isEmpty())
        return QStringLiteral("The photo file is damaged and cannot be read.");
    return std::nullopt;
}

QMap<QString, QString> profileFieldErrors(const QString &email, const QString &phone) {
    QMap<QString, QString> errors;
    static const QRegularExpression emailShape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    static const QRegularExpression phoneShape(QStringLiteral("^\\+?[0-9 ().\\-]*$"));
    const QString trimmedEmail = email.trimmed();
    if (trimmedEmail.isEmpty())
        errors.insert(QStringLiteral("email"), QStringLiteral("Email is required"));
    else if (!emailShape.match(trimmedEmail).hasMatch())
        errors.insert(QStringLiteral("email"), QStringLiteral("Please enter a valid email address"));
    const QString trimmedPhone = phone.trimmed();
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    // An empty phone is allowed: it clears the number.
    if (!trimmedPhone.isEmpty() && (!phoneShape.match(trimmedPhone).hasMatch() || !trimmedPhone.contains(digit)))
        errors.insert(QStringLiteral("phone"), QStringLiteral("Please enter a valid phone number"));
    return errors;
}

LegalContent readLegalContent(int status, const QByteArray &body) {
    static const QString unreachable = QStringLiteral("Unable to load content. Please check your connection.");
    LegalContent content;
    // Status 0, redirects and HTTP errors all end here. Another 2xx status such as 204, or a 200
    // with a blank body, gets the second message below.
    if (status < 200 || status >= 300) {
        content.error = unreachable;
        return content;
    }
    if (status != 200 || body.trimmed().isEmpty()) {
        content.error = QStringLiteral("Failed to load content");
        return content;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Reading before the checks is harmless: a document that failed to parse or is not an object
    // yields an empty object, and the condition below then refuses it.
    const QJsonValue sections = document.object().value(QStringLiteral("sections"));
    const QJsonValue updatedAt = document.object().value(QStringLiteral("updated_at"));
    if (parseError.error != QJsonParseError::NoError || !document.isObject()
        || !(sections.isArray() || sections.isNull() || sections.isUndefined())
        || !(updatedAt.isString() || updatedAt.isNull() || updatedAt.isUndefined())) {
        content.error = unreachable;
        return content;
    }
    // Missing or null sections give an empty list without an error, and entries that are not
    // objects are skipped.
    for (const QJsonValue &section : sections.toArray()) {
        if (section.isObject())
            content.sections.append(section);
    }
    content.updatedAt = updatedAt.toString();
    return content;
}

} // namespace corvane
