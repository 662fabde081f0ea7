#pragma once

#include <QMetaType>
#include <QString>

namespace corvane::pusher {

// Where a PusherClient's connection stands.
enum class ConnectionState {
    disconnected, // initial, and after disconnectFromServer() or an unexpected close
    connecting,   // socket opening, waiting for "pusher:connection_established"
    connected,    // the server has given a socket id
    reconnecting, // waiting out the back-off before the next attempt
    error,        // the connection failed and will not be retried by itself
};

// "disconnected", "connecting", "connected", "reconnecting", "error".
QString toString(ConnectionState state);

} // namespace corvane::pusher

Q_DECLARE_METATYPE(corvane::pusher::ConnectionState)
