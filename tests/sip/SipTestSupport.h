/*
 * Gives SIP tests an endpoint lookup, free local ports, a TCP relay that can be made to fail, and
 * a user agent whose signals are written into public fields. A test sets the options of TestAgent,
 * calls start(), and then reads the lists and counters while the event loop runs. Call events go
 * through onEvent(), which records them first and then rings on, answers or rejects a new inbound
 * call. The relay can stand between agent and proxy to cut, refuse or silence the connection.
 */
#pragma once
// A user agent on the test Kamailio that records everything it reports.

#include "StubMediaSession.h"
#include "corvane/sip/UserAgent.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace corvane::sip::test {

// The id is stored next to the pointer because call becomes null when the Call is destroyed, while
// the event must remain attributable.
struct RecordedEvent {
    QPointer<Call> call;
    QString callId;
    CallEventType type;
    Originator originator;
    QString cause;
    int statusCode = 0;
    QString reasonPhrase;
    QString referTo;

    QString text() const { return toString(type) + u'/' + toString(originator); }
};

/// Reads DIR/endpoint.env written by the Kamailio fixture.
inline QHash<QString, QString> kamailioEndpoint()
{
    // An unreadable file gives an empty hash, which a caller has to check for.
    QHash<QString, QString> values;
    const QString dir = qEnvironmentVariable("CORVANE_SIP_KAMAILIO_DIR");
    QFile file(dir + QStringLiteral("/endpoint.env"));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Splits at the first equals sign, so a value may contain more of them: A=b=c gives key A
        // and value b=c. Lines without a sign or with nothing before it are skipped, and a
        // repeated key keeps its last value.
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return values;
}

// The port is released again on return, so the caller should bind it soon, before another process
// takes it. The result is 0 if listening failed.
inline quint16 freeTcpPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Separate from the TCP version because the two protocols number their ports independently: a port
// free for one may be taken for the other.
inline quint16 freeUdpPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

/// A TCP relay in front of the proxy whose connections a test can cut, as a
/// NAT or a flaky network does.
class TcpRelay : public QObject {
public:
    explicit TcpRelay(quint16 targetPort)
        : m_target(targetPort)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied until it returns null.
            while (QTcpSocket *in = m_server.nextPendingConnection()) {
                // The system has already completed the TCP handshake, so the client sees a
                // connection that opens and drops at once, not a refused one.
                if (m_refusing) {
                    ++refused;
                    in->abort();
                    in->deleteLater();
                    continue;
                }
                // As a child of the client's socket, the server side is deleted along with it,
                // which also closes the connection to the proxy.
                auto *out = new QTcpSocket(in);
                // Client bytes may come before the outer connection is up. connectToHost() is
                // called below before the event loop can deliver any, so QTcpSocket buffers them
                // until it is connected.
                connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
                connect(out, &QTcpSocket::readyRead, in, [this, in, out] {
                    // Read even while dropping; otherwise the bytes would pile up in the socket
                    // and be delivered later.
                    const QByteArray data = out->readAll();
                    if (!m_droppingToClient)
                        in->write(data);
                });
                connect(out, &QTcpSocket::disconnected, in, [in] { in->abort(); });
                connect(in, &QTcpSocket::disconnected, in, [in] { in->deleteLater(); });
                out->connectToHost(QHostAddress::LocalHost, m_target);
                m_connections.append(in);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    /// While set, every new connection is dropped at once (the network is down).
    void setRefusing(bool refusing) { m_refusing = refusing; }
    /// While set, what the server sends is thrown away and the client's own
    /// traffic still goes through: answers stop coming, the socket stays up.
    void setDroppingToClient(bool dropping) { m_droppingToClient = dropping; }
    /// Connections dropped while refusing.
    int refused = 0;
    /// Drops every relayed connection at once, without a WebSocket close.
    void cutAll()
    {
        // The list is emptied before the loop, because abort() emits signals whose handlers run at
        // once and could otherwise touch the list being walked. Entries are null for sockets that
        // have already deleted themselves.
        for (const auto &c : std::exchange(m_connections, {})) {
            if (c)
                c->abort();
        }
    }

private:
    quint16 m_target;
    bool m_refusing = false;
    bool m_droppingToClient = false;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_connections;
};

class TestAgent : public QObject {
public:
    enum class Incoming { Ring, Answer, Reject };

    explicit TestAgent(const QString &user, QObject *parent = nullptr)
        : QObject(parent)
        , name(user)
    {
        agent.setMediaSessionFactory(&factory);
        connect(&agent, &UserAgent::registered, this, [this] { ++registeredCount; transportLog << QStringLiteral("registered"); });
        connect(&agent, &UserAgent::unregistered, this, [this] { ++unregisteredCount; transportLog << QStringLiteral("unregistered"); });
        connect(&agent, &UserAgent::registrationFailed, this, [this](const QString &cause, int code) {
            failureCause = cause;
            failureCode = code;
        });
        connect(&agent, &UserAgent::transportConnecting, this, [this] { transportLog << QStringLiteral("connecting"); });
        connect(&agent, &UserAgent::transportConnected, this, [this] { transportLog << QStringLiteral("connected"); });
        connect(&agent, &UserAgent::transportDisconnected, this, [this] { transportLog << QStringLiteral("disconnected"); });
        connect(&agent, &UserAgent::reinviteReceived, this,
                [this](Call *, MediaDirection d) { reinvites.append(d); });
        connect(&agent, &UserAgent::infoReceived, this, [this](Call *, const InfoMessage &info) { infos.append(info); });
        connect(&agent, &UserAgent::callEvent, this, [this](Call *call, const CallEvent &e) { onEvent(call, e); });
    }

    // Stops the agent while the lists its signals write to still exist; those are declared after
    // agent and so are destroyed before it.
    ~TestAgent() override { agent.stop(); }

    // User alice gets the address sip:alice@domain and the display name Alice, so the name must
    // not be empty. The reconnect interval runs from reconnectMs to twice that, 2000 to 4000 ms by
    // default.
    OpResult start(const QString &wsUrl, const QString &domain, const QString &password, int reconnectMs = 2000)
    {
        UserAgentSettings s;
        s.webSocketUrl = QUrl(wsUrl);
        s.sipUri = QStringLiteral("sip:%1@%2").arg(name, domain);
        s.authorizationUser = name;
        s.displayName = name.at(0).toUpper() + name.mid(1);
        s.password = password;
        s.iceServers = {IceServer{QStringLiteral("stun:127.0.0.1:3478"), {}, {}}};
        s.reconnectMinIntervalMs = reconnectMs;
        s.reconnectMaxIntervalMs = reconnectMs * 2;
        s.followIncomingRefer = followRefer;
        s.autoReconnect = autoReconnect;
        if (timerT1Ms > 0)
            s.timerT1Ms = timerT1Ms;
        return agent.start(s);
    }

    // Selects by call id rather than by pointer, and leaves out stream events unless asked for
    // them.
    QStringList eventsOf(const Call *call, bool withStream = false) const
    {
        QStringList out;
        for (const auto &e : events) {
            if (e.callId == idOf(call) && (withStream || e.type != CallEventType::stream))
                out << e.text();
        }
        return out;
    }
    QStringList eventsOf(const QString &callId) const
    {
        QStringList out;
        for (const auto &e : events) {
            if (e.callId == callId && e.type != CallEventType::stream)
                out << e.text();
        }
        return out;
    }
    // Searches from the newest event backwards and returns a copy, or nullopt when the type has
    // not occurred.
    std::optional<RecordedEvent> lastOfType(CallEventType type) const
    {
        for (auto it = events.crbegin(); it != events.crend(); ++it) {
            if (it->type == type)
                return *it;
        }
        return std::nullopt;
    }
    // Uses the pointer just as a key and never follows it, so it still works after the Call is
    // gone. onEvent() renews the entry on every event, so a reused address yields the newer call's
    // id.
    QString idOf(const Call *call) const { return call ? callIds.value(call) : QString(); }

    QString name;
    StubMediaFactory factory;
    UserAgent agent;
    Incoming incoming = Incoming::Ring;
    bool followRefer = true;  ///< set before start()
    bool autoReconnect = true;  ///< set before start()
    int timerT1Ms = 0;  ///< set before start(); 0 keeps the agent's default
    int rejectCode = 486;
    QList<RecordedEvent> events;
    QList<QPointer<Call>> incomingCalls;
    QHash<const Call *, QString> callIds;
    QList<MediaDirection> reinvites;
    QList<InfoMessage> infos;
    QStringList transportLog;
    int registeredCount = 0;
    int unregisteredCount = 0;
    QString failureCause;
    // Stays -1 until a registration fails, which keeps a reported code of 0 distinguishable.
    int failureCode = -1;

private:
    void onEvent(Call *call, const CallEvent &e)
    {
        callIds.insert(call, call->id());
        // The values follow the field order of RecordedEvent and must change with it.
        events.append({call, call->id(), e.type, e.originator, e.cause, e.statusCode, e.reasonPhrase, e.referTo});
        if (e.type == CallEventType::callInitiation && call->direction() == CallDirection::inbound) {
            incomingCalls.append(call);
            QPointer<Call> c(call);
            if (incoming == Incoming::Answer) {
                // Answers from the next turn of the event loop, not from inside the agent's own
                // signal. The call may be destroyed in between, hence the QPointer.
                QTimer::singleShot(0, this, [c] {
                    if (c)
                        c->answer();
                });
            } else if (incoming == Incoming::Reject) {
                // rejectCode is read when the timer fires, whereas incoming was read when the call
                // arrived.
                QTimer::singleShot(0, this, [this, c] {
                    if (c)
                        c->hangup({QStringLiteral("Rejected"), rejectCode, UserAgent::reasonPhrase(rejectCode), {}});
                });
            }
        }
    }
};

} // namespace corvane::sip::test
