/*
 * Holds the state the root view binds to and creates most of it when it is first asked for. Theme
 * changes, whether from the user, the desktop's preference or the palette, end in themeChanged, on
 * which the theme asks isDark() again. The first read of the router subscribes to its provider;
 * from then on, location changes and replacement routers both lead to updateShell(). That method
 * builds or drops the signed-in frame together with its call alerts and tray icon.
 */
#include "CorvaneApp.h"
#include "features/desktop_alerts/presentation/CallAlerts.h"
#include "features/desktop_alerts/presentation/TrayIcon.h"

#include "core/CoreProviders.h"
#include "features/app_shell/AppShellProviders.h"
#include "features/sip/SipProviders.h"
#include "features/app_shell/presentation/CallStateFeedBinding.h"
#include "features/app_shell/presentation/CompactViewNotifier.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/notifications/data/NotificationService.h"
#include "features/settings/data/SettingsController.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QStyleHints>

namespace corvane {

// No colour scheme object exists yet, so in "system" mode the first look comes from the palette;
// setColorScheme() corrects it later if the desktop says otherwise.
CorvaneApp::CorvaneApp(Container &container, std::optional<ThemeMode> savedThemeMode, QObject *parent)
    : QObject(parent), m_container(container), m_themeMode(savedThemeMode.value_or(ThemeMode::system)),
      m_theme(new AppTheme(isDark(), this)), m_dark(isDark()) {
    connect(this, &CorvaneApp::themeChanged, m_theme, [this] { m_theme->setDark(isDark()); });
    // The desktop may switch between light and dark at any time.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    // A clicked notification navigates once the signed-in frame is up.
    m_container.read(notificationNavigationProvider)->readyRouter = [this]() -> Router * {
        // Reads the members directly, so a clicked notification never creates the router itself. A
        // null result means there is no frame to navigate in yet.
        return m_shell ? m_router.get() : nullptr;
    };
}

bool CorvaneApp::eventFilter(QObject *watched, QEvent *event) {
    // A filter on the application object also sees events meant for other objects, so only the one
    // addressed to the application counts. It is passed on afterwards and still reaches its
    // receiver.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        followSystem();
    return QObject::eventFilter(watched, event);
}

void CorvaneApp::followSystem() {
    // The palette event and the scheme's signal may both report one switch. If the look was light
    // and both now say dark, the first call stores true and emits, and the second finds nothing
    // changed.
    if (m_themeMode == ThemeMode::system && isDark() != m_dark) {
        m_dark = isDark();
        Q_EMIT themeChanged();
    }
}

void CorvaneApp::setColorScheme(std::unique_ptr<SystemColorScheme> scheme) {
    m_colorScheme = std::move(scheme);
    if (m_colorScheme)
        connect(m_colorScheme.get(), &SystemColorScheme::changed, this, &CorvaneApp::followSystem);
    // The new scheme may already disagree with the look taken from the palette, so it is checked
    // at once instead of at its next change.
    followSystem();
}

// The stored callback captures this object, while the container and its entries live on, so it has
// to be cleared here.
CorvaneApp::~CorvaneApp() { m_container.read(notificationNavigationProvider)->readyRouter = nullptr; }

bool CorvaneApp::isDark() const {
    switch (m_themeMode) {
    case ThemeMode::light: return false;
    case ThemeMode::dark: return true;
    case ThemeMode::system: break;
    }
    // Follow the system: the desktop's stated preference, else whether the
    // platform palette's windows are dark.
    if (m_colorScheme && m_colorScheme->scheme() != SystemColorScheme::Scheme::unknown)
        return m_colorScheme->scheme() == SystemColorScheme::Scheme::dark;
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255 and is split in the middle: a window colour of #202020 has 32
    // and counts as dark, #f0f0f0 has 240 and counts as light.
    return window.lightness() < 128;
}

void CorvaneApp::setThemeMode(const QString &mode) {
    const auto parsed = themeModeFromString(mode);
    if (!parsed || *parsed == m_themeMode)
        return;
    m_themeMode = *parsed;
    // Updated before the signal so that followSystem() does not publish the same look again. The
    // signal goes out even when the look stays, as from "system" on a dark desktop to "dark",
    // because the themeMode property changes with it.
    m_dark = isDark();
    auto preferences = m_container.read(preferencesProvider);
    preferences->setThemeMode(m_themeMode);
    preferences->sync();
    Q_EMIT themeChanged();
}

void CorvaneApp::attachTo(QQmlEngine &engine) { AppTheme::provide(engine, m_theme); }

AudioSettingsController *CorvaneApp::audioSettings(QObject *owner) {
    auto *controller = new AudioSettingsController(m_container, owner);
    // Keeps the QML garbage collector from deleting the controller, whose life is tied to its
    // owner.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

// The flag is read when the signed-in frame is first built (it sizes the
// window when it gets its value); from then on the theme's sizes follow it.
WorkspaceController *CorvaneApp::workspace(QObject *owner) {
    auto *workspace = new WorkspaceController(m_container, auth(), owner);
    workspace->setRouter(router());
    QQmlEngine::setObjectOwnership(workspace, QQmlEngine::CppOwnership);
    return workspace;
}

CompactViewNotifier *CorvaneApp::compactView() {
    if (!m_compactView) {
        m_compactViewSubscription = m_container.listen(compactViewProvider, [this](const auto &holder) {
            m_compactView = holder;
            m_theme->setCompact(holder->isCompact());
            Q_EMIT compactViewChanged();
        });
        // The first value is applied by hand and without compactViewChanged, since the getter runs
        // inside a property read; later values come through the listener, which does emit.
        m_compactView = m_container.read(compactViewProvider);
        m_theme->setCompact(m_compactView->isCompact());
    }
    return m_compactView.get();
}

AuthController *CorvaneApp::auth() {
    if (!m_auth)
        m_auth = m_container.read(authControllerProvider);
    return m_auth.get();
}

PasswordResetController *CorvaneApp::passwordReset() {
    if (!m_passwordReset)
        m_passwordReset = m_container.read(passwordResetControllerProvider);
    return m_passwordReset.get();
}

CallScreens *CorvaneApp::callScreens() {
    // The screens get a function instead of a router pointer because setRouter() can swap the
    // router while they live on. Calling it gives the router of that moment.
    if (!m_callScreens)
        m_callScreens = new CallScreens(m_container, [this] { return router(); }, this);
    return m_callScreens;
}

CallHistoryViews *CorvaneApp::callHistory() {
    if (!m_callHistory)
        m_callHistory = new CallHistoryViews(m_container, [this] { return router(); }, this);
    return m_callHistory;
}

ContactScreens *CorvaneApp::contactScreens() {
    if (!m_contactScreens)
        m_contactScreens = new ContactScreens(m_container, [this] { return router(); }, [this] { return auth(); }, {}, this);
    return m_contactScreens;
}

MessagingViews *CorvaneApp::messaging() {
    if (!m_messaging)
        m_messaging = new MessagingViews(m_container, [this] { return router(); }, this);
    return m_messaging;
}

VoicemailViews *CorvaneApp::voicemail() {
    if (!m_voicemail)
        m_voicemail = new VoicemailViews(m_container, this);
    return m_voicemail;
}

SettingsScreens *CorvaneApp::settingsScreens() {
    if (!m_settingsScreens)
        m_settingsScreens = new SettingsScreens(m_container, [this] { return router(); }, [this] { return auth(); }, this);
    return m_settingsScreens;
}

AppRouter *CorvaneApp::router() {
    if (!m_router) {
        m_routerSubscription = m_container.listen(routerProvider, [this](const std::shared_ptr<AppRouter> &router) {
            setRouter(router);
        });
        // The first router is set quietly: this runs inside a property read.
        m_router = m_container.read(routerProvider);
        // m_router is already set here, so a nested call to router() during updateShell() returns
        // it instead of subscribing a second time.
        connect(m_router.get(), &AppRouter::changed, this, [this] { updateShell(false); });
        updateShell(true);
    }
    return m_router.get();
}

void CorvaneApp::setRouter(std::shared_ptr<AppRouter> router) {
    if (router == m_router)
        return;
    // Someone else may still hold the old router, and its change signals must no longer drive the
    // frame.
    if (m_router)
        disconnect(m_router.get(), nullptr, this, nullptr);
    m_router = std::move(router);
    connect(m_router.get(), &AppRouter::changed, this, [this] { updateShell(false); });
    // The frame is brought up to date before routerChanged, so a view reacting to that signal
    // finds a shell that belongs to the new router.
    updateShell(true);
    Q_EMIT routerChanged();
}

void CorvaneApp::setWindow(QWindow *window) {
    m_window = window;
    // The alerts and the tray icon may exist before the window does and may still exist when it
    // goes, so they are told of each change, null included.
    if (m_callAlerts)
        m_callAlerts->setWindow(window);
    if (m_tray)
        m_tray->setWindow(window);
}

void CorvaneApp::updateShell(bool routerReplaced) {
    const bool wanted = m_router && m_router->inShell();
    // The frame is built on a plain pointer to its router, so a replaced router forces a rebuild
    // even when the new one is also in the shell. Both blocks then run, and shellChanged is
    // emitted twice: first with a null shell, then with the new one.
    if (m_shell && (!wanted || routerReplaced)) {
        m_tray.reset();
        m_callAlerts.reset();
        m_shell.reset();
        Q_EMIT shellChanged();
    }
    // This subscription and the next stay when the frame is dropped; the isActive() checks keep a
    // later sign-in from adding duplicates.
    if (wanted && !m_callStateBinding.isActive())
        m_callStateBinding = bindCallStateFeed(m_container);
    if (wanted && !m_callReports.isActive())
        m_callReports = m_container.listen(callServerReportsProvider, [](const std::shared_ptr<CallServerReports> &) {});
    if (wanted && !m_shell) {
        m_shell = std::make_unique<AppShellController>(m_router.get(), m_container.read(callStateFeedProvider),
                                                       makeShellServices(m_container), compactView(), m_window);
        // Ringing and missed calls on the desktop, and the tray icon, while
        // signed in.
        m_callAlerts = std::make_unique<CallAlerts>(m_container.read(sipControllerProvider),
                                                    m_container.read(localNotificationServiceProvider),
                                                    m_container.read(settingsProvider), m_window);
        // QSystemTrayIcon needs a full QApplication and a desktop that offers a tray. Otherwise
        // m_tray stays null, which setWindow() and tray() allow for.
        if (qobject_cast<QApplication *>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable())
            m_tray = std::make_unique<TrayIcon>(m_container.read(sipControllerProvider),
                                                m_container.read(conversationsProvider),
                                                m_container.read(dndStateProvider), m_container.read(preferencesProvider),
                                                m_window);
        Q_EMIT shellChanged();
    }
}

} // namespace corvane
