/*
 * Keeps a WebSocket with the "sip" subprotocol open to one server and turns its frames into SIP
 * messages and back. open() states that a connection is wanted and close() withdraws that; in
 * between, a loss leads through onDisconnected() or dropConnection() to scheduleReconnect(). Each
 * attempt creates a new socket, so slots compare the socket they were made for with m_socket.
 * Keep-alives run while connected and can declare a silent connection dead.
 */
#include "Transport.h"

#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

#include <utility>

Q_LOGGING_CATEGORY(lcSipTransport, "corvane.sip.transport", QtInfoMsg)

namespace corvane::sip {

QString toString(WsTransport::State state)
{
    switch (state) {
    case WsTransport::State::disconnected: return QStringLiteral("disconnected");
    case WsTransport::State::connecting: return QStringLiteral("connecting");
    case WsTransport::State::connected: return QStringLiteral("connected");
    }
    return QString();
}

WsTransport::WsTransport(const TransportOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_viaHost(randomToken(12) + QStringLiteral(".invalid"))
{
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &WsTransport::connectSocket);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, &WsTransport::sendKeepAlive);
    m_pongTimer.setSingleShot(true);
    connect(&m_pongTimer, &QTimer::timeout, this, [this] {
        dropConnection(QStringLiteral("no keep-alive answer in %1 ms").arg(m_options.pongTimeoutMs));
    });
}

// The pong timer is armed only once the server has answered a CRLF ping on this connection, so
// servers that never do are not dropped. A running timer is not restarted: with pings every 10 s
// and a 15 s limit, restarting would push the deadline back forever.
void WsTransport::sendKeepAlive()
{
    if (!m_socket || m_state != State::connected)
        return;
    m_socket->ping();
    m_socket->sendTextMessage(QStringLiteral("\r\n\r\n"));
    if (m_serverAnswersPings && m_options.pongTimeoutMs > 0 && !m_pongTimer.isActive())
        m_pongTimer.start(m_options.pongTimeoutMs);
}

void WsTransport::dropConnection(const QString &reason)
{
    if (!m_socket)
        return;
    qCWarning(lcSipTransport).noquote() << "connection to" << m_options.url.toString() << "dropped:" << reason;
    m_keepAliveTimer.stop();
    m_pongTimer.stop();
    // m_socket is cleared and its signals cut before abort(), so the abort cannot lead into
    // onDisconnected() and report the loss twice.
    QWebSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    changeState(State::disconnected, reason);
    scheduleReconnect();
}

// Signals are cut first so that abort() does not call into an object being destroyed. The socket
// is a child and is deleted with it.
WsTransport::~WsTransport()
{
    m_wanted = false;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QString WsTransport::viaTransport() const
{
    return m_options.url.scheme().compare(QStringLiteral("wss"), Qt::CaseInsensitive) == 0 ? QStringLiteral("WSS")
                                                                                          : QStringLiteral("WS");
}

// Emits only on a real change, and after m_state is stored, so listeners read the new state.
bool WsTransport::changeState(State state, const QString &reason)
{
    if (m_state == state)
        return false;
    m_state = state;
    qCDebug(lcSipTransport) << "transport" << toString(state) << reason;
    Q_EMIT stateChanged(state, reason);
    return true;
}

// Resets the backoff. A socket that already exists is replaced, even a connected one.
void WsTransport::open()
{
    m_wanted = true;
    m_attempt = 0;
    connectSocket();
}

// Clearing m_wanted keeps a reconnect from being scheduled. The socket's signals are cut, so the
// state change is reported here and not by onDisconnected().
void WsTransport::close()
{
    m_wanted = false;
    m_reconnectTimer.stop();
    m_keepAliveTimer.stop();
    m_pongTimer.stop();
    if (m_socket) {
        QWebSocket *socket = m_socket;
        m_socket = nullptr;
        socket->disconnect(this);
        socket->close();
        socket->deleteLater();
    }
    changeState(State::disconnected, QStringLiteral("closed"));
}

void WsTransport::connectSocket()
{
    if (!m_wanted)
        return;
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    m_socket = new QWebSocket(m_options.origin, QWebSocketProtocol::VersionLatest, this);
    connect(m_socket, &QWebSocket::connected, this, &WsTransport::onConnected);
    QWebSocket *socket = m_socket;
    // A late signal from a socket that has been replaced must not tear down its successor.
    connect(m_socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket == m_socket)
            onDisconnected();
    });
    // When both signals arrive, the first clears m_socket and the second no longer matches. Errors
    // while connected are left to the disconnected signal.
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        // A failed attempt may end without a disconnected signal.
        if (socket == m_socket && m_state != State::connected)
            onDisconnected();
    });
    connect(m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &text) { onData(text.toUtf8()); });
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, &WsTransport::onData);
    // Cleared for each attempt, so an earlier certificate failure is not given as the reason for a
    // later loss.
    m_tlsFailure.clear();
    connect(m_socket, &QWebSocket::sslErrors, this, [this, socket](const QList<QSslError> &errors) {
        // Certificate errors are never ignored: the handshake fails, and the
        // loss names the host and why.
        QStringList reasons;
        for (const auto &e : errors)
            reasons << e.errorString();
        reasons.removeDuplicates();
        if (socket != m_socket)
            return;
        m_tlsFailure = QStringLiteral("secure connection to %1 failed: %2").arg(m_options.url.host(), reasons.join(QStringLiteral("; ")));
        qCWarning(lcSipTransport).noquote() << m_tlsFailure;
        Q_EMIT tlsFailed(m_options.url.host(), reasons);
    });
    if (m_options.sslConfiguration)
        m_socket->setSslConfiguration(*m_options.sslConfiguration);
    // Set before open(), so an error raised while opening is treated as a failed attempt.
    changeState(State::connecting);
    QNetworkRequest request(m_options.url);
    QWebSocketHandshakeOptions handshake;
    handshake.setSubprotocols({QStringLiteral("sip")});
    m_socket->open(request, handshake);
}

void WsTransport::onConnected()
{
    if (m_socket->subprotocol() != u"sip")
        qCWarning(lcSipTransport) << "server did not confirm the sip subprotocol";
    m_attempt = 0;
    // Learned anew for each connection, since the next server behind the same URL may behave
    // differently.
    m_serverAnswersPings = false;
    m_pongTimer.stop();
    // An interval of 0 turns off the pings, and with them the pong check.
    if (m_options.keepAliveIntervalMs > 0)
        m_keepAliveTimer.start(m_options.keepAliveIntervalMs);
    changeState(State::connected);
}

// The reason is the server's close reason if given, then a recorded TLS failure, then the socket's
// error text.
void WsTransport::onDisconnected()
{
    m_keepAliveTimer.stop();
    m_pongTimer.stop();
    QString reason;
    if (m_socket) {
        reason = m_socket->closeReason();
        if (reason.isEmpty())
            reason = m_tlsFailure.isEmpty() ? m_socket->errorString() : m_tlsFailure;
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    // A failed connection attempt also ends here: report it as a loss.
    changeState(State::disconnected, reason);
    // Comes after the state change, so a listener that calls close() there prevents the reconnect.
    scheduleReconnect();
}

void WsTransport::scheduleReconnect()
{
    if (!m_wanted || !m_options.reconnect)
        return;
    // The delay doubles with each failed attempt up to the maximum. With 1000 and 30000 ms the
    // steps are 1000, 2000, 4000, 8000, 16000, then 32000 cut to 30000. The loop stops at the
    // maximum, so a large m_attempt cannot overflow the delay.
    qint64 delay = m_options.reconnectMinIntervalMs;
    for (int i = 0; i < m_attempt && delay < m_options.reconnectMaxIntervalMs; ++i)
        delay *= 2;
    delay = qMin<qint64>(delay, m_options.reconnectMaxIntervalMs);
    ++m_attempt;
    m_reconnectTimer.start(int(delay));
}

void WsTransport::onData(const QByteArray &data)
{
    // Blank frames are keep-alives and never reach the parser: a single CRLF is a pong, a double
    // one is a ping to answer, other blanks are ignored.
    if (data.trimmed().isEmpty()) {
        if (data == "\r\n") {
            // The pong to our CRLF ping: the flow is alive.
            m_serverAnswersPings = true;
            m_pongTimer.stop();
        } else if (data == "\r\n\r\n" && m_socket) {
            m_socket->sendTextMessage(QStringLiteral("\r\n"));  // a ping from the server
        }
        return;
    }
    auto parsed = Message::parse(data);
    if (!parsed.message) {
        qCWarning(lcSipTransport) << "dropped malformed SIP message:" << parsed.error;
        return;
    }
    Q_EMIT messageReceived(*parsed.message);
}

// Nothing is queued while offline: the caller gets false, which the transaction layer reports as
// "Connection Error". True means handed to the socket, not delivered.
bool WsTransport::send(const Message &message)
{
    if (!m_socket || m_state != State::connected)
        return false;
    qCDebug(lcSipTransport) << "send" << message.summary();
    m_socket->sendTextMessage(QString::fromUtf8(message.serialize()));
    return true;
}

} // namespace corvane::sip

namespace corvane::sip {
// Writes out data still buffered in the socket; without a socket it does nothing.
void WsTransport::flush()
{
    if (m_socket)
        m_socket->flush();
}
} // namespace corvane::sip
