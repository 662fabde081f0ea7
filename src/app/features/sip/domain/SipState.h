#pragma once
// The one published telephony state: connection status and the calls the
// screens show.

#include "features/sip/domain/CallSession.h"

#include <optional>

namespace corvane {

/// A line about one call (e.g. a hold the far end refused).
struct CallNotice {
    QString callId;
    QString text;
    bool operator==(const CallNotice &) const = default;
};

struct SipState {
    SipConnectionStatus status = SipConnectionStatus::disconnected;
    std::optional<QString> errorMessage;
    std::optional<CallSession> currentSession;
    /// The second connected call (held), or the consultation call of an
    /// attended transfer.
    std::optional<CallSession> consultSession;
    /// An incoming call ringing while another call is up (call waiting).
    std::optional<CallSession> waitingSession;
    bool isTransferring = false;
    std::optional<QString> transferStatus;
    std::optional<QString> conferenceRoom;
    std::optional<QString> conferenceExtension;
    bool isAnswering = false;
    /// Our last hold or resume that did not take; it goes after a while.
    std::optional<CallNotice> holdFailure;

    /// A current call that is connected (active, held or being transferred).
    bool hasActiveCall() const;
    bool operator==(const SipState &) const = default;
};

} // namespace corvane
