#pragma once
// The plain local preferences store: small interface choices that survive
// restarts and are not secret.

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace corvane {

enum class ThemeMode { light, dark, system };

QString toString(ThemeMode mode);
std::optional<ThemeMode> themeModeFromString(const QString &text);

class PreferencesStore {
public:
    static inline const QString compactViewKey = QStringLiteral("desktop_compact_view");
    static inline const QString lastCalledNumberKey = QStringLiteral("last_called_number");
    static inline const QString themeModeKey = QStringLiteral("theme_mode");

    /// The user's preferences file (per platform convention).
    PreferencesStore();
    /// A store in a given INI file (tests, tools).
    explicit PreferencesStore(const QString &iniPath);

    std::optional<bool> getBool(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    void setBool(const QString &key, bool value);
    void setString(const QString &key, const QString &value);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    /// Writes pending changes; returns false when the store could not be written.
    bool sync();

    std::optional<ThemeMode> themeMode() const;
    void setThemeMode(ThemeMode mode);

private:
    std::unique_ptr<QSettings> m_settings;
};

} // namespace corvane
