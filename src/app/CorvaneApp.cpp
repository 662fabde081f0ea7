#include "CorvaneApp.h"

#include "core/CoreProviders.h"
#include "features/app_shell/presentation/CompactViewNotifier.h"

#include <QGuiApplication>
#include <QPalette>
#include <QStyleHints>

namespace corvane {

CorvaneApp::CorvaneApp(Container &container, std::optional<ThemeMode> savedThemeMode, QObject *parent)
    : QObject(parent), m_container(container), m_themeMode(savedThemeMode.value_or(ThemeMode::System)) {}

CorvaneApp::~CorvaneApp() = default;

bool CorvaneApp::isDark() const {
    switch (m_themeMode) {
    case ThemeMode::Light: return false;
    case ThemeMode::Dark: return true;
    case ThemeMode::System: break;
    }
    // Follow the system: the platform palette tells whether windows are dark.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128;
}

void CorvaneApp::setThemeMode(const QString &mode) {
    const auto parsed = themeModeFromString(mode);
    if (!parsed || *parsed == m_themeMode)
        return;
    m_themeMode = *parsed;
    auto preferences = m_container.read(preferencesProvider);
    preferences->setThemeMode(m_themeMode);
    preferences->sync();
    Q_EMIT themeChanged();
}

CompactViewNotifier *CorvaneApp::compactView() {
    if (!m_compactView) {
        m_compactViewSubscription = m_container.listen(compactViewProvider, [this](const auto &holder) {
            m_compactView = holder;
            Q_EMIT compactViewChanged();
        });
        m_compactView = m_container.read(compactViewProvider);
    }
    return m_compactView.get();
}

} // namespace corvane
