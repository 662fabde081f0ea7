/*
 * Serves the Pusher WebSocket protocol: it accepts clients, remembers the channels each one joined
 * and sends published events to the subscribers. The shared state is m_connections.
 * onNewConnection() adds an entry once path and protocol are accepted, the subscribe and
 * unsubscribe handlers change its channel set, publish() reads it, and a disconnect or close()
 * removes it. Outgoing messages are built by encodeFrame(), and signals tell the owner about
 * connections and subscriptions.
 */
#include "PusherServer.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

Q_LOGGING_CATEGORY(lcDevpbxPusher, "devpbx.pusher")

namespace corvane::devpbx {

namespace {

// Used both in the "pusher:error" payload and as the WebSocket close code; the WebSocket standard
// leaves 4000 to 4999 to applications.
constexpr int kErrorUnknownApp = 4001;
constexpr int kErrorUnsupportedProtocol = 4007;

QString encodeFrame(const QString &event, const QJsonValue &data, const QString &channel = {})
{
    QJsonObject frame{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}};
    if (!channel.isEmpty())
        frame.insert(QStringLiteral("channel"), channel);
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

// The result goes into a frame as a string, so {"id":5} travels as "data":"{\"id\":5}" and the
// client has to decode it a second time.
QString encodeData(const QJsonObject &data)
{
    return QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact));
}

// Clients send "data" as an object (pusher-js) or as a JSON-encoded string.
QJsonObject dataObject(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (value.isString())
        return QJsonDocument::fromJson(value.toString().toUtf8()).object();
    // Other types end up as an empty object, as does a string that holds no JSON object. The
    // handlers then see an empty channel name.
    return {};
}

// Combines the differences of all byte pairs instead of stopping at the first one, so the time
// taken does not show how many leading bytes of a signature matched. Only a difference in length
// returns early.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// The payload is a nested object here, not a string as encodeData() would make it.
void sendError(QWebSocket *socket, int code, const QString &message)
{
    socket->sendTextMessage(encodeFrame(
        QStringLiteral("pusher:error"),
        QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}));
}

// Tells the client why, then closes with the same code. The socket goes away
// once the closing handshake ends, or after a grace period.
void refuse(QWebSocket *socket, int code, const QString &message)
{
    // Must come before close(), because no message can follow the closing frame.
    sendError(socket, code, message);
    // A refused socket never enters m_connections and is not connected to onSocketDisconnected(),
    // so its deletion has to be arranged here.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    // Covers a peer that never answers the closing handshake. With the socket as context object,
    // the timer call is dropped if the socket is deleted first.
    QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
    socket->close(QWebSocketProtocol::CloseCode(code), message);
}

} // namespace

PusherServer::PusherServer(QString appKey, QString appSecret, QObject *parent)
    : QObject(parent)
    , m_appKey(std::move(appKey))
    , m_appSecret(std::move(appSecret))
    , m_server(new QWebSocketServer(QStringLiteral("devpbx-pusher"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &PusherServer::onNewConnection);
}

// A QWebSocketServer's secure mode is fixed when it is constructed, so the server is replaced.
// Deleting the old one ends its listening and its signal connections, which is why newConnection
// is connected again and why this has to precede listen().
void PusherServer::setTls(const QSslConfiguration &configuration)
{
    const QString name = m_server->serverName();
    delete m_server;
    m_server = new QWebSocketServer(name, QWebSocketServer::SecureMode, this);
    m_server->setSslConfiguration(configuration);
    connect(m_server, &QWebSocketServer::newConnection, this, &PusherServer::onNewConnection);
    connect(m_server, &QWebSocketServer::peerVerifyError, this, [](const QSslError &error) {
        qCInfo(lcDevpbxPusher) << "TLS peer error:" << error.errorString();
    });
}

PusherServer::~PusherServer()
{
    // Done while m_connections still exists; the base class deletes remaining child sockets only
    // after the members are gone.
    close();
}

bool PusherServer::listen(const QHostAddress &address, quint16 port)
{
    if (!m_server->listen(address, port)) {
        qCWarning(lcDevpbxPusher) << "Cannot listen on" << address << port << m_server->errorString();
        return false;
    }
    qCInfo(lcDevpbxPusher) << "Pusher server listening on" << address.toString() << m_server->serverPort();
    return true;
}

quint16 PusherServer::port() const
{
    return m_server->serverPort();
}

void PusherServer::close()
{
    m_server->close();
    // The keys are copied and the table emptied first, so the sockets count as gone before any of
    // them is aborted.
    const auto sockets = m_connections.keys();
    m_connections.clear();
    for (QWebSocket *socket : sockets) {
        // Detaching first keeps abort() from reaching onSocketDisconnected(). No
        // clientDisconnected is emitted for these sockets, and deleteLater() has to be called here
        // instead.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

QString PusherServer::authSignature(const QString &socketId, const QString &channel) const
{
    // For socket "123.456" and channel "private-a" the signed text is "123.456:private-a"; the
    // result is the key, a colon and 64 hex digits.
    const QByteArray message = (socketId + QLatin1Char(':') + channel).toUtf8();
    const QByteArray mac = QMessageAuthenticationCode::hash(message, m_appSecret.toUtf8(), QCryptographicHash::Sha256);
    return m_appKey + QLatin1Char(':') + QString::fromLatin1(mac.toHex());
}

void PusherServer::publish(const QString &channel, const QString &event, const QJsonObject &data)
{
    // Encoded once, since the frame is the same for each subscriber.
    const QString frame = encodeFrame(event, encodeData(data), channel);
    int sent = 0;
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it.value().channels.contains(channel)) {
            it.key()->sendTextMessage(frame);
            ++sent;
        }
    }
    qCDebug(lcDevpbxPusher) << "Published" << event << "on" << channel << "to" << sent << "subscriber(s)";
}

int PusherServer::subscriberCount(const QString &channel) const
{
    // Counts connections, not subscribe frames: channels is a set, so subscribing twice still
    // counts as one.
    int count = 0;
    for (const Connection &connection : m_connections)
        count += connection.channels.contains(channel) ? 1 : 0;
    return count;
}

int PusherServer::connectionCount() const
{
    return int(m_connections.size());
}

void PusherServer::dropAllConnections()
{
    // Iterates over a copy because abort() can lead to onSocketDisconnected(), which erases from
    // m_connections. Unlike close(), the signals stay connected, so clientDisconnected is emitted
    // as for a real loss.
    const auto sockets = m_connections.keys();
    qCInfo(lcDevpbxPusher) << "Dropping" << sockets.size() << "connection(s)";
    for (QWebSocket *socket : sockets)
        socket->abort();
}

// Clients learn the value only from the greeting, so connections already open keep the number they
// were given. The server starts no idle timer from it.
void PusherServer::setActivityTimeout(int seconds)
{
    m_activityTimeout = seconds;
}

int PusherServer::activityTimeout() const
{
    return m_activityTimeout;
}

void PusherServer::onNewConnection()
{
    // Drains the queue, as several clients may be waiting; nextPendingConnection() gives null once
    // it is empty.
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        // Pending sockets start out as children of m_server; taking them over keeps their lifetime
        // separate from that object.
        socket->setParent(this);
        const QUrl url = socket->requestUrl();
        const QString expectedPath = QStringLiteral("/app/") + m_appKey;
        if (url.path() != expectedPath) {
            qCWarning(lcDevpbxPusher) << "Refusing connection to" << url.path();
            refuse(socket, kErrorUnknownApp, QStringLiteral("Application does not exist"));
            continue;
        }
        // No "protocol" parameter is accepted as the current version.
        const QUrlQuery query(url);
        if (query.hasQueryItem(QStringLiteral("protocol"))) {
            bool ok = false;
            const int protocol = query.queryItemValue(QStringLiteral("protocol")).toInt(&ok);
            // Versions 5, 6 and 7 pass; 8, 4 and "abc" are refused with 4007.
            if (!ok || protocol < 5 || protocol > 7) {
                refuse(socket, kErrorUnsupportedProtocol, QStringLiteral("Unsupported protocol version"));
                continue;
            }
        }

        const QString socketId = newSocketId();
        // The entry has to exist before frames are handled, since onTextMessage() ignores sockets
        // it cannot find here.
        m_connections.insert(socket, Connection{socketId, {}});
        // Using this as the receiver is what lets close() remove both connections with
        // socket->disconnect(this).
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onTextMessage(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onSocketDisconnected(socket); });

        const QJsonObject established{{QStringLiteral("socket_id"), socketId},
                                      {QStringLiteral("activity_timeout"), m_activityTimeout}};
        socket->sendTextMessage(encodeFrame(QStringLiteral("pusher:connection_established"), encodeData(established)));
        qCInfo(lcDevpbxPusher) << "Client connected, socket id" << socketId;
        emit clientConnected(socketId);
    }
}

void PusherServer::onTextMessage(QWebSocket *socket, const QString &text)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    const QJsonObject frame = document.object();
    const QString event = frame.value(QStringLiteral("event")).toString();
    // Covers invalid JSON, a JSON array and an "event" that is missing or not a string. Only the
    // length is logged, which keeps payloads such as auth values out of the log. The connection
    // stays open.
    if (!document.isObject() || event.isEmpty()) {
        qCWarning(lcDevpbxPusher) << "Dropping malformed frame from" << it->socketId << "of" << text.size() << "chars";
        return;
    }

    if (event == QLatin1String("pusher:ping")) {
        socket->sendTextMessage(encodeFrame(QStringLiteral("pusher:pong"), QJsonObject{}));
    } else if (event == QLatin1String("pusher:pong")) {
        // Answer to a ping we never send; nothing to do.
    } else if (event == QLatin1String("pusher:subscribe")) {
        // The handler works on a reference into m_connections, valid only while the entry stays
        // and the table is not rehashed.
        handleSubscribe(socket, *it, dataObject(frame.value(QStringLiteral("data"))));
    } else if (event == QLatin1String("pusher:unsubscribe")) {
        handleUnsubscribe(*it, dataObject(frame.value(QStringLiteral("data"))));
    } else {
        qCDebug(lcDevpbxPusher) << "Ignoring event" << event << "from" << it->socketId;
    }
}

void PusherServer::handleSubscribe(QWebSocket *socket, Connection &connection, const QJsonObject &data)
{
    const QString channel = data.value(QStringLiteral("channel")).toString();
    if (channel.isEmpty()) {
        qCWarning(lcDevpbxPusher) << "Subscribe without a channel from" << connection.socketId;
        return;
    }

    // Stays empty when the subscription is allowed. "presence-x" is refused whatever its auth,
    // "private-x" needs a matching signature, and a name such as "news" passes without one.
    QString refusal;
    if (channel.startsWith(QLatin1String("presence-"))) {
        refusal = QStringLiteral("Presence channels are not supported");
    } else if (channel.startsWith(QLatin1String("private-"))
               && !verifyAuth(connection, channel, data.value(QStringLiteral("auth")).toString())) {
        refusal = QStringLiteral("Invalid signature");
    }

    if (!refusal.isEmpty()) {
        qCWarning(lcDevpbxPusher) << "Refused subscription of" << connection.socketId << "to" << channel << ":"
                                  << refusal;
        // Only the subscription is refused; the socket stays open and the client may try again
        // with another auth value.
        const QJsonObject error{{QStringLiteral("type"), QStringLiteral("AuthError")},
                                {QStringLiteral("error"), refusal},
                                {QStringLiteral("status"), 401}};
        socket->sendTextMessage(encodeFrame(QStringLiteral("pusher:subscription_error"), encodeData(error), channel));
        emit subscriptionRefused(connection.socketId, channel);
        return;
    }

    // Repeating a subscription leaves the set unchanged but is still confirmed and signalled
    // again.
    connection.channels.insert(channel);
    socket->sendTextMessage(
        encodeFrame(QStringLiteral("pusher_internal:subscription_succeeded"), encodeData({}), channel));
    qCInfo(lcDevpbxPusher) << connection.socketId << "subscribed to" << channel;
    emit subscribed(connection.socketId, channel);
}

void PusherServer::handleUnsubscribe(Connection &connection, const QJsonObject &data)
{
    const QString channel = data.value(QStringLiteral("channel")).toString();
    // remove() is false for a channel that was not joined, so no signal is emitted then. The
    // client gets no reply either way.
    if (connection.channels.remove(channel)) {
        qCInfo(lcDevpbxPusher) << connection.socketId << "unsubscribed from" << channel;
        emit unsubscribed(connection.socketId, channel);
    }
}

bool PusherServer::verifyAuth(const Connection &connection, const QString &channel, const QString &auth) const
{
    // The signature covers the socket id, so an auth value issued for one connection fails on
    // another, and a client that reconnects needs a new one.
    return constantTimeEquals(auth.toUtf8(), authSignature(connection.socketId, channel).toUtf8());
}

void PusherServer::onSocketDisconnected(QWebSocket *socket)
{
    const auto it = m_connections.constFind(socket);
    if (it == m_connections.cend())
        return;
    // Copied because erase() invalidates the iterator and the id is still needed for the log and
    // the signal.
    const QString socketId = it->socketId;
    m_connections.erase(it);
    // Deletion is deferred because this runs inside a signal of the same socket.
    socket->deleteLater();
    qCInfo(lcDevpbxPusher) << "Client disconnected, socket id" << socketId;
    emit clientDisconnected(socketId);
}

QString PusherServer::newSocketId() const
{
    auto *rng = QRandomGenerator::global();
    for (;;) {
        // The upper bound is exclusive, so both halves have six digits, from 100000 to 999999, as
        // in "123456.654321". An id already held by an open connection is drawn again.
        const QString id = QStringLiteral("%1.%2").arg(rng->bounded(100000, 1000000)).arg(rng->bounded(100000, 1000000));
        bool taken = false;
        for (const Connection &connection : m_connections)
            taken = taken || connection.socketId == id;
        if (!taken)
            return id;
    }
}

} // namespace corvane::devpbx
