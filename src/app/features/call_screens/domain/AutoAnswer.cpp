/*
 * Picks the call that may be answered automatically and runs its countdown. The candidate id goes
 * into follow(), which starts or stops the ticker; each tick lowers the remaining seconds, and the
 * last one runs the answer callback.
 */
#include "features/call_screens/domain/AutoAnswer.h"

#include <QTimer>

namespace corvane {

std::optional<QString> autoAnswerCandidate(bool enabled, const SipState &state) {
    if (!enabled || state.isAnswering || state.consultSession || state.waitingSession)
        return std::nullopt;
    const auto &session = state.currentSession;
    if (!session || session->direction != CallDirection::inbound || session->status != CallStatus::ringing)
        return std::nullopt;
    return session->id;
}

namespace {
class SecondTicker : public CountdownTicker {
public:
    SecondTicker() {
        // The first tick comes a full interval after start, so three ticks answer the call about
        // three seconds after the count began.
        m_timer.setInterval(1000);
        connect(&m_timer, &QTimer::timeout, this, &CountdownTicker::tick);
    }
    void start() override { m_timer.start(); }
    void stop() override { m_timer.stop(); }

private:
    QTimer m_timer;
};
} // namespace

std::unique_ptr<CountdownTicker> makeSecondTicker() { return std::make_unique<SecondTicker>(); }

AutoAnswerCountdown::AutoAnswerCountdown(std::unique_ptr<CountdownTicker> ticker, std::function<void()> answer,
                                         QObject *parent)
    : QObject(parent), m_ticker(std::move(ticker)), m_answer(std::move(answer)) {
    connect(m_ticker.get(), &CountdownTicker::tick, this, &AutoAnswerCountdown::onTick);
}

void AutoAnswerCountdown::follow(const std::optional<QString> &callId) {
    if (!callId) {
        if (m_remaining > 0) {
            m_ticker->stop();
            // m_callId is kept, so the same id coming back meets the check below and does not
            // restart the count.
            m_remaining = 0;
            Q_EMIT changed();
        }
        return;
    }
    // Each call is counted down once: a call that stopped being eligible (or
    // was answered) is not counted again when it becomes eligible again.
    if (m_callId == callId)
        return;
    m_ticker->stop();
    m_callId = callId;
    m_remaining = seconds;
    m_ticker->start();
    Q_EMIT changed();
}

// Leaves m_callId set, which is what keeps later follow() calls with the same id from counting
// again.
void AutoAnswerCountdown::cancel() {
    if (m_remaining == 0)
        return;
    m_ticker->stop();
    m_remaining = 0;
    Q_EMIT changed();
}

void AutoAnswerCountdown::onTick() {
    if (m_remaining == 0)
        return;
    --m_remaining;
    // The count runs 3, 2, 1, 0. At 0 the ticker stops and listeners are told before the callback
    // runs, so they already see counting() as false when the answer starts.
    if (m_remaining == 0) {
        m_ticker->stop();
        Q_EMIT changed();
        if (m_answer)
            m_answer();
        return;
    }
    Q_EMIT changed();
}

} // namespace corvane
