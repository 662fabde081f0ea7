/*
 * Presents the waiting call and the second call beside the current one as display texts. It keeps
 * no copy of its own: each getter reads the shared call state afresh, and the two visibility rules
 * decide whether the texts are filled or empty.
 */
#include "features/call_screens/presentation/SecondCallsController.h"

#include "features/call_screens/domain/CallScreenRules.h"
#include "core/utils/TextUtils.h"

namespace corvane {

SecondCallsController::SecondCallsController(std::shared_ptr<CallOperations> calls, QObject *parent)
    : QObject(parent), m_calls(std::move(calls)) {
    // Forwards one signal to the other, so any state change makes bound views read all the
    // properties again.
    connect(m_calls.get(), &CallOperations::stateChanged, this, &SecondCallsController::changed);
}

// The waiting call shows only beside a current call it is not.
bool SecondCallsController::waitingVisible() const {
    // A waiting call is also shown when there is no current session at all. It is hidden once it
    // has ended or when it carries the same id as the current one.
    const SipState &state = m_calls->state();
    return state.waitingSession && (!state.currentSession || state.currentSession->id != state.waitingSession->id)
           && state.waitingSession->status != CallStatus::ended;
}

QString SecondCallsController::waitingName() const {
    // The visibility check comes first because it also guarantees that waitingSession holds a
    // value to dereference.
    return waitingVisible() ? corvane::shownName(*m_calls->state().waitingSession) : QString();
}

QString SecondCallsController::waitingNumber() const {
    return waitingVisible() ? corvane::shownNumber(*m_calls->state().waitingSession) : QString();
}

QString SecondCallsController::waitingInitials() const { return getInitials(waitingName()); }

// The second call shows only beside a current call it is not.
bool SecondCallsController::secondCallVisible() const {
    const SipState &state = m_calls->state();
    // Unlike the waiting call, the second call needs a current session to be shown.
    return state.consultSession && state.currentSession && state.consultSession->id != state.currentSession->id
           && state.consultSession->status != CallStatus::ended;
}

QString SecondCallsController::secondCallName() const {
    return secondCallVisible() ? corvane::shownName(*m_calls->state().consultSession) : QString();
}

QString SecondCallsController::secondCallStatus() const {
    return secondCallVisible() ? secondCallStatusText(*m_calls->state().consultSession) : QString();
}

} // namespace corvane
