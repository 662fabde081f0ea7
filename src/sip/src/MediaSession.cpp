#include "corvane/sip/MediaSession.h"

namespace corvane::sip {

QString toString(MediaDirection direction)
{
    switch (direction) {
    case MediaDirection::SendRecv: return QStringLiteral("sendrecv");
    case MediaDirection::SendOnly: return QStringLiteral("sendonly");
    case MediaDirection::RecvOnly: return QStringLiteral("recvonly");
    case MediaDirection::Inactive: return QStringLiteral("inactive");
    }
    return QStringLiteral("sendrecv");
}

} // namespace corvane::sip
