#pragma once
// The conference sheet: the conference-room extension (send the call there,
// join it, merge the consultation call into it) and a new participant's
// number to call and add. Busy while a request runs: nothing in the sheet can
// be changed and it cannot be closed.

#include "features/call_screens/domain/CallOperations.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class MessageBarController;

class ConferenceDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call screens")
    /// The "Conference Extension" field; starts as the last extension entered.
    Q_PROPERTY(QString extension READ extension NOTIFY changed)
    /// The "Phone Number" field of a new participant.
    Q_PROPERTY(QString number READ number NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    /// The joined conference room; "" when none.
    Q_PROPERTY(QString conferenceRoom READ conferenceRoom NOTIFY changed)
    /// "Send Call to Conference" shows only with a connected call.
    Q_PROPERTY(bool hasActiveCall READ hasActiveCall NOTIFY changed)
    /// "Merge Consultation Call" shows only with a consultation call.
    Q_PROPERTY(bool hasConsultSession READ hasConsultSession NOTIFY changed)
    /// "Call & Add to Conference" is enabled only with a number.
    Q_PROPERTY(bool canAddParticipant READ canAddParticipant NOTIFY changed)

public:
    ConferenceDialogController(std::shared_ptr<CallOperations> calls, MessageBarController *messages,
                               QObject *parent = nullptr);

    QString extension() const { return m_extension; }
    QString number() const { return m_number; }
    QString error() const { return m_error; }
    bool busy() const { return m_busy; }
    QString conferenceRoom() const;
    bool hasActiveCall() const;
    bool hasConsultSession() const;
    bool canAddParticipant() const { return !m_busy && !m_number.isEmpty(); }

    Q_INVOKABLE void setExtension(const QString &text);
    Q_INVOKABLE void setNumber(const QString &text);
    /// A key of the pad: appended to the phone number.
    Q_INVOKABLE void pressKey(const QString &key);
    Q_INVOKABLE void clearNumber() { setNumber(QString()); }
    Q_INVOKABLE void requestClose();
    Q_INVOKABLE void sendToConference() { auto t = runSendToConference(); Q_UNUSED(t); }
    Q_INVOKABLE void joinConference() { auto t = runJoinConference(); Q_UNUSED(t); }
    Q_INVOKABLE void mergeConsultation() { auto t = runMergeConsultation(); Q_UNUSED(t); }
    Q_INVOKABLE void addParticipant() { auto t = runAddParticipant(); Q_UNUSED(t); }

    QCoro::Task<> runSendToConference();
    QCoro::Task<> runJoinConference();
    QCoro::Task<> runMergeConsultation();
    QCoro::Task<> runAddParticipant();

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    /// Checks the trimmed field and turns busy; none when the request cannot start.
    std::optional<QString> start(const QString &field, const QString &emptyError);
    void setBusy(bool busy);

    std::shared_ptr<CallOperations> m_calls;
    QPointer<MessageBarController> m_messages;
    QString m_extension;
    QString m_number;
    QString m_error;
    bool m_busy = false;
};

} // namespace corvane
