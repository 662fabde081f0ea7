#pragma once
// The ".env" asset: KEY=value lines read once at start-up. Only API_BASE_URL
// is used: the scheme-and-host root of the backend.

#include <QMap>
#include <QString>

#include <optional>

namespace corvane {

class EnvConfig {
public:
    static inline const QString fileName = QStringLiteral(".env");
    static inline const QString apiBaseUrlKey = QStringLiteral("API_BASE_URL");
    static inline const QString fallbackBaseUrl = QStringLiteral("https://localhost");

    struct LoadResult;

    /// Reads `<assetsDir>/.env`. A missing or empty asset is an error.
    static LoadResult load(const QString &assetsDir);
    /// Parses the text of an asset: blank lines and '#' comments are skipped,
    /// "export " prefixes allowed, values may be quoted.
    static EnvConfig parse(const QString &text);

    EnvConfig() = default;
    explicit EnvConfig(QMap<QString, QString> values) : m_values(std::move(values)) {}

    /// API_BASE_URL, or "https://localhost" when the key is absent.
    QString apiBaseUrl() const;
    std::optional<QString> value(const QString &key) const;
    const QMap<QString, QString> &values() const { return m_values; }

    /// The directory the asset came from (empty for parsed text). Asset paths
    /// such as "assets/audio/ringtone.mp3" resolve against its parent.
    const QString &assetsDir() const { return m_assetsDir; }
    /// The absolute file of an "assets/..." path; a bare name is looked up in
    /// the assets directory.
    QString resolveAsset(const QString &assetPath) const;

private:
    QMap<QString, QString> m_values;
    QString m_assetsDir;
};

struct EnvConfig::LoadResult {
    std::optional<EnvConfig> config;
    QString error;  ///< why loading failed, for the user
};

} // namespace corvane
