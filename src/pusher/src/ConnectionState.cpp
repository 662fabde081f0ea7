#include "corvane/pusher/ConnectionState.h"

namespace corvane::pusher {

QString toString(ConnectionState state)
{
    switch (state) {
    case ConnectionState::Disconnected:
        return QStringLiteral("disconnected");
    case ConnectionState::Connecting:
        return QStringLiteral("connecting");
    case ConnectionState::Connected:
        return QStringLiteral("connected");
    case ConnectionState::Reconnecting:
        return QStringLiteral("reconnecting");
    case ConnectionState::Error:
        return QStringLiteral("error");
    }
    return QStringLiteral("unknown");
}

} // namespace corvane::pusher
