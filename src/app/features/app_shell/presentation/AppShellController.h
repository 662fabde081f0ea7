#pragma once
// The signed-in frame's behaviour: starts the per-user services once, keeps
// telephony connected when the application comes back to the foreground,
// moves the user to the call screens as calls come and go, and sizes the
// window for the full and the compact layout.

#include "core/platform/Container.h"
#include "features/app_shell/presentation/CallNavigation.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

class AppRouter;
class CompactViewNotifier;

/// The telephony state as the frame sees it. The telephony controller feeds
/// it; tests publish states directly.
class CallStateFeed : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const CallStateView &state() const { return m_state; }
    void publish(const CallStateView &state) {
        if (state == m_state)
            return;
        const CallStateView previous = m_state;
        m_state = state;
        Q_EMIT changed(previous, m_state);
    }
Q_SIGNALS:
    void changed(const corvane::CallStateView &previous, const corvane::CallStateView &next);

private:
    CallStateView m_state;
};

/// The per-user services the frame starts, in order. Each service plugs its
/// call in as it lands; absent ones are skipped.
struct ShellServices {
    std::function<QCoro::Task<>()> initializeNotifications;  ///< failure logged, ignored
    std::function<QCoro::Task<>()> initializeTelephony;      ///< reports through its own state
    std::function<void()> loadPhoneNumbers;                  ///< not awaited
    std::function<void()> ensureTelephonyConnected;          ///< on resume
};
ShellServices makeShellServices(Container &container);

struct WindowSize {
    QSize size;
    QSize minimum;
    QSize maximum;
    bool operator==(const WindowSize &) const = default;
};

class AppShellController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application object")
    /// Layout: "loading", "desktop" or "compact".
    Q_PROPERTY(QString layout READ layout NOTIFY layoutChanged)

public:
    static const WindowSize compactWindow;
    static const WindowSize desktopWindow;

    AppShellController(AppRouter *router, std::shared_ptr<CallStateFeed> calls, ShellServices services,
                       CompactViewNotifier *compactView, QWindow *window, QObject *parent = nullptr);
    ~AppShellController() override;

    QString layout() const;
    bool servicesInitialized() const { return m_servicesInitialized; }

    /// Starts the per-user services; runs once.
    QCoro::Task<> startServices();
    /// The application came back to the foreground.
    void onResumed();
    /// Runs one navigation step against the router's location now.
    void runStep(const NavigationStep &step);
    void setRouter(AppRouter *router) { m_router = router; }

    static WindowSize windowSizeFor(bool compact) { return compact ? compactWindow : desktopWindow; }

Q_SIGNALS:
    void layoutChanged();
    /// Keyboard focus should leave whatever holds it (before going to a call).
    void unfocusRequested();

private:
    void checkExistingCall();
    void onCallStateChanged(const CallStateView &previous, const CallStateView &next);
    void onCompactViewChanged();
    void applyWindowSize(bool compact);

    QPointer<AppRouter> m_router;
    std::shared_ptr<CallStateFeed> m_calls;
    ShellServices m_services;
    QPointer<CompactViewNotifier> m_compactView;
    QPointer<QWindow> m_window;
    bool m_servicesInitialized = false;
    bool m_wasInactive = false;
};

} // namespace corvane
