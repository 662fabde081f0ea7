/*
 * Follows the call state for the incoming-call screen and asks to leave once the decision names a
 * target. refresh also feeds the optional auto-answer countdown, which ends in the same
 * CallOperations::answer as the button. The countdown's own changes are passed on as changed, so
 * the views read the remaining seconds again.
 */
#include "features/call_screens/presentation/IncomingCallController.h"

#include "core/utils/TextUtils.h"

namespace corvane {

IncomingCallController::IncomingCallController(std::shared_ptr<CallOperations> calls, Router *router,
                                               QObject *parent)
    : QObject(parent), m_calls(std::move(calls)), m_secondCalls(new SecondCallsController(m_calls, this)),
      m_leave(this, router, [this] { return incomingCallDecision(m_calls->state()).leaveFor; }) {
    connect(m_calls.get(), &CallOperations::stateChanged, this, &IncomingCallController::refresh);
    refresh();
}

QString IncomingCallController::shownName() const { return m_session ? corvane::shownName(*m_session) : QString(); }

QString IncomingCallController::shownNumber() const {
    return m_session ? corvane::shownNumber(*m_session) : QString();
}

QString IncomingCallController::initials() const { return getInitials(shownName()); }

void IncomingCallController::answer() { m_calls->answer(); }

void IncomingCallController::enableAutoAnswer(std::function<bool()> enabled, std::unique_ptr<CountdownTicker> ticker) {
    m_autoAnswerEnabled = std::move(enabled);
    m_autoAnswer = new AutoAnswerCountdown(std::move(ticker), [this] { m_calls->answer(); }, this);
    connect(m_autoAnswer, &AutoAnswerCountdown::changed, this, &IncomingCallController::changed);
    refreshAutoAnswer();
}

// Does nothing until enableAutoAnswer has run, as in the constructor's refresh. The setting and
// the call state are both read afresh on each run.
void IncomingCallController::refreshAutoAnswer() {
    if (m_autoAnswer)
        m_autoAnswer->follow(autoAnswerCandidate(m_autoAnswerEnabled && m_autoAnswerEnabled(), m_calls->state()));
}

void IncomingCallController::decline() {
    // Stops the countdown first, so it cannot answer the call that is being declined.
    if (m_autoAnswer)
        m_autoAnswer->cancel();
    m_calls->hangup(CallOperations::incomingCallDeclineButton, CallOperations::decline);
}

void IncomingCallController::refresh() {
    const SipState &state = m_calls->state();
    m_decision = incomingCallDecision(state);
    // The caller stays on screen while the screen leaves.
    if (state.currentSession)
        m_session = state.currentSession;
    // Runs before changed is emitted, so the views read a countdown that matches the new state.
    refreshAutoAnswer();
    Q_EMIT changed();
    if (m_decision.leaveFor)
        m_leave.request();
}

} // namespace corvane
