/*
 * Declares the adapter that lets the call screens work on a SipController through the
 * CallOperations interface. It is built either over one fixed controller or over the container, in
 * which case it changes controller when the container's entry does.
 */
#pragma once
// The call screens' operations carried out by the telephony controller.

#include "core/platform/Container.h"
#include "features/call_screens/domain/CallOperations.h"

#include <memory>

namespace corvane {

class SipController;

class SipCallOperations : public CallOperations {
    Q_OBJECT
public:
    /// Over one controller.
    explicit SipCallOperations(std::shared_ptr<SipController> controller, QObject *parent = nullptr);
    /// Over the container's controller, following it when the entry is rebuilt.
    explicit SipCallOperations(Container &container, QObject *parent = nullptr);

    const SipState &state() const override;
    void answer() override;
    void hangup(const QString &source, int incomingRejectStatusCode) override;
    QCoro::Task<> makeCall(QString number) override;
    void toggleHold() override;
    void toggleMute() override;
    QCoro::Task<bool> toggleSpeaker() override;
    void sendDtmf(const QString &key) override;
    void answerWaiting() override;
    void declineWaiting() override;
    void swapCalls() override;
    void hangupSecondCall() override;
    QCoro::Task<bool> blindTransfer(QString destination) override;
    QCoro::Task<bool> initiateAttendedTransfer(QString destination) override;
    void setConferenceExtension(const QString &extension) override;
    QCoro::Task<bool> transferToConference(QString extension) override;
    QCoro::Task<bool> mergeCallsToConference() override;
    QCoro::Task<bool> addToConference(QString number) override;
    QCoro::Task<> dialConference(QString extension) override;

private:
    // Replaces the controller and rewires its state signal; it does not emit stateChanged. The
    // controller must not be null.
    void setController(std::shared_ptr<SipController> controller);

    std::shared_ptr<SipController> m_controller;
    // The link from the current controller's signal to this object's, kept so that it can be cut
    // when the controller is replaced.
    QMetaObject::Connection m_stateConnection;
    // Set only by the container constructor; over a fixed controller it stays default-constructed.
    Subscription m_subscription;
};

} // namespace corvane
