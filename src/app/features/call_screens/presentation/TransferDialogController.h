#pragma once
// The transfer sheet: a destination, a small key pad, and blind or attended
// transfer through the telephony controller. While a transfer request runs
// the sheet is busy: nothing in it can be changed and it cannot be closed.

#include "features/call_screens/domain/CallOperations.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class MessageBarController;

class TransferDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screens")
    Q_PROPERTY(QString destination READ destination NOTIFY changed)
    /// The error under the field; "" when none.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    TransferDialogController(std::shared_ptr<CallOperations> calls, MessageBarController *messages,
                             QObject *parent = nullptr);

    QString destination() const { return m_destination; }
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }

    /// The field was edited.
    Q_INVOKABLE void setDestination(const QString &text);
    /// A key of the pad: appended to the destination.
    Q_INVOKABLE void pressKey(const QString &key);
    Q_INVOKABLE void clearDestination() { setDestination(QString()); }
    /// Closes the sheet unless a transfer request is running.
    Q_INVOKABLE void requestClose();
    Q_INVOKABLE void blindTransfer() { auto t = runBlindTransfer(); Q_UNUSED(t); }
    Q_INVOKABLE void attendedTransfer() { auto t = runAttendedTransfer(); Q_UNUSED(t); }

    QCoro::Task<> runBlindTransfer();
    QCoro::Task<> runAttendedTransfer();

Q_SIGNALS:
    void changed();
    /// The sheet should close.
    void closeRequested();

private:
    std::optional<QString> startRequest(const QString &emptyError);
    void finishFailed(const QString &error);

    std::shared_ptr<CallOperations> m_calls;
    QPointer<MessageBarController> m_messages;
    QString m_destination;
    QString m_error;
    bool m_busy = false;
};

} // namespace corvane
