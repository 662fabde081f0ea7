/*
 * Turns a connection state into a fixed lower-case word for messages such as "not connected
 * (reconnecting)"; a value outside the enumerators leaves the switch and gives "unknown".
 */
#include "corvane/pusher/ConnectionState.h"

namespace corvane::pusher {

QString toString(ConnectionState state)
{
    switch (state) {
    case ConnectionState::disconnected:
        return QStringLiteral("disconnected");
    case ConnectionState::connecting:
        return QStringLiteral("connecting");
    case ConnectionState::connected:
        return QStringLiteral("connected");
    case ConnectionState::reconnecting:
        return QStringLiteral("reconnecting");
    case ConnectionState::error:
        return QStringLiteral("error");
    }
    return QStringLiteral("unknown");
}

} // namespace corvane::pusher
