#pragma once
// The one published telephony state: connection status and the calls the
// screens show.

#include "features/sip/domain/CallSession.h"

#include <optional>

namespace corvane {

struct SipStateChanges;

struct SipState {
    SipConnectionStatus status = SipConnectionStatus::disconnected;
    std::optional<QString> errorMessage;
    std::optional<CallSession> currentSession;
    std::optional<CallSession> consultSession;
    bool isTransferring = false;
    std::optional<QString> transferStatus;
    std::optional<QString> conferenceRoom;
    std::optional<QString> conferenceExtension;
    bool isAnswering = false;

    /// A current call that is connected (active, held or being transferred).
    bool hasActiveCall() const;
    [[nodiscard]] SipState copyWith(const SipStateChanges &changes) const;
    bool operator==(const SipState &) const = default;
};

/// Fields not given keep their value; an optional field is cleared only by
/// its flag, which wins over a value given for the same field.
struct SipStateChanges {
    std::optional<SipConnectionStatus> status;
    std::optional<QString> errorMessage;
    std::optional<CallSession> currentSession;
    std::optional<CallSession> consultSession;
    std::optional<bool> isTransferring;
    std::optional<QString> transferStatus;
    std::optional<QString> conferenceRoom;
    std::optional<QString> conferenceExtension;
    std::optional<bool> isAnswering;
    bool clearCurrentSession = false;
    bool clearConsultSession = false;
    bool clearTransferStatus = false;
};

} // namespace corvane
