#pragma once
// SIP over WebSocket (RFC 7118): one SIP message per WebSocket message,
// subprotocol "sip", reconnection with back-off after a lost connection
// (unless its owner reconnects it), keep-alives while connected: WebSocket
// pings and the CRLF ping/pong of RFC 5626 4.4.1 (a double CRLF out, a single
// CRLF back, as text frames).

#include "corvane/sip/Message.h"

#include <QObject>
#include <QSslConfiguration>
#include <QStringList>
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
    /// Keep-alives (a WebSocket ping and a CRLF ping) while connected, so an
    /// idle time-out on the way does not cut the connection; 0: none.
    int keepAliveIntervalMs = 25000;
    /// Once the server has answered a CRLF ping, a later ping left without
    /// its pong this long means the connection is dead: it is dropped (and
    /// reported lost). A server that never answers is not judged by it.
    int pongTimeoutMs = 10000;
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
    /// The TLS handshake of the current attempt failed: the host and the
    /// certificate errors. The loss follows as a state change.
    void tlsFailed(const QString &host, const QStringList &reasons);

private:
    void connectSocket();
    void onConnected();
    void onDisconnected();
    void onData(const QByteArray &data);
    void scheduleReconnect();
    bool changeState(State state, const QString &reason = QString());
    void sendKeepAlive();
    /// Ends a connection that is up in name only.
    void dropConnection(const QString &reason);

    TransportOptions m_options;
    QWebSocket *m_socket = nullptr;
    QTimer m_reconnectTimer;
    QTimer m_keepAliveTimer;
    QTimer m_pongTimer;
    bool m_serverAnswersPings = false;  ///< a CRLF pong came on this connection
    State m_state = State::disconnected;
    QString m_viaHost;
    int m_attempt = 0;
    bool m_wanted = false;
    QString m_tlsFailure;  // why the current attempt's TLS handshake failed
};

QString toString(WsTransport::State state);

} // namespace corvane::sip
