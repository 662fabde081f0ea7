#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace corvane::pusher {

// Extra HTTP headers for one channel authorisation request.
using AuthHeaders = QList<std::pair<QByteArray, QByteArray>>;

// Asked before each private-channel authorisation with the channel name and
// the socket id; calls `reply` (now or later, once) with the headers to send,
// e.g. {"Authorization", "Bearer <token>"}. If it never calls `reply` the
// channel stays unauthorised.
using Authoriser = std::function<void(const QString &channel, const QString &socketId,
                                      std::function<void(const AuthHeaders &headers)> reply)>;

// The outcome of one private-channel authorisation.
struct ChannelAuthorisationResult
{
    bool ok = false;
    QString auth;        // "key:signature", never logged
    QString channelData; // presence channels only
    QString error;       // why it failed, safe to log
};

// Reads an authoriser's answer: only a 200 with a non-empty "auth" text
// succeeds.
ChannelAuthorisationResult readChannelAuthorisation(int httpStatus, const QJsonValue &answer);

// Sends a private-channel authorisation itself (through the application's
// own HTTP client, with its token handling) instead of the client's built-in
// POST, and calls `done` once with the outcome.
using AuthorisationRequester = std::function<void(const QString &channel, const QString &socketId,
                                                  std::function<void(const ChannelAuthorisationResult &)> done)>;

// How the authorisation POST carries "socket_id" and "channel_name".
enum class AuthBodyFormat {
    json, // {"socket_id": ..., "channel_name": ...} as application/json
    Form, // socket_id=...&channel_name=... as application/x-www-form-urlencoded
};

struct PusherOptions
{
    QString key;             // application key: the path is "/app/{key}"
    QString host;
    quint16 port = 443;
    bool useTls = true;      // "wss" when set, "ws" otherwise
    QUrl authEndpoint;       // private-channel authoriser
    // Whom wss:// and the https authoriser trust; unset: the system's trust.
    // Certificate errors are never ignored.
    std::optional<QSslConfiguration> sslConfiguration;

    AuthBodyFormat authBodyFormat = AuthBodyFormat::json;

    // Appends "?protocol=7&client={clientName}&version={clientVersion}" to the
    // path, for servers that insist on knowing the protocol version.
    bool sendProtocolQuery = false;
    QString clientName = QStringLiteral("corvane");
    QString clientVersion = QStringLiteral("1.0.0");

    // Socket opened but no "pusher:connection_established" yet.
    std::chrono::milliseconds connectTimeout{10000};
    // Silence after which we ping; the server's "activity_timeout" wins when shorter.
    std::chrono::milliseconds activityTimeout{120000};
    // Wait for any frame after our ping before the connection counts as dead.
    std::chrono::milliseconds pongTimeout{30000};
    // Reconnection back-off; see reconnectDelay().
    std::chrono::milliseconds reconnectBaseDelay{1000};
    std::chrono::milliseconds reconnectMaxDelay{30000};
    // Whole authorisation HTTP exchange.
    std::chrono::milliseconds authTimeout{10000};
};

// The wait before reconnection attempt `attempt` (0 for the first one after a
// connection was lost): reconnectBaseDelay doubled per earlier failed attempt,
// never more than reconnectMaxDelay. With the defaults: 1, 2, 4, 8, 16, 30,
// 30, ... seconds, without end.
std::chrono::milliseconds reconnectDelay(const PusherOptions &options, int attempt);

} // namespace corvane::pusher
