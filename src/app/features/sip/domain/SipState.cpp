/*
 * Decides whether the current call counts as connected: ringing, ended and missing calls do not.
 */
#include "features/sip/domain/SipState.h"

namespace corvane {

bool SipState::hasActiveCall() const {
    return currentSession
           && (currentSession->status == CallStatus::active || currentSession->status == CallStatus::held
               || currentSession->status == CallStatus::transferring);
}

} // namespace corvane
