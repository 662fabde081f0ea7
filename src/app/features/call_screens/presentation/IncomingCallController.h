#pragma once
// The incoming-call screen: the caller and the Answer and Decline buttons
// while an inbound call rings; a progress indicator while it leaves for the
// active-call screen (answering, answered) or the dialer (gone).

#include "features/call_screens/domain/AutoAnswer.h"
#include "features/call_screens/domain/CallOperations.h"
#include "features/call_screens/domain/CallScreenRules.h"
#include "features/call_screens/presentation/ScreenNavigation.h"
#include "features/call_screens/presentation/SecondCallsController.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class IncomingCallController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screens")
    /// "incoming" (the caller and the buttons) or "progress".
    Q_PROPERTY(QString content READ content NOTIFY changed)
    /// The caller's name, or the number when there is no name.
    Q_PROPERTY(QString shownName READ shownName NOTIFY changed)
    /// The number under a shown name; "" when the name is the number.
    Q_PROPERTY(QString shownNumber READ shownNumber NOTIFY changed)
    /// The avatar's initials of the shown name.
    Q_PROPERTY(QString initials READ initials NOTIFY changed)
    /// A second call ringing in while this one rings: it waits beside it.
    Q_PROPERTY(SecondCallsController *secondCalls READ secondCalls CONSTANT)
    /// Seconds until the call is answered by itself; 0 when it will not be.
    Q_PROPERTY(int autoAnswerSeconds READ autoAnswerSeconds NOTIFY changed)

public:
    IncomingCallController(std::shared_ptr<CallOperations> calls, Router *router, QObject *parent = nullptr);

    QString content() const { return toString(m_decision.content); }
    QString shownName() const;
    QString shownNumber() const;
    QString initials() const;
    SecondCallsController *secondCalls() const { return m_secondCalls; }
    int autoAnswerSeconds() const { return m_autoAnswer ? m_autoAnswer->remaining() : 0; }

    /// Answers a call ringing alone after a countdown while `enabled` says
    /// the user's setting is on; call refreshAutoAnswer when it changes.
    void enableAutoAnswer(std::function<bool()> enabled, std::unique_ptr<CountdownTicker> ticker);
    void refreshAutoAnswer();

    /// Answers the ringing call (repeated clicks are harmless).
    Q_INVOKABLE void answer();
    /// Rejects the ringing call with 603 Decline.
    Q_INVOKABLE void decline();

Q_SIGNALS:
    void changed();

private:
    void refresh();

    std::shared_ptr<CallOperations> m_calls;
    SecondCallsController *m_secondCalls;
    CallScreenDecision m_decision;
    std::optional<CallSession> m_session;
    DeferredLeave m_leave;
    std::function<bool()> m_autoAnswerEnabled;
    AutoAnswerCountdown *m_autoAnswer = nullptr;
};

} // namespace corvane
