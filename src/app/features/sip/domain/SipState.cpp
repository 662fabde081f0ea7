#include "features/sip/domain/SipState.h"

namespace corvane {

bool SipState::hasActiveCall() const {
    return currentSession
           && (currentSession->status == CallStatus::active || currentSession->status == CallStatus::held
               || currentSession->status == CallStatus::transferring);
}

SipState SipState::copyWith(const SipStateChanges &c) const {
    SipState next = *this;
    if (c.status)
        next.status = *c.status;
    if (c.errorMessage)
        next.errorMessage = c.errorMessage;
    if (c.currentSession)
        next.currentSession = c.currentSession;
    if (c.consultSession)
        next.consultSession = c.consultSession;
    if (c.isTransferring)
        next.isTransferring = *c.isTransferring;
    if (c.transferStatus)
        next.transferStatus = c.transferStatus;
    if (c.conferenceRoom)
        next.conferenceRoom = c.conferenceRoom;
    if (c.conferenceExtension)
        next.conferenceExtension = c.conferenceExtension;
    if (c.isAnswering)
        next.isAnswering = *c.isAnswering;
    if (c.clearCurrentSession)
        next.currentSession.reset();
    if (c.clearConsultSession)
        next.consultSession.reset();
    if (c.clearTransferStatus)
        next.transferStatus.reset();
    return next;
}

} // namespace corvane
