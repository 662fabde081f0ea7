/*
 * Maps a media direction to its SDP attribute name; a value outside the enumerators falls back to
 * sendrecv, the SDP default.
 */
#include "corvane/sip/MediaSession.h"

namespace corvane::sip {

QString toString(MediaDirection direction)
{
    switch (direction) {
    case MediaDirection::sendRecv: return QStringLiteral("sendrecv");
    case MediaDirection::sendOnly: return QStringLiteral("sendonly");
    case MediaDirection::recvOnly: return QStringLiteral("recvonly");
    case MediaDirection::inactive: return QStringLiteral("inactive");
    }
    return QStringLiteral("sendrecv");
}

} // namespace corvane::sip
