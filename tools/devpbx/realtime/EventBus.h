#pragma once

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSslConfiguration>
#include <QString>

#include <memory>

namespace corvane::devpbx {

class PusherServer;

struct EventBusOptions {
    QString appKey = QStringLiteral("corvane-devpbx");
    QString appSecret;         // random when empty
    int historySize = 500;     // published events kept for the dev controls
};

// Publishes real-time events. When the Pusher-protocol server is built in,
// events go out on its private channels; every event is also kept in a
// short history that the dev controls can read back.
class EventBus : public QObject
{
    Q_OBJECT
public:
    explicit EventBus(EventBusOptions options, QObject *parent = nullptr);
    ~EventBus() override;

    // Starts the WebSocket server; false when it could not listen or is not built in.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    // Serves wss:// instead of ws://; call before listen().
    void setTls(const QSslConfiguration &configuration);
    bool isSecure() const { return m_secure; }
    bool isAvailable() const;
    quint16 port() const;
    QString appKey() const { return m_options.appKey; }

    // The live server can be taken down and brought back on the same port,
    // as an outage would: stopping aborts every client socket and refuses
    // new ones; events published meanwhile reach nobody (they stay in the
    // history and in the store). false when there is no live server.
    bool stopLive();
    bool startLive(QString *error);
    bool isLive() const;
    // Aborts every client socket while the server keeps listening; the
    // number of sockets dropped.
    int dropLiveConnections();

    // "key:hexsignature" of the channel authorisation for this socket.
    QString authSignature(const QString &socketId, const QString &channel) const;
    void publish(const QString &channel, const QString &event, const QJsonObject &data);
    // Events published so far, oldest first; only those on `channel` when given.
    QJsonArray history(const QString &channel = QString()) const;

private:
    EventBusOptions m_options;
    QJsonArray m_history;
    qint64 m_sequence = 0;
    bool m_secure = false;
    QHostAddress m_address;
    quint16 m_port = 0;
    bool m_live = false;
#ifdef CORVANE_DEVPBX_HAVE_PUSHER
    PusherServer *m_pusher = nullptr;
#endif
};

} // namespace corvane::devpbx
