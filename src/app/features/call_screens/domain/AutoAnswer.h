#pragma once
// Answering an incoming call by itself: when the user turned auto-answer on,
// a call ringing alone is answered after a 3-second countdown that the
// incoming screen shows. Declining, the call going away, another call coming
// up or the setting going off stops it; a call is counted down at most once.

#include "features/sip/domain/SipState.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

/// The id of the call that may be answered by itself, or none: the setting is
/// on, the current call is an inbound call still ringing, no other call is
/// up or waiting, and no answer is already on its way.
std::optional<QString> autoAnswerCandidate(bool enabled, const SipState &state);

/// Once-a-second ticks; the running program uses a timer, tests tick by hand.
class CountdownTicker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void start() = 0;
    virtual void stop() = 0;
Q_SIGNALS:
    void tick();
};

/// A QTimer ticking every second.
std::unique_ptr<CountdownTicker> makeSecondTicker();

class AutoAnswerCountdown : public QObject {
    Q_OBJECT
public:
    static constexpr int seconds = 3;

    AutoAnswerCountdown(std::unique_ptr<CountdownTicker> ticker, std::function<void()> answer,
                        QObject *parent = nullptr);

    /// Follows the call that may be answered by itself (none stops the count).
    void follow(const std::optional<QString> &callId);
    /// Stops the count for good for the call it follows (the user declined).
    void cancel();

    /// Seconds left; 0 when not counting.
    int remaining() const { return m_remaining; }
    bool counting() const { return m_remaining > 0; }

Q_SIGNALS:
    void changed();

private:
    void onTick();

    std::unique_ptr<CountdownTicker> m_ticker;
    std::function<void()> m_answer;
    std::optional<QString> m_callId;  ///< the call counted down (or done with)
    int m_remaining = 0;
};

} // namespace corvane
