#pragma once
// One call as the program sees it: an immutable value rebuilt by the engine on
// every change (copy with `with`), compared field by field.

#include "features/sip/domain/SipEnums.h"

#include <QDateTime>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvane {

struct CallSession {
    QString id;
    CallDirection direction = CallDirection::outbound;
    QString remoteNumber;
    std::optional<QString> remoteName;
    CallStatus status = CallStatus::ringing;
    QDateTime startTime;
    std::optional<QDateTime> connectedTime;
    std::optional<QDateTime> endTime;
    bool isMuted = false;
    bool isOnHold = false;
    /// The far end put the call on hold (our own hold is isOnHold).
    bool isHeldByRemote = false;
    bool isSpeakerOn = false;
    bool isRecording = false;
    bool isTransferring = false;
    bool isConference = false;
    std::optional<QString> conferenceRoom;
    std::optional<QString> serverCallUuid;
    QStringList conferenceParticipants;
    std::shared_ptr<const CallSession> heldCall;  ///< compared by content

    /// A copy changed by `change`.
    template <class F>
    [[nodiscard]] CallSession with(F &&change) const {
        CallSession copy = *this;
        change(copy);
        return copy;
    }

    bool operator==(const CallSession &other) const;
    /// "CallSession(id: ..., direction: ..., ...)" with every field in order.
    QString toString() const;
};

size_t qHash(const CallSession &value, size_t seed = 0) noexcept;

} // namespace corvane
