#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QSslConfiguration>
#include <QSet>
#include <QString>

class QWebSocket;
class QWebSocketServer;

namespace corvane::devpbx {

// A Pusher-protocol (version 7) server for local development and tests.
//
// Clients connect to "ws://host:port/app/{key}"; an unknown key gets
// "pusher:error" 4001 and the socket is closed. Each connection receives
// "pusher:connection_established" with a "socket_id" of the "123.456" form and
// the "activity_timeout". Public channels are open to anyone; "private-"
// channels need the "auth" value that authSignature() gives for the socket id
// and the channel, anything else gets "pusher:subscription_error" and no
// events. Client events ("client-*") are ignored.
class PusherServer : public QObject
{
    Q_OBJECT

public:
    PusherServer(QString appKey, QString appSecret, QObject *parent = nullptr);

    // Serves wss:// with this configuration; call before listen().
    void setTls(const QSslConfiguration &configuration);
    ~PusherServer() override;

    // Port 0 picks a free port; port() gives the one in use.
    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    void close();

    // "key:hex(HMAC-SHA256(secret, socketId + ':' + channel))": the value an
    // authorisation endpoint hands to a client for a private channel.
    QString authSignature(const QString &socketId, const QString &channel) const;

    // Sends the event to every subscriber of the channel, with "data" as a
    // JSON-encoded string.
    void publish(const QString &channel, const QString &event, const QJsonObject &data);

    int subscriberCount(const QString &channel) const;
    int connectionCount() const;

    // Aborts every client socket, as a network failure would.
    void dropAllConnections();

    // Seconds announced in "pusher:connection_established" (default 120).
    void setActivityTimeout(int seconds);
    int activityTimeout() const;

signals:
    void clientConnected(const QString &socketId);
    void clientDisconnected(const QString &socketId);
    void subscribed(const QString &socketId, const QString &channel);
    void subscriptionRefused(const QString &socketId, const QString &channel);
    void unsubscribed(const QString &socketId, const QString &channel);

private:
    struct Connection
    {
        QString socketId;
        QSet<QString> channels;
    };

    void onNewConnection();
    void onTextMessage(QWebSocket *socket, const QString &text);
    void onSocketDisconnected(QWebSocket *socket);
    void handleSubscribe(QWebSocket *socket, Connection &connection, const QJsonObject &data);
    void handleUnsubscribe(Connection &connection, const QJsonObject &data);
    bool verifyAuth(const Connection &connection, const QString &channel, const QString &auth) const;
    QString newSocketId() const;

    QString m_appKey;
    QString m_appSecret;
    int m_activityTimeout = 120;
    QWebSocketServer *m_server = nullptr;
    QHash<QWebSocket *, Connection> m_connections;
};

} // namespace corvane::devpbx
