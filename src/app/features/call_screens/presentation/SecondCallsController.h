#pragma once
// The calls beside the one a call screen shows: a call waiting (caller,
// "Answer", "Decline") and the second connected call (held: "Swap", hang up).
// Shared by the incoming-call and active-call screens, so a call that rings
// in while another still rings, or is up, is always on screen.

#include "features/call_screens/domain/CallOperations.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class SecondCallsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screens")
    /// A call waiting beside the current one: its caller and number.
    Q_PROPERTY(bool waitingVisible READ waitingVisible NOTIFY changed)
    Q_PROPERTY(QString waitingName READ waitingName NOTIFY changed)
    Q_PROPERTY(QString waitingNumber READ waitingNumber NOTIFY changed)
    Q_PROPERTY(QString waitingInitials READ waitingInitials NOTIFY changed)
    /// The second connected call (held): its caller and status.
    Q_PROPERTY(bool secondCallVisible READ secondCallVisible NOTIFY changed)
    Q_PROPERTY(QString secondCallName READ secondCallName NOTIFY changed)
    Q_PROPERTY(QString secondCallStatus READ secondCallStatus NOTIFY changed)

public:
    explicit SecondCallsController(std::shared_ptr<CallOperations> calls, QObject *parent = nullptr);

    bool waitingVisible() const;
    QString waitingName() const;
    QString waitingNumber() const;
    QString waitingInitials() const;
    bool secondCallVisible() const;
    QString secondCallName() const;
    QString secondCallStatus() const;

    /// "Answer" on the waiting call: holds the current call (when it is up) and answers.
    Q_INVOKABLE void answerWaiting() { m_calls->answerWaiting(); }
    /// "Decline" on the waiting call: rejects that call only.
    Q_INVOKABLE void declineWaiting() { m_calls->declineWaiting(); }
    /// "Swap": the held call becomes the current one.
    Q_INVOKABLE void swapCalls() { m_calls->swapCalls(); }
    /// Hangs up the held second call.
    Q_INVOKABLE void hangupSecondCall() { m_calls->hangupSecondCall(); }

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<CallOperations> m_calls;
};

} // namespace corvane
