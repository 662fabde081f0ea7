/*
 * Starts the per-user services as soon as it is constructed, then reacts to three sources:
 * application state, the call feed and the compact-view flag. Call changes become navigation steps
 * that are queued on the event loop and checked against the router's location only when they run.
 * The same check for a call in progress follows both service start-up and a return to the
 * foreground. The flag drives the layout name and the window limits.
 */
#include "features/app_shell/presentation/AppShellController.h"

#include "core/utils/Logging.h"
#include "features/app_shell/presentation/CompactViewNotifier.h"
#include "features/app_shell/router/AppRouter.h"

#include <QGuiApplication>
#include <QTimer>

namespace corvane {

// Equal size, minimum and maximum pin the compact window at 500 by 480; the desktop one opens at
// 1100 by 780 and may shrink to 800 by 600.
const WindowSize AppShellController::compactWindow{QSize(500, 480), QSize(500, 480), QSize(500, 480)};
const WindowSize AppShellController::desktopWindow{QSize(1100, 780), QSize(800, 600), QSize(4096, 4096)};

AppShellController::AppShellController(AppRouter *router, std::shared_ptr<CallStateFeed> calls, ShellServices services,
                                       CompactViewNotifier *compactView, QWindow *window, QObject *parent)
    : QObject(parent), m_router(router), m_calls(std::move(calls)), m_services(std::move(services)),
      m_compactView(compactView), m_window(window) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) {
            // The flag starts false, so the first activation after launch does not count as a
            // resume; some non-active state must come before it.
            if (m_wasInactive)
                onResumed();
            m_wasInactive = false;
        } else {
            m_wasInactive = true;
        }
    });
    if (m_calls)
        connect(m_calls.get(), &CallStateFeed::changed, this, &AppShellController::onCallStateChanged);
    if (m_compactView) {
        connect(m_compactView, &StateNotifierBase::stateChanged, this, &AppShellController::onCompactViewChanged);
        // The window is sized when the flag gets a value; a frame created while
        // it already has one keeps the window as it is.
    }
    startServices();
}

AppShellController::~AppShellController() = default;

QString AppShellController::layout() const {
    if (!m_compactView || m_compactView->isLoading())
        return QStringLiteral("loading");
    return m_compactView->isCompact() ? QStringLiteral("compact") : QStringLiteral("desktop");
}

QCoro::Task<> AppShellController::startServices() {
    if (m_servicesInitialized)
        co_return;
    // Set before the first suspension, so a second call made while the services are still starting
    // returns at once.
    m_servicesInitialized = true;
    QPointer<AppShellController> self(this);
    // The copy lives in the coroutine, so the remaining callbacks stay usable if the controller is
    // destroyed during an await. Members may be used again only after the check of self below.
    const ShellServices services = m_services;

    if (services.initializeNotifications) {
        QString failure;
        try {
            co_await services.initializeNotifications();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // Null means nothing was thrown; an exception with an empty message gives an empty but
        // non-null string and is still logged.
        if (!failure.isNull())
            qCWarning(lcShell).noquote() << QStringLiteral("Desktop notification init failed (non-fatal): ") + failure;
    }
    if (services.initializeTelephony) {
        try {
            co_await services.initializeTelephony();
        } catch (const std::exception &e) {
            qCWarning(lcShell) << "Telephony start-up failed:" << e.what();
        }
    }
    if (services.loadPhoneNumbers)
        services.loadPhoneNumbers();
    if (!self)
        co_return;
    QTimer::singleShot(0, this, &AppShellController::checkExistingCall);
}

void AppShellController::checkExistingCall() {
    if (!m_calls)
        return;
    if (const auto step = existingCallNavigation(m_calls->state()))
        runStep(*step);
}

void AppShellController::onResumed() {
    // Without a feed the default state reports no call, so the connection is still checked. During
    // a call or while answering it is left alone.
    const CallStateView state = m_calls ? m_calls->state() : CallStateView{};
    if (!state.hasActiveCall && !state.isAnswering && m_services.ensureTelephonyConnected)
        m_services.ensureTelephonyConnected();
    QTimer::singleShot(0, this, &AppShellController::checkExistingCall);
}

void AppShellController::onCallStateChanged(const CallStateView &previous, const CallStateView &next) {
    const auto steps = callStateNavigation(previous, next);
    for (const NavigationStep &step : steps)
        QTimer::singleShot(0, this, [this, step] { runStep(step); });
}

void AppShellController::runStep(const NavigationStep &step) {
    if (!m_router)
        return;
    // A step that does not apply is dropped whole, so a user already on the call screen keeps
    // keyboard focus.
    if (!step.appliesAt(m_router->location()))
        return;
    if (step.unfocus)
        Q_EMIT unfocusRequested();
    m_router->go(step.target);
}

void AppShellController::onCompactViewChanged() {
    Q_EMIT layoutChanged();
    if (!m_compactView || m_compactView->isLoading())
        return;
    applyWindowSize(m_compactView->isCompact());
}

void AppShellController::applyWindowSize(bool compact) {
    if (!m_window)
        return;
    const WindowSize size = windowSizeFor(compact);
    // The limits change before the resize because the old size can lie outside the new ones: 1100
    // by 780 exceeds the compact maximum.
    m_window->setMinimumSize(size.minimum);
    m_window->setMaximumSize(size.maximum);
    m_window->resize(size.size);
}

} // namespace corvane
