/*
 * Connects the telephony state with desktop notifications. Each state change hands the current and
 * waiting sessions to the call tracker, and the effects it returns become notification calls that
 * run unawaited. In the other direction, a button pressed on a notification comes back through
 * onAction, which answers or declines the matching session. Hang-ups made in this client are
 * passed to the tracker so that they do not count as missed.
 */
#include "features/desktop_alerts/presentation/CallAlerts.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"
#include "features/notifications/platform/LocalNotificationService.h"
#include "features/settings/data/SettingsController.h"
#include "features/sip/presentation/SipController.h"

namespace corvane {

namespace {

/// Starts a notification operation without waiting; a failure is logged.
void detach(QCoro::Task<> task, const char *what) {
    // Task and text are passed as parameters, not captured: parameters live in the coroutine
    // frame, while captures would vanish with the temporary lambda. The text is kept as a bare
    // pointer, so it must outlive the operation, as a literal does.
    [](QCoro::Task<> t, const char *w) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            qCWarning(lcNotifications).noquote() << w << ErrorHandler::describe(std::current_exception());
        }
    }(std::move(task), what);
}

} // namespace

CallAlerts::CallAlerts(std::shared_ptr<SipController> controller, std::shared_ptr<LocalNotificationService> notifications,
                       std::shared_ptr<SettingsController> settings, QWindow *window, QObject *parent)
    : QObject(parent), m_controller(std::move(controller)), m_notifications(std::move(notifications)),
      m_settings(std::move(settings)), m_window(window) {
    connect(m_controller.get(), &StateNotifierBase::stateChanged, this, &CallAlerts::onState);
    connect(m_controller.get(), &SipController::hungUpLocally, this,
            [this](const QString &callId) { m_tracker.declinedLocally(callId); });
    connect(m_notifications.get(), &LocalNotificationService::callActionInvoked, this, &CallAlerts::onAction);
    // Picks up calls that were already there before the signals were connected.
    onState();
}

bool CallAlerts::isInForeground(const QWindow *window) {
    // No window counts as not in front, so calls then get a notification.
    return window && window->isVisible() && window->isActive() && !(window->windowStates() & Qt::WindowMinimized);
}

void CallAlerts::bringToFront(QWindow *window) {
    if (!window)
        return;
    // Only the minimized flag is removed, so a window that was also maximized comes back
    // maximized.
    if (window->windowStates() & Qt::WindowMinimized)
        window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->requestActivate();
}

void CallAlerts::onState() {
    const SipState &state = m_controller->state();
    QList<CallSession> calls;
    if (state.currentSession)
        calls.append(*state.currentSession);
    if (state.waitingSession)
        calls.append(*state.waitingSession);
    // The window is examined anew for each state, but the tracker uses the answer only for calls
    // it has not seen before.
    const CallAlertEffects effects = m_tracker.onCalls(calls, isInForeground(m_window));

    // Sound is on unless loaded preferences turn it off.
    bool playSound = true;
    if (m_settings && m_settings->state().preferences)
        playSound = m_settings->state().preferences->sound;
    for (const QString &id : effects.cancelRinging)
        detach(m_notifications->cancelIncomingCallNotification(id), "Could not remove a call notification:");
    for (const AlertedCall &call : effects.showRinging)
        detach(m_notifications->showIncomingCallNotification(call.id, call.callerName, call.callerNumber, playSound),
               "Could not show an incoming call notification:");
    for (const AlertedCall &call : effects.missed) {
        qCInfo(lcNotifications).noquote() << "Missed call from" << (call.callerNumber.isEmpty() ? call.callerName : call.callerNumber);
        // Uses the server's call id when one is known, else the local session id.
        detach(m_notifications->showMissedCallNotification(call.serverCallUuid.value_or(call.id), call.callerName,
                                                           call.callerNumber),
               "Could not show a missed call notification:");
    }
}

void CallAlerts::onAction(const QString &callId, const QString &action) {
    // A notification can still be on screen after its call was answered, declined or ended; a late
    // press must not act on another call.
    if (!m_tracker.isRinging(callId)) {
        qCInfo(lcNotifications).noquote() << "Call notification action" << action << "for a call that no longer rings:" << callId;
        return;
    }
    const std::optional<CallSession> &shown = m_controller->state().currentSession;
    const std::optional<CallSession> &waiting = m_controller->state().waitingSession;
    if (action == LocalNotificationService::acceptAction) {
        // Sessions are matched by id because two may exist at once: accepting the waiting call
        // takes answerWaiting, while answer is for the current one.
        if (waiting && waiting->id == callId)
            m_controller->answerWaiting();
        else if (shown && shown->id == callId)
            m_controller->answer();
        // Runs after either answer, and also when neither session matched.
        bringToFront(m_window);
    } else if (action == LocalNotificationService::declineAction) {
        if (waiting && waiting->id == callId)
            m_controller->declineWaiting();
        else if (shown && shown->id == callId)
            m_controller->hangup(QStringLiteral("incoming_call_decline_button"), 603);
    } else {
        // Another action, neither accept nor decline, only brings up the window and leaves the
        // call ringing.
        bringToFront(m_window);
    }
}

} // namespace corvane
