/*
 * Compares, prints and hashes call values field by field. The three functions cover the same set
 * of fields, so a field added to the struct has to be added to each of them: left out of the
 * comparison, a change to it goes unnoticed, and hashed without being compared, it could give
 * equal values different hashes. The held call is followed through its pointer by content, which
 * makes all three recursive.
 */
#include "features/sip/domain/CallSession.h"

#include <QHashFunctions>

namespace corvane {

using ::qHash;

namespace {

// An absent value prints as null and an empty string prints as nothing after its label, so the two
// can be told apart.
QString text(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }
QString text(const QDateTime &value) { return value.isValid() ? value.toString(Qt::ISODateWithMs) : QStringLiteral("null"); }
QString text(const std::optional<QDateTime> &value) { return value ? text(*value) : QStringLiteral("null"); }
QString text(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The leading 1 or 0 mixes presence into the hash, so an absent text and an empty one are hashed
// from different input. The running hash comes in as the seed and goes out extended.
size_t hashOptional(const std::optional<QString> &value, size_t seed) {
    return value ? qHashMulti(seed, 1, *value) : qHash(0, seed);
}
size_t hashOptional(const std::optional<QDateTime> &value, size_t seed) {
    return value ? qHashMulti(seed, 1, *value) : qHash(0, seed);
}

} // namespace

bool CallSession::operator==(const CallSession &o) const {
    // Two separately allocated held calls with the same content count as equal, and one set
    // against one missing does not.
    const bool sameHeld = (!heldCall && !o.heldCall) || (heldCall && o.heldCall && *heldCall == *o.heldCall);
    return id == o.id && direction == o.direction && remoteNumber == o.remoteNumber && remoteName == o.remoteName
           && status == o.status && startTime == o.startTime && connectedTime == o.connectedTime
           && endTime == o.endTime && isMuted == o.isMuted && isOnHold == o.isOnHold
           && isHeldByRemote == o.isHeldByRemote && isSpeakerOn == o.isSpeakerOn
           && isRecording == o.isRecording && isTransferring == o.isTransferring && isConference == o.isConference
           && conferenceRoom == o.conferenceRoom && serverCallUuid == o.serverCallUuid
           && conferenceParticipants == o.conferenceParticipants && sameHeld;
}

QString CallSession::toString() const {
    QStringList parts;
    // The free toString functions need their namespace here, because the member of the same name
    // hides them.
    parts << QStringLiteral("id: ") + id << QStringLiteral("direction: ") + sip::toString(direction)
          << QStringLiteral("remoteNumber: ") + remoteNumber << QStringLiteral("remoteName: ") + text(remoteName)
          << QStringLiteral("status: ") + corvane::toString(status) << QStringLiteral("startTime: ") + text(startTime)
          << QStringLiteral("connectedTime: ") + text(connectedTime) << QStringLiteral("endTime: ") + text(endTime)
          << QStringLiteral("isMuted: ") + text(isMuted) << QStringLiteral("isOnHold: ") + text(isOnHold)
          << QStringLiteral("isHeldByRemote: ") + text(isHeldByRemote)
          << QStringLiteral("isSpeakerOn: ") + text(isSpeakerOn) << QStringLiteral("isRecording: ") + text(isRecording)
          << QStringLiteral("isTransferring: ") + text(isTransferring)
          << QStringLiteral("isConference: ") + text(isConference)
          << QStringLiteral("conferenceRoom: ") + text(conferenceRoom)
          << QStringLiteral("serverCallUuid: ") + text(serverCallUuid)
          << QStringLiteral("conferenceParticipants: [") + conferenceParticipants.join(QStringLiteral(", "))
                 + QLatin1Char(']')
          << QStringLiteral("heldCall: ") + (heldCall ? heldCall->toString() : QStringLiteral("null"));
    return QStringLiteral("CallSession(") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

size_t qHash(const CallSession &v, size_t seed) noexcept {
    size_t h = qHashMulti(seed, v.id, int(v.direction), v.remoteNumber, int(v.status), v.startTime, int(v.isMuted),
                          int(v.isOnHold), int(v.isHeldByRemote), int(v.isSpeakerOn), int(v.isRecording), int(v.isTransferring), int(v.isConference));
    h = hashOptional(v.remoteName, h);
    h = hashOptional(v.connectedTime, h);
    h = hashOptional(v.endTime, h);
    h = hashOptional(v.conferenceRoom, h);
    h = hashOptional(v.serverCallUuid, h);
    h = qHashRange(v.conferenceParticipants.begin(), v.conferenceParticipants.end(), h);
    // The recursion ends at a call that holds no other; its hash is then the value gathered so
    // far.
    return v.heldCall ? qHash(*v.heldCall, h) : h;
}

} // namespace corvane
