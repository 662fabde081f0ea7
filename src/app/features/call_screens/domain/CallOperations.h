#pragma once
// What the call screens need of the telephony controller: its published
// state and the operations they run. The running program passes these on to
// SipController (SipCallOperations); tests put a scripted stand-in here.

#include "features/sip/domain/SipState.h"

#include <QCoroTask>
#include <QObject>

namespace corvane {

class CallOperations : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Hang-up sources of the call screens and the codes they reject with.
    static inline const QString activeCallButton = QStringLiteral("active_call_button");
    static inline const QString incomingCallDeclineButton = QStringLiteral("incoming_call_decline_button");
    static constexpr int busyHere = 486;
    static constexpr int decline = 603;

    virtual const SipState &state() const = 0;

    virtual void answer() = 0;
    virtual void hangup(const QString &source, int incomingRejectStatusCode) = 0;
    /// Throws the controller's failure (an AppException, e.g. "SIP not registered").
    virtual QCoro::Task<> makeCall(QString number) = 0;
    virtual void toggleHold() = 0;
    virtual void toggleMute() = 0;
    virtual QCoro::Task<bool> toggleSpeaker() = 0;
    virtual void sendDtmf(const QString &key) = 0;
    /// Call waiting: hold the current call and answer the waiting one, or
    /// reject only the waiting one.
    virtual void answerWaiting() = 0;
    virtual void declineWaiting() = 0;
    /// Two calls: the held one becomes current, or the held one is hung up.
    virtual void swapCalls() = 0;
    virtual void hangupSecondCall() = 0;

    virtual QCoro::Task<bool> blindTransfer(QString destination) = 0;
    virtual QCoro::Task<bool> initiateAttendedTransfer(QString destination) = 0;
    virtual void setConferenceExtension(const QString &extension) = 0;
    virtual QCoro::Task<bool> transferToConference(QString extension) = 0;
    virtual QCoro::Task<bool> mergeCallsToConference() = 0;
    virtual QCoro::Task<bool> addToConference(QString number) = 0;
    virtual QCoro::Task<> dialConference(QString extension) = 0;

Q_SIGNALS:
    /// The published state changed.
    void stateChanged();
};

} // namespace corvane
