#pragma once
// The application's root object: the theme mode saved from the previous run,
// the title, and the state holders the root view binds to.

#include "core/platform/Container.h"
#include "features/audio_settings/presentation/AudioSettingsController.h"
#include "features/app_shell/presentation/AppShellController.h"
#include "features/app_shell/presentation/CompactViewNotifier.h"
#include "features/app_shell/router/AppRouter.h"
#include "features/auth/presentation/AuthController.h"
#include "features/auth/presentation/PasswordResetController.h"
#include "features/call_history/presentation/CallHistoryViews.h"
#include "features/call_screens/presentation/CallScreens.h"
#include "features/contact_screens/presentation/ContactScreens.h"
#include "features/messaging_screens/presentation/MessagingViews.h"
#include "features/settings_screens/presentation/SettingsScreens.h"
#include "features/voicemail_screens/presentation/VoicemailViews.h"
#include "features/workspace/presentation/WorkspaceController.h"
#include "core/storage/Preferences.h"
#include "shared/theme/AppTheme.h"
#include "shared/theme/SystemColorScheme.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;

namespace corvane {

class CallAlerts;
class TrayIcon;

class CorvaneApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application entry")
    /// "Corvane Softphone"
    Q_PROPERTY(QString title READ title CONSTANT)
    /// "light", "dark" or "system".
    Q_PROPERTY(QString themeMode READ themeModeText NOTIFY themeChanged)
    /// Whether the dark theme is in effect (the mode, or the system's choice).
    Q_PROPERTY(bool dark READ isDark NOTIFY themeChanged)
    /// The compact-view flag holder.
    Q_PROPERTY(corvane::CompactViewNotifier *compactView READ compactView NOTIFY compactViewChanged)
    /// The authentication state holder (lives for the whole process).
    Q_PROPERTY(corvane::AuthController *auth READ auth CONSTANT)
    /// The password-reset screens' state holder.
    Q_PROPERTY(corvane::PasswordResetController *passwordReset READ passwordReset CONSTANT)
    /// The current router; replaced on every authentication change.
    Q_PROPERTY(corvane::AppRouter *router READ router NOTIFY routerChanged)
    /// The signed-in frame while a section location is shown, else null.
    Q_PROPERTY(corvane::AppShellController *shell READ shell NOTIFY shellChanged)
    /// Builds the state objects of the call screens and the dialer.
    Q_PROPERTY(corvane::CallScreens *callScreens READ callScreens CONSTANT)
    /// Builds the state objects of the call history views.
    Q_PROPERTY(corvane::CallHistoryViews *callHistory READ callHistory CONSTANT)
    /// Builds the state objects of the contacts views and sheets.
    Q_PROPERTY(corvane::ContactScreens *contactScreens READ contactScreens CONSTANT)
    /// Builds the state objects of the messaging screens.
    Q_PROPERTY(corvane::MessagingViews *messaging READ messaging CONSTANT)
    Q_PROPERTY(corvane::VoicemailViews *voicemail READ voicemail CONSTANT)
    /// Builds the state objects of the settings, profile, sessions and legal pages.
    Q_PROPERTY(corvane::SettingsScreens *settingsScreens READ settingsScreens CONSTANT)

public:
    CorvaneApp(Container &container, std::optional<ThemeMode> savedThemeMode, QObject *parent = nullptr);
    ~CorvaneApp() override;

    static inline const QString appTitle = QStringLiteral("Corvane Softphone");

    QString title() const { return appTitle; }
    ThemeMode themeMode() const { return m_themeMode; }
    QString themeModeText() const { return toString(m_themeMode); }
    bool isDark() const;
    /// The colours, shapes and sizes in effect: follows `dark` with an
    /// animated switch, and the compact view once its flag has been read.
    /// Views read it as `AppTheme`.
    AppTheme *theme() const { return m_theme; }
    /// Makes `theme()` the `AppTheme` of the views `engine` loads; call it
    /// before loading them.
    void attachTo(QQmlEngine &engine);

    /// The desktop's own light or dark preference, which the "system" mode
    /// follows (before it answers, and without one, the platform palette
    /// decides).
    void setColorScheme(std::unique_ptr<SystemColorScheme> scheme);

    /// Sets and stores the theme mode ("light", "dark", "system").
    Q_INVOKABLE void setThemeMode(const QString &mode);
    /// The audio settings screen's state object. It belongs to `owner` (the
    /// screen) and keeps the audio devices alive while the screen exists.
    Q_INVOKABLE corvane::AudioSettingsController *audioSettings(QObject *owner);
    /// The signed-in desktop window's state object, belonging to `owner`.
    Q_INVOKABLE corvane::WorkspaceController *workspace(QObject *owner);

    CompactViewNotifier *compactView();
    AuthController *auth();
    PasswordResetController *passwordReset();
    AppRouter *router();
    AppShellController *shell() const { return m_shell.get(); }
    CallScreens *callScreens();
    CallHistoryViews *callHistory();
    ContactScreens *contactScreens();
    MessagingViews *messaging();
    VoicemailViews *voicemail();
    SettingsScreens *settingsScreens();
    /// The top-level window, for the frame's window sizes.
    void setWindow(QWindow *window);
    /// The tray icon while signed in, else null.
    TrayIcon *tray() const { return m_tray.get(); }

protected:
    /// Follows the desktop's colour scheme while the mode is "system".
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void themeChanged();
    void compactViewChanged();
    void routerChanged();
    void shellChanged();

private:
    Container &m_container;
    ThemeMode m_themeMode;
    /// Before the theme: the theme's first look asks isDark(), which reads it.
    std::unique_ptr<SystemColorScheme> m_colorScheme;
    AppTheme *m_theme;
    bool m_dark = false;  ///< the look last published
    std::shared_ptr<CompactViewNotifier> m_compactView;
    Subscription m_compactViewSubscription;
    std::shared_ptr<AuthController> m_auth;
    std::shared_ptr<PasswordResetController> m_passwordReset;
    std::shared_ptr<AppRouter> m_router;
    Subscription m_routerSubscription;
    std::unique_ptr<AppShellController> m_shell;
    std::unique_ptr<CallAlerts> m_callAlerts;  ///< with the shell
    std::unique_ptr<TrayIcon> m_tray;          ///< with the shell
    Subscription m_callStateBinding;  ///< telephony state -> the frame's call feed
    Subscription m_callReports;       ///< keeps the server reports of calls following the calls
    QPointer<QWindow> m_window;
    CallScreens *m_callScreens = nullptr;
    CallHistoryViews *m_callHistory = nullptr;
    ContactScreens *m_contactScreens = nullptr;
    MessagingViews *m_messaging = nullptr;
    VoicemailViews *m_voicemail = nullptr;
    SettingsScreens *m_settingsScreens = nullptr;

    void setRouter(std::shared_ptr<AppRouter> router);
    /// Publishes the look when the desktop's choice changed it.
    void followSystem();
    void updateShell(bool routerReplaced);
};

} // namespace corvane
