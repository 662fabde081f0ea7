/*
 * Reads and writes small typed settings through one QSettings object, opened by the constructor on
 * the native user store or on a given INI file. The getters return nullopt for an absent key, so
 * each caller picks its own default. The theme mode is stored as a word and passes through the
 * string getter and setter. Setters change the values QSettings holds in memory; sync() forces
 * them out and reports the outcome.
 */
#include "core/storage/Preferences.h"

namespace corvane {

QString toString(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light: return QStringLiteral("light");
    case ThemeMode::dark: return QStringLiteral("dark");
    case ThemeMode::system: return QStringLiteral("system");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new mode is not handled.
    return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromString(const QString &text) {
    if (text == QLatin1String("light"))
        return ThemeMode::light;
    if (text == QLatin1String("dark"))
        return ThemeMode::dark;
    if (text == QLatin1String("system"))
        return ThemeMode::system;
    // Matching is exact, so "Dark" gives nullopt just as an unknown word does.
    return std::nullopt;
}

PreferencesStore::PreferencesStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Corvane"), QStringLiteral("Corvane Softphone"))) {}

PreferencesStore::PreferencesStore(const QString &iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

std::optional<bool> PreferencesStore::getBool(const QString &key) const {
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    // INI files give text back: accept the usual spellings of a boolean.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
        // Other text, such as "yes", counts as not set; QVariant::toBool would turn it into true.
        return std::nullopt;
    }
    return value.toBool();
}

std::optional<QString> PreferencesStore::getString(const QString &key) const {
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void PreferencesStore::setBool(const QString &key, bool value) { m_settings->setValue(key, value); }
void PreferencesStore::setString(const QString &key, const QString &value) { m_settings->setValue(key, value); }
void PreferencesStore::remove(const QString &key) { m_settings->remove(key); }
bool PreferencesStore::contains(const QString &key) const { return m_settings->contains(key); }

bool PreferencesStore::sync() {
    m_settings->sync();
    // QSettings::sync() returns nothing, so the outcome has to be read from status() after it.
    return m_settings->status() == QSettings::NoError;
}

std::optional<ThemeMode> PreferencesStore::themeMode() const {
    const auto text = getString(themeModeKey);
    // An absent entry and an unrecognised word both come back as nullopt.
    return text ? themeModeFromString(*text) : std::nullopt;
}

void PreferencesStore::setThemeMode(ThemeMode mode) { setString(themeModeKey, toString(mode)); }

} // namespace corvane
