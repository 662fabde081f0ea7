#pragma once
// SIP over WebSocket (RFC 7118): one SIP message per WebSocket message,
// subprotocol "sip", reconnection with back-off after a lost connection
// (unless its owner reconnects it), WebSocket pings while connected.

#include "corvane/sip/Message.h"

#include <QObject>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <optional>

class QWebSocket;

namespace corvane::sip {

struct TransportOptions {
    QUrl url;
    QString origin;
    int reconnectMinIntervalMs = 2000;
    int reconnectMaxIntervalMs = 30000;
    /// false: no reconnection of its own; whoever owns the transport calls open() again.
    bool reconnect = true;
    /// WebSocket pings while connected, so an idle time-out on the way does not cut it; 0: none.
    int keepAliveIntervalMs = 25000;
    /// Whom wss:// trusts; unset: the system's trust. Certificate errors are never ignored.
    std::optional<QSslConfiguration> sslConfiguration;
};

class WsTransport : public QObject {
    Q_OBJECT
public:
    enum class State { disconnected, connecting, connected };
    Q_ENUM(State)

    explicit WsTransport(const TransportOptions &options, QObject *parent = nullptr);
    ~WsTransport() override;

    /// Connects, and keeps reconnecting after losses until close().
    void open();
    void close();
    bool send(const Message &message);
    /// Pushes queued frames to the socket now (before the agent is torn down).
    void flush();

    State state() const { return m_state; }
    /// Host written in our Via headers and Contact: random, ends in ".invalid".
    QString viaHost() const { return m_viaHost; }
    /// "WS" or "WSS", from the URL scheme.
    QString viaTransport() const;

Q_SIGNALS:
    void stateChanged(corvane::sip::WsTransport::State state, const QString &reason);
    void messageReceived(const corvane::sip::Message &message);

private:
    void connectSocket();
    void onConnected();
    void onDisconnected();
    void onData(const QByteArray &data);
    void scheduleReconnect();
    bool changeState(State state, const QString &reason = QString());

    TransportOptions m_options;
    QWebSocket *m_socket = nullptr;
    QTimer m_reconnectTimer;
    QTimer m_keepAliveTimer;
    State m_state = State::disconnected;
    QString m_viaHost;
    int m_attempt = 0;
    bool m_wanted = false;
    QString m_tlsFailure;  // why the current attempt's TLS handshake failed
};

QString toString(WsTransport::State state);

} // namespace corvane::sip
