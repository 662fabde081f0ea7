// The agent against a scripted WebSocket peer: what goes on the wire
// (handshake, Via, Contact, digest answers) and how bad input is handled.

#include "corvane/sip/UserAgent.h"
#include "StubMediaSession.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace corvane::sip;

namespace {
constexpr int kWaitMs = 5000;

// Builds a response to a request received by the scripted peer.
Message reply(const Message &request, int code, const QString &extraName = {}, const QString &extraValue = {})
{
    Message r = Message::response(code);
    for (const QString &via : request.headerValues(QStringLiteral("Via")))
        r.addHeader(QStringLiteral("Via"), via);
    r.addHeader(QStringLiteral("From"), request.header(QStringLiteral("From")));
    r.addHeader(QStringLiteral("To"), request.header(QStringLiteral("To")) + QStringLiteral(";tag=srv"));
    r.addHeader(QStringLiteral("Call-ID"), request.callId());
    r.addHeader(QStringLiteral("CSeq"), request.header(QStringLiteral("CSeq")));
    if (!extraName.isEmpty())
        r.addHeader(extraName, extraValue);
    return r;
}
} // namespace

class TstSipWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void handshakeAndRegister();
    void badInputIsDroppedAndOptionsAnswered();
    void incomingDialogFromARawPeer();
    void intervalTooBriefAndRefresh();
    void hangupBeforeAnyResponseStillCancels();

private:
    Message nextRequest();

    std::unique_ptr<QWebSocketServer> m_server;
    QPointer<QWebSocket> m_peer;
    QList<Message> m_received;
    QNetworkRequest m_handshake;
    std::unique_ptr<UserAgent> m_agent;
    corvane::sip::test::StubMediaFactory m_factory;
};

void TstSipWire::init()
{
    m_received.clear();
    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("peer"), QWebSocketServer::NonSecureMode);
    m_server->setSupportedSubprotocols({QStringLiteral("sip")});
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
        m_peer = m_server->nextPendingConnection();
        m_handshake = m_peer->request();
        connect(m_peer, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            auto parsed = Message::parse(text.toUtf8());
            QVERIFY2(parsed.message, qPrintable(parsed.error));
            m_received.append(*parsed.message);
        });
    });

    m_agent = std::make_unique<UserAgent>();
    m_agent->setMediaSessionFactory(&m_factory);
    UserAgentSettings s;
    s.webSocketUrl = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort()));
    s.sipUri = QStringLiteral("sip:alice@example.test");
    s.password = QStringLiteral("s3cret");
    QVERIFY(m_agent->start(s).ok);
}

void TstSipWire::cleanup()
{
    m_agent.reset();
    m_server.reset();
}

Message TstSipWire::nextRequest()
{
    const auto before = m_received.size();
    if (!QTest::qWaitFor([&] { return m_received.size() > before; }, kWaitMs))
        return Message::response(500);
    return m_received.last();
}

void TstSipWire::handshakeAndRegister()
{
    QSignalSpy registered(m_agent.get(), &UserAgent::registered);
    const Message first = nextRequest();
    QCOMPARE(first.method(), QStringLiteral("REGISTER"));
    QCOMPARE(m_peer->subprotocol(), QStringLiteral("sip"));
    QCOMPARE(m_handshake.rawHeader("Origin"), QByteArray("https://corvane.app"));

    const Via via = first.vias().first();
    QCOMPARE(via.transport, QStringLiteral("WS"));
    QVERIFY(via.host.endsWith(QStringLiteral(".invalid")));
    QVERIFY(via.branch().startsWith(QStringLiteral("z9hG4bK")));
    const NameAddr contact = first.nameAddrs(QStringLiteral("Contact")).first();
    QCOMPARE(contact.uri.param(QStringLiteral("transport")), QStringLiteral("ws"));
    QCOMPARE(contact.uri.host, via.host);
    QCOMPARE(first.header(QStringLiteral("User-Agent")), QStringLiteral("Corvane-Softphone/1.0.0"));
    QCOMPARE(first.requestUri().toString(), QStringLiteral("sip:example.test"));
    QVERIFY(!first.hasHeader(QStringLiteral("Authorization")));

    // Challenge, then call the nonce stale: both are answered.
    m_peer->sendTextMessage(QString::fromUtf8(
        reply(first, 401, QStringLiteral("WWW-Authenticate"),
              QStringLiteral("Digest realm=\"example.test\", nonce=\"n1\", qop=\"auth\"")).serialize()));
    const Message second = nextRequest();
    QCOMPARE(second.cseq().number, first.cseq().number + 1);
    QCOMPARE(second.callId(), first.callId());
    QVERIFY(second.vias().first().branch() != via.branch());
    const QString auth = second.header(QStringLiteral("Authorization"));
    QVERIFY(auth.contains(QStringLiteral("nonce=\"n1\"")));
    QVERIFY(auth.contains(QStringLiteral("username=\"alice\"")));
    QVERIFY(!auth.contains(QStringLiteral("s3cret")));

    m_peer->sendTextMessage(QString::fromUtf8(
        reply(second, 401, QStringLiteral("WWW-Authenticate"),
              QStringLiteral("Digest realm=\"example.test\", nonce=\"n2\", qop=\"auth\", stale=true")).serialize()));
    const Message third = nextRequest();
    QVERIFY(third.header(QStringLiteral("Authorization")).contains(QStringLiteral("nonce=\"n2\"")));

    m_peer->sendTextMessage(QString::fromUtf8(
        reply(third, 200, QStringLiteral("Contact"), contact.toString() + QStringLiteral(";expires=120")).serialize()));
    QVERIFY(registered.wait(kWaitMs));
    QVERIFY(m_agent->isRegistered());

    // stop() un-REGISTERs the same contact, even when the agent is dropped at once.
    m_agent->stop();
    m_agent.reset();
    const Message unregister = nextRequest();
    QCOMPARE(unregister.method(), QStringLiteral("REGISTER"));
    QCOMPARE(unregister.header(QStringLiteral("Expires")), QStringLiteral("0"));
    QCOMPARE(unregister.callId(), first.callId());
}

void TstSipWire::badInputIsDroppedAndOptionsAnswered()
{
    nextRequest();  // the REGISTER, left unanswered
    const QStringList garbage = {
        QStringLiteral("hello"),
        QStringLiteral("INVITE sip:x SIP/2.0\r\nVia: SIP/2.0/WS a.invalid;branch=z9hG4bK1\r\n\r\n"),
        QStringLiteral("SIP/2.0 200 OK\r\nVia: SIP/2.0/WS other.invalid;branch=z9hG4bKzz\r\nFrom: <sip:a@b>;tag=1\r\n"
                       "To: <sip:a@b>\r\nCall-ID: nope\r\nCSeq: 1 REGISTER\r\n\r\n"),
        QStringLiteral("MESSAGE sip:alice@x SIP/2.0\r\nContent-Length: 99999\r\n\r\n"),
        QString(QChar(0)),
    };
    for (const QString &g : garbage)
        m_peer->sendTextMessage(g);
    m_peer->sendBinaryMessage(QByteArray("\xff\xfe\x00garbage", 10));

    // The agent is still there and answers OPTIONS with the same transaction ids.
    const QByteArray options =
        "OPTIONS sip:alice@example.test SIP/2.0\r\n"
        "Via: SIP/2.0/WS peer.invalid;branch=z9hG4bKopt1\r\n"
        "From: <sip:monitor@example.test>;tag=m1\r\n"
        "To: <sip:alice@example.test>\r\n"
        "Call-ID: options-1\r\n"
        "CSeq: 7 OPTIONS\r\n"
        "Max-Forwards: 70\r\n"
        "Content-Length: 0\r\n\r\n";
    m_peer->sendTextMessage(QString::fromUtf8(options));
    QTRY_VERIFY_WITH_TIMEOUT(!m_received.isEmpty() && m_received.last().isResponse(), kWaitMs);
    const Message r = m_received.last();
    QCOMPARE(r.statusCode(), 200);
    QCOMPARE(r.callId(), QStringLiteral("options-1"));
    QCOMPARE(r.vias().first().branch(), QStringLiteral("z9hG4bKopt1"));
    QCOMPARE(r.cseq().number, 7u);
    QVERIFY(!r.to().tag().isEmpty());
    QVERIFY(r.header(QStringLiteral("Allow")).contains(QStringLiteral("INVITE")));
}

namespace {
QByteArray peerRequest(const QString &method, int cseq, const QString &branch, const QString &toTag,
                       const QByteArray &body = {}, const QString &extra = {})
{
    QString text = method + QStringLiteral(" sip:alice@example.test SIP/2.0\r\n"
                                           "Via: SIP/2.0/WS peer.invalid;branch=") + branch + QStringLiteral("\r\n"
                   "From: \"Bob\" <sip:bob@example.test>;tag=peer1\r\n"
                   "To: <sip:alice@example.test>") + (toTag.isEmpty() ? QString() : QStringLiteral(";tag=") + toTag)
        + QStringLiteral("\r\nCall-ID: dialog-1\r\nCSeq: %1 %2\r\n"
                         "Contact: <sip:bob@peer.invalid;transport=ws>\r\nMax-Forwards: 70\r\n").arg(cseq).arg(method)
        + extra;
    if (!body.isEmpty())
        text += QStringLiteral("Content-Type: application/sdp\r\n");
    text += QStringLiteral("Content-Length: %1\r\n\r\n").arg(body.size());
    return text.toUtf8() + body;
}
} // namespace

void TstSipWire::incomingDialogFromARawPeer()
{
    nextRequest();  // REGISTER, unanswered
    QList<CallEvent> events;
    QPointer<Call> call;
    connect(m_agent.get(), &UserAgent::callEvent, this, [&](Call *c, const CallEvent &e) {
        call = c;
        events.append(e);
        if (e.type == CallEventType::Progress)
            c->answer();
    });
    const QByteArray offer = corvane::sip::test::StubMediaSession::sdp(MediaDirection::SendRecv).toUtf8();
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("INVITE"), 1, QStringLiteral("z9hG4bKi1"), {}, offer)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_received.isEmpty() && m_received.last().statusCode() == 200, kWaitMs);
    const Message ok = m_received.last();
    const QString tag = ok.to().tag();
    QVERIFY(!tag.isEmpty());
    QVERIFY(ok.body().contains("m=audio"));
    QCOMPARE(toString(call->state()), toString(SessionState::WaitingForAck));
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("ACK"), 1, QStringLiteral("z9hG4bKa1"), tag)));
    QTRY_VERIFY_WITH_TIMEOUT(call && call->state() == SessionState::Confirmed, kWaitMs);

    // Offerless re-INVITE: we offer in the 200, the peer answers in the ACK (hold).
    const auto before = m_received.size();
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("INVITE"), 2, QStringLiteral("z9hG4bKi2"), tag)));
    QTRY_VERIFY_WITH_TIMEOUT(m_received.size() > before && m_received.last().cseq().number == 2, kWaitMs);
    QCOMPARE(m_received.last().statusCode(), 200);
    QVERIFY(m_received.last().body().contains("a=sendrecv"));
    const QByteArray holdAnswer = corvane::sip::test::StubMediaSession::sdp(MediaDirection::Inactive).toUtf8();
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("ACK"), 2, QStringLiteral("z9hG4bKa2"), tag, holdAnswer)));
    QTRY_VERIFY_WITH_TIMEOUT(call && call->isRemoteHold(), kWaitMs);
    QCOMPARE(toString(events.last().type), toString(CallEventType::Hold));
    QCOMPARE(toString(events.last().originator), toString(Originator::Remote));

    // A request older than the last one is out of order; an unknown dialog does not exist.
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("INFO"), 1, QStringLiteral("z9hG4bKo1"), tag)));
    QTRY_VERIFY_WITH_TIMEOUT(m_received.last().cseq().method == u"INFO", kWaitMs);
    QCOMPARE(m_received.last().statusCode(), 500);
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("BYE"), 9, QStringLiteral("z9hG4bKb0"), QStringLiteral("nosuchtag"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_received.last().cseq().method == u"BYE", kWaitMs);
    QCOMPARE(m_received.last().statusCode(), 481);

    // BYE ends the call once.
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("BYE"), 3, QStringLiteral("z9hG4bKb1"), tag)));
    QTRY_VERIFY_WITH_TIMEOUT(!call, kWaitMs);
    QCOMPARE(toString(events.last().type), toString(CallEventType::Ended));
    QCOMPARE(events.last().cause, QStringLiteral("Terminated"));
    QCOMPARE(m_received.last().statusCode(), 200);
}

void TstSipWire::intervalTooBriefAndRefresh()
{
    QSignalSpy registered(m_agent.get(), &UserAgent::registered);
    const Message first = nextRequest();
    QCOMPARE(first.header(QStringLiteral("Expires")), QStringLiteral("600"));
    m_peer->sendTextMessage(QString::fromUtf8(reply(first, 423, QStringLiteral("Min-Expires"), QStringLiteral("900")).serialize()));
    const Message second = nextRequest();
    QCOMPARE(second.header(QStringLiteral("Expires")), QStringLiteral("900"));

    // The registrar grants 2 s: the agent refreshes before they run out.
    const NameAddr contact = second.nameAddrs(QStringLiteral("Contact")).first();
    NameAddr granted = contact;
    granted.setParam(QStringLiteral("expires"), QStringLiteral("2"));
    m_peer->sendTextMessage(QString::fromUtf8(reply(second, 200, QStringLiteral("Contact"), granted.toString()).serialize()));
    QVERIFY(registered.wait(kWaitMs));
    const Message refresh = nextRequest();
    QCOMPARE(refresh.method(), QStringLiteral("REGISTER"));
    QCOMPARE(refresh.callId(), first.callId());
    QVERIFY(refresh.cseq().number > second.cseq().number);
    m_peer->sendTextMessage(QString::fromUtf8(reply(refresh, 200, QStringLiteral("Contact"), granted.toString()).serialize()));
    // The next refresh shows the answer was taken; it was not a new registration.
    QCOMPARE(nextRequest().method(), QStringLiteral("REGISTER"));
    QCOMPARE(registered.size(), 1);
}

void TstSipWire::hangupBeforeAnyResponseStillCancels()
{
    nextRequest();  // REGISTER, unanswered
    QPointer<Call> call = m_agent->call(QStringLiteral("sip:bob@example.test"));
    QVERIFY(call);
    const Message invite = nextRequest();
    QCOMPARE(invite.method(), QStringLiteral("INVITE"));
    QCOMPARE(toString(call->state()), toString(SessionState::InviteSent));

    // Hung up before the peer said anything: the CANCEL waits for a provisional response.
    QVERIFY(call->hangup().ok);
    QVERIFY(call->isEnded());
    m_peer->sendTextMessage(QString::fromUtf8(reply(invite, 180).serialize()));
    const Message cancel = nextRequest();
    QCOMPARE(cancel.method(), QStringLiteral("CANCEL"));
    QCOMPARE(cancel.vias().first().branch(), invite.vias().first().branch());
    QCOMPARE(cancel.cseq().number, invite.cseq().number);

    // A 200 that crossed the CANCEL is ACKed and ended with a BYE.
    Message ok = reply(invite, 200, QStringLiteral("Contact"), QStringLiteral("<sip:bob@peer.invalid;transport=ws>"));
    ok.setBody(corvane::sip::test::StubMediaSession::sdp(MediaDirection::SendRecv).toUtf8(), QStringLiteral("application/sdp"));
    m_peer->sendTextMessage(QString::fromUtf8(ok.serialize()));
    QTRY_VERIFY_WITH_TIMEOUT(m_received.size() >= 2 && m_received.last().method() == u"BYE", kWaitMs);
    QCOMPARE(m_received.at(m_received.size() - 2).method(), QStringLiteral("ACK"));
    QCOMPARE(m_received.last().to().tag(), QStringLiteral("srv"));
    QTRY_VERIFY_WITH_TIMEOUT(!call, kWaitMs);
}

QTEST_GUILESS_MAIN(TstSipWire)
#include "tst_wire.moc"
