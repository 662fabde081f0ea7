// The agent against a scripted WebSocket peer: what goes on the wire
// (handshake, Via, Contact, digest answers), how bad input is handled, and
// peers that behave in ways a proxy or a phone may: long ringing, 2xx
// retransmissions and forks, challenges inside a dialog, UPDATE before the
// answer.

#include "corvane/sip/UserAgent.h"
#include "StubMediaSession.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace corvane::sip;

namespace {
// Upper limit for one wait, in milliseconds. The waits return as soon as their condition holds, so
// the full 5 s is spent only when something expected does not arrive.
constexpr int kWaitMs = 5000;

// Builds a response to a request received by the scripted peer.
Message reply(const Message &request, int code, const QString &extraName = {}, const QString &extraValue = {})
{
    Message r = Message::response(code);
    // Every Via goes back in the order it came. The agent finds the transaction a response belongs
    // to by the branch in the top one, so a lost or reordered Via would leave the response
    // unmatched.
    for (const QString &via : request.headerValues(QStringLiteral("Via")))
        r.addHeader(QStringLiteral("Via"), via);
    r.addHeader(QStringLiteral("From"), request.header(QStringLiteral("From")));
    // From keeps the agent's own tag. The tag added to To names the callee's side, and the two
    // tags together with the Call-ID identify the dialog that later requests must refer to.
    r.addHeader(QStringLiteral("To"), request.header(QStringLiteral("To")) + QStringLiteral(";tag=srv"));
    r.addHeader(QStringLiteral("Call-ID"), request.callId());
    r.addHeader(QStringLiteral("CSeq"), request.header(QStringLiteral("CSeq")));
    if (!extraName.isEmpty())
        r.addHeader(extraName, extraValue);
    return r;
}

// The callee's 200 to our INVITE: tagged, with a Contact and an SDP answer.
Message answer(const Message &invite, const QString &tag = QStringLiteral("srv"))
{
    Message ok = reply(invite, 200, QStringLiteral("Contact"), QStringLiteral("<sip:bob@peer.invalid;transport=ws>"));
    // Builds To afresh from the INVITE in place of the one reply() made, so only the requested tag
    // is left. With "fork2" the header ends in ";tag=fork2", which makes this 200 a different
    // dialog of the same INVITE.
    ok.setHeader(QStringLiteral("To"), invite.header(QStringLiteral("To")) + QStringLiteral(";tag=") + tag);
    ok.setBody(corvane::sip::test::StubMediaSession::sdp(MediaDirection::sendRecv).toUtf8(),
               QStringLiteral("application/sdp"));
    return ok;
}

// A request from the callee inside the dialog our INVITE opened.
Message calleeRequest(const Message &invite, const QString &method, int cseq, const QString &tag = QStringLiteral("srv"))
{
    // Addressed to the Contact from our INVITE, as requests inside a dialog are. The INVITE must
    // really carry a Contact, since first() may not be called on an empty list.
    Message r = Message::request(method, invite.nameAddrs(QStringLiteral("Contact")).first().uri);
    // A random branch makes each request a transaction of its own. With a repeated one the agent
    // could take the second request for a retransmission of the first.
    r.addHeader(QStringLiteral("Via"), QStringLiteral("SIP/2.0/WS peer.invalid;branch=z9hG4bK") + randomToken(8));
    r.addHeader(QStringLiteral("Max-Forwards"), QStringLiteral("70"));
    // The callee is the sender here, so the sides swap: the INVITE's To plus the callee's tag
    // becomes From, and the INVITE's From, which already holds our tag, becomes To.
    r.addHeader(QStringLiteral("From"), invite.header(QStringLiteral("To")) + QStringLiteral(";tag=") + tag);
    r.addHeader(QStringLiteral("To"), invite.header(QStringLiteral("From")));
    r.addHeader(QStringLiteral("Call-ID"), invite.callId());
    // The callee numbers its requests independently of ours. Callers pass 1 for its first request
    // in the dialog and a higher number for each one after that.
    r.addHeader(QStringLiteral("CSeq"), QStringLiteral("%1 %2").arg(cseq).arg(method));
    r.addHeader(QStringLiteral("Contact"), QStringLiteral("<sip:bob@peer.invalid;transport=ws>"));
    return r;
}

const QString kChallenge = QStringLiteral("Digest realm=\"example.test\", nonce=\"n9\", qop=\"auth\"");
} // namespace

// Plays the registrar, proxy and callee for one real UserAgent over a local WebSocket. Whatever
// the agent sends is parsed and appended to m_received, and the tests react to it. The usual
// pattern is to note m_received.size(), trigger something, then look from that index on, so that
// older messages cannot satisfy the check.
class TstSipWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every test function and every data row, so each
    // starts with a new server and a new agent.
    void init();
    void cleanup();
    void handshakeAndRegister();
    void badInputIsDroppedAndOptionsAnswered();
    void incomingDialogFromARawPeer();
    void intervalTooBriefAndRefresh();
    void hangupBeforeAnyResponseStillCancels();
    void longRingingEndsOnlyWithTheAnswer_data();
    void longRingingEndsOnlyWithTheAnswer();
    void every2xxToOurInviteIsAcked();
    void challengedRequestsInTheDialogTakeTheNextCSeq();
    void dialledCharactersAreEscaped_data();
    void dialledCharactersAreEscaped();

private:
    Message nextRequest();
    /// The first message from index `from` on that `match` accepts; a 500 response when none came.
    Message waitFor(qsizetype from, const std::function<bool(const Message &)> &match);
    void send(const Message &m) { m_peer->sendTextMessage(QString::fromUtf8(m.serialize())); }
    void startAgent(int timerT1Ms);
    /// An outgoing call to bob answered by the peer; returns the INVITE.
    Message establishedCall(QPointer<Call> &call);

    std::unique_ptr<QWebSocketServer> m_server;
    // The most recent connection. The server owns the socket, so the guarded pointer turns null
    // when the server deletes it.
    QPointer<QWebSocket> m_peer;
    // Requests and responses from the agent in order of arrival. It only grows while a test runs,
    // apart from the clearing in startAgent(), so an index noted earlier stays valid.
    QList<Message> m_received;
    // The HTTP upgrade request of the latest connection, kept so that a test can inspect headers
    // such as Origin.
    QNetworkRequest m_handshake;
    std::unique_ptr<UserAgent> m_agent;
    // The agent holds the address of this factory. Being declared last, it is destroyed before
    // m_agent would be, which is why cleanup() has to reset the agent first.
    corvane::sip::test::StubMediaFactory m_factory;
};

void TstSipWire::init()
{
    m_received.clear();
    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("peer"), QWebSocketServer::NonSecureMode);
    m_server->setSupportedSubprotocols({QStringLiteral("sip")});
    // Port 0 lets the system pick a free port. startAgent() reads it back with serverPort(), so
    // listening has to succeed before the agent is started.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    connect(m_server.get(), &QWebSocketServer::newConnection, this, [this] {
        m_peer = m_server->nextPendingConnection();
        m_handshake = m_peer->request();
        connect(m_peer, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            auto parsed = Message::parse(text.toUtf8());
            // Anything the agent sends that does not parse fails the test. The check returns from
            // this lambda only, so the message is not recorded and the running test goes on to its
            // own waits.
            QVERIFY2(parsed.message, qPrintable(parsed.error));
            m_received.append(*parsed.message);
        });
    });

    // 500 ms is the usual SIP value for T1. A test that needs shorter transaction timers calls
    // startAgent() again with its own value.
    startAgent(500);
}

void TstSipWire::startAgent(int timerT1Ms)
{
    // The previous agent goes first and the list is emptied afterwards, so that a search from
    // index 0 looks at what the new agent sends.
    m_agent.reset();
    m_received.clear();
    m_agent = std::make_unique<UserAgent>();
    m_agent->setMediaSessionFactory(&m_factory);
    UserAgentSettings s;
    s.webSocketUrl = QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server->serverPort()));
    // The tests rely on these values: the domain gives the REGISTER its request URI
    // "sip:example.test" and completes numbers dialled without a domain, and the user part is the
    // digest user name.
    s.sipUri = QStringLiteral("sip:alice@example.test");
    s.password = QStringLiteral("s3cret");
    s.timerT1Ms = timerT1Ms;
    // A failure here leaves startAgent() only. A test that calls it directly carries on, and its
    // own checks then fail too.
    QVERIFY(m_agent->start(s).ok);
}

Message TstSipWire::waitFor(qsizetype from, const std::function<bool(const Message &)> &match)
{
    std::optional<Message> found;
    (void)QTest::qWaitFor([&] {
        // Each poll scans again from the given index and takes the earliest match, so a message
        // that arrived before this call counts as well. With from = 3 and five messages received,
        // indexes 3 and 4 are tested.
        for (qsizetype i = from; i < m_received.size(); ++i) {
            if (match(m_received.at(i))) {
                found = m_received.at(i);
                return true;
            }
        }
        return false;
    }, kWaitMs);
    // The fallback is a response, so a caller that then compares the method gets a failed check
    // with a clear difference instead of a hang.
    return found.value_or(Message::response(500));
}

Message TstSipWire::establishedCall(QPointer<Call> &call)
{
    // The REGISTER proves that the connection is up and m_peer is set, which send() needs. Without
    // an answer the agent stays unregistered, and calls are placed all the same.
    waitFor(0, [](const Message &m) { return m.method() == u"REGISTER"; });  // left unanswered
    call = m_agent->call(QStringLiteral("sip:bob@example.test"));
    const Message invite = waitFor(0, [](const Message &m) { return m.method() == u"INVITE"; });
    const auto before = m_received.size();
    send(answer(invite));
    const Message ack = waitFor(before, [](const Message &m) { return m.method() == u"ACK"; });
    // QVERIFY returns without a value and so does not fit a function that returns a Message. This
    // only warns, and the callers check isEstablished() themselves.
    if (ack.method() != u"ACK" || !call || !call->isEstablished())
        qWarning("the call was not established");
    return invite;
}

void TstSipWire::cleanup()
{
    // The agent goes while the server and the media factory it uses still exist.
    m_agent.reset();
    m_server.reset();
}

Message TstSipWire::nextRequest()
{
    // Only messages arriving after this point count, so call it straight after sending, before
    // anything else runs the event loop. It returns the newest message, request or response; if
    // two arrive within one poll, the earlier one is skipped. Use waitFor() where several messages
    // may come together.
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
    // A WebSocket client has no address others could connect to, so it puts a made-up host under
    // ".invalid" in Via. The Contact has to carry the same host, as checked below.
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
    // The retry is a new transaction of the same registration: next CSeq, same Call-ID, new
    // branch. If the first REGISTER had CSeq 1, this one has 2.
    QCOMPARE(second.cseq().number, first.cseq().number + 1);
    QCOMPARE(second.callId(), first.callId());
    QVERIFY(second.vias().first().branch() != via.branch());
    const QString auth = second.header(QStringLiteral("Authorization"));
    QVERIFY(auth.contains(QStringLiteral("nonce=\"n1\"")));
    QVERIFY(auth.contains(QStringLiteral("username=\"alice\"")));
    // Digest sends a hash computed from the password, so the password itself may not show up in
    // the header.
    QVERIFY(!auth.contains(QStringLiteral("s3cret")));

    m_peer->sendTextMessage(QString::fromUtf8(
        reply(second, 401, QStringLiteral("WWW-Authenticate"),
              QStringLiteral("Digest realm=\"example.test\", nonce=\"n2\", qop=\"auth\", stale=true")).serialize()));
    // stale=true says that only the nonce was too old. A second 401 without it would normally mean
    // wrong credentials, and trying again would be pointless.
    const Message third = nextRequest();
    QVERIFY(third.header(QStringLiteral("Authorization")).contains(QStringLiteral("nonce=\"n2\"")));

    m_peer->sendTextMessage(QString::fromUtf8(
        reply(third, 200, QStringLiteral("Contact"), contact.toString() + QStringLiteral(";expires=120")).serialize()));
    QVERIFY(registered.wait(kWaitMs));
    QVERIFY(m_agent->isRegistered());

    // stop() un-REGISTERs the same contact, even when the agent is dropped at once.
    m_agent->stop();
    // Destroying the agent before the event loop runs again checks that the un-REGISTER was
    // already handed over by stop() and does not depend on the agent living on.
    m_agent.reset();
    const Message unregister = nextRequest();
    QCOMPARE(unregister.method(), QStringLiteral("REGISTER"));
    QCOMPARE(unregister.header(QStringLiteral("Expires")), QStringLiteral("0"));
    QCOMPARE(unregister.callId(), first.callId());
}

void TstSipWire::badInputIsDroppedAndOptionsAnswered()
{
    nextRequest();  // the REGISTER, left unanswered
    // In order: text that is not SIP, an INVITE lacking mandatory headers, a well-formed response
    // that matches no transaction of ours, a request whose Content-Length exceeds its body, and a
    // single NUL character.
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
    // The length is given because the data contains a NUL byte. Without it the array would end
    // after the first two bytes instead of holding all ten.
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
    // The connection keeps messages in order, so an answer to this OPTIONS shows that the agent
    // got past everything sent before it.
    m_peer->sendTextMessage(QString::fromUtf8(options));
    QTRY_VERIFY_WITH_TIMEOUT(!m_received.isEmpty() && m_received.last().isResponse(), kWaitMs);
    const Message r = m_received.last();
    QCOMPARE(r.statusCode(), 200);
    QCOMPARE(r.callId(), QStringLiteral("options-1"));
    QCOMPARE(r.vias().first().branch(), QStringLiteral("z9hG4bKopt1"));
    QCOMPARE(r.cseq().number, 7u);
    // The request came without a To tag, so the one in the response was added by the agent.
    QVERIFY(!r.to().tag().isEmpty());
    QVERIFY(r.header(QStringLiteral("Allow")).contains(QStringLiteral("INVITE")));
}

namespace {
QByteArray peerRequest(const QString &method, int cseq, const QString &branch, const QString &toTag,
                       const QByteArray &body = {}, const QString &extra = {})
{
    // The text is written by hand rather than through Message, so the agent's parser meets input
    // its own serializer did not produce. Call-ID and From tag are fixed; toTag decides the rest:
    // empty opens a dialog, the agent's tag stays inside it. The arg() calls apply to the last
    // literal only, so branch and tag are inserted untouched.
    QString text = method + QStringLiteral(" sip:alice@example.test SIP/2.0\r\n"
                                           "Via: SIP/2.0/WS peer.invalid;branch=") + branch + QStringLiteral("\r\n"
                   "From: \"Bob\" <sip:bob@example.test>;tag=peer1\r\n"
                   "To: <sip:alice@example.test>") + (toTag.isEmpty() ? QString() : QStringLiteral(";tag=") + toTag)
        + QStringLiteral("\r\nCall-ID: dialog-1\r\nCSeq: %1 %2\r\n"
                         "Contact: <sip:bob@peer.invalid;transport=ws>\r\nMax-Forwards: 70\r\n").arg(cseq).arg(method)
        + extra;
    if (!body.isEmpty())
        text += QStringLiteral("Content-Type: application/sdp\r\n");
    // Content-Length counts bytes, which is why the body stays a QByteArray and is appended after
    // the headers have been converted to UTF-8.
    text += QStringLiteral("Content-Length: %1\r\n\r\n").arg(body.size());
    return text.toUtf8() + body;
}
} // namespace

void TstSipWire::incomingDialogFromARawPeer()
{
    nextRequest();  // REGISTER, unanswered
    QList<CallEvent> events;
    QPointer<Call> call;
    // Answers from within the progress event, so the 200 follows without the test having to step
    // in. The events are copied because they are still examined after the call object is gone.
    connect(m_agent.get(), &UserAgent::callEvent, this, [&](Call *c, const CallEvent &e) {
        call = c;
        events.append(e);
        if (e.type == CallEventType::progress)
            c->answer();
    });
    const QByteArray offer = corvane::sip::test::StubMediaSession::sdp(MediaDirection::sendRecv).toUtf8();
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("INVITE"), 1, QStringLiteral("z9hG4bKi1"), {}, offer)));
    QTRY_VERIFY_WITH_TIMEOUT(!m_received.isEmpty() && m_received.last().statusCode() == 200, kWaitMs);
    const Message ok = m_received.last();
    // The agent's half of the dialog identifier. Each later request of the peer has to carry it in
    // To to reach this call.
    const QString tag = ok.to().tag();
    QVERIFY(!tag.isEmpty());
    QVERIFY(ok.body().contains("m=audio"));
    // The 200 is out but its ACK has not been sent yet, so the call may not count as confirmed.
    QCOMPARE(toString(call->state()), toString(SessionState::waitingForAck));
    // An ACK for a 2xx repeats the CSeq number of its INVITE, here 1, but has a branch of its own.
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("ACK"), 1, QStringLiteral("z9hG4bKa1"), tag)));
    QTRY_VERIFY_WITH_TIMEOUT(call && call->state() == SessionState::confirmed, kWaitMs);

    // Offerless re-INVITE: we offer in the 200, the peer answers in the ACK (hold).
    const auto before = m_received.size();
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("INVITE"), 2, QStringLiteral("z9hG4bKi2"), tag)));
    QTRY_VERIFY_WITH_TIMEOUT(m_received.size() > before && m_received.last().cseq().number == 2, kWaitMs);
    QCOMPARE(m_received.last().statusCode(), 200);
    QVERIFY(m_received.last().body().contains("a=sendrecv"));
    const QByteArray holdAnswer = corvane::sip::test::StubMediaSession::sdp(MediaDirection::inactive).toUtf8();
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("ACK"), 2, QStringLiteral("z9hG4bKa2"), tag, holdAnswer)));
    QTRY_VERIFY_WITH_TIMEOUT(call && call->isRemoteHold(), kWaitMs);
    QCOMPARE(toString(events.last().type), toString(CallEventType::hold));
    QCOMPARE(toString(events.last().originator), toString(Originator::remote));

    // A request older than the last one is out of order; an unknown dialog does not exist.
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("INFO"), 1, QStringLiteral("z9hG4bKo1"), tag)));
    // The peer's last CSeq was 2, so an INFO with 1 is refused with 500. The response repeats the
    // CSeq header, which is how it is recognised here.
    QTRY_VERIFY_WITH_TIMEOUT(m_received.last().cseq().method == u"INFO", kWaitMs);
    QCOMPARE(m_received.last().statusCode(), 500);
    // The tag matches no dialog, so the number 9 must not move this call's count either: the real
    // BYE below uses 3 and would otherwise be out of order.
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("BYE"), 9, QStringLiteral("z9hG4bKb0"), QStringLiteral("nosuchtag"))));
    QTRY_VERIFY_WITH_TIMEOUT(m_received.last().cseq().method == u"BYE", kWaitMs);
    QCOMPARE(m_received.last().statusCode(), 481);

    // BYE ends the call once.
    m_peer->sendTextMessage(QString::fromUtf8(peerRequest(QStringLiteral("BYE"), 3, QStringLiteral("z9hG4bKb1"), tag)));
    // The guarded pointer turns null when the agent deletes the call, so from here on only the
    // copied events can be examined.
    QTRY_VERIFY_WITH_TIMEOUT(!call, kWaitMs);
    QCOMPARE(toString(events.last().type), toString(CallEventType::ended));
    QCOMPARE(events.last().cause, QStringLiteral("Terminated"));
    QCOMPARE(m_received.last().statusCode(), 200);
}

void TstSipWire::intervalTooBriefAndRefresh()
{
    QSignalSpy registered(m_agent.get(), &UserAgent::registered);
    const Message first = nextRequest();
    QCOMPARE(first.header(QStringLiteral("Expires")), QStringLiteral("600"));
    // 423 means the requested 600 s are too short. The agent has to ask again with at least the
    // Min-Expires value, 900.
    m_peer->sendTextMessage(QString::fromUtf8(reply(first, 423, QStringLiteral("Min-Expires"), QStringLiteral("900")).serialize()));
    const Message second = nextRequest();
    QCOMPARE(second.header(QStringLiteral("Expires")), QStringLiteral("900"));

    // The registrar grants 2 s: the agent refreshes before they run out.
    const NameAddr contact = second.nameAddrs(QStringLiteral("Contact")).first();
    NameAddr granted = contact;
    granted.setParam(QStringLiteral("expires"), QStringLiteral("2"));
    m_peer->sendTextMessage(QString::fromUtf8(reply(second, 200, QStringLiteral("Contact"), granted.toString()).serialize()));
    QVERIFY(registered.wait(kWaitMs));
    // The wait of 5 s is longer than the 2 s granted, so a refresh sent in time falls within it.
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
    QCOMPARE(toString(call->state()), toString(SessionState::inviteSent));

    // Hung up before the peer said anything: the CANCEL waits for a provisional response.
    QVERIFY(call->hangup().ok);
    // For the user the call is over at once, although the object still exists to finish the INVITE
    // with the peer.
    QVERIFY(call->isEnded());
    m_peer->sendTextMessage(QString::fromUtf8(reply(invite, 180).serialize()));
    const Message cancel = nextRequest();
    QCOMPARE(cancel.method(), QStringLiteral("CANCEL"));
    // A CANCEL names the INVITE it cancels by repeating its branch and CSeq number. With other
    // values the peer could not match it.
    QCOMPARE(cancel.vias().first().branch(), invite.vias().first().branch());
    QCOMPARE(cancel.cseq().number, invite.cseq().number);

    // A 200 that crossed the CANCEL is ACKed and ended with a BYE.
    Message ok = reply(invite, 200, QStringLiteral("Contact"), QStringLiteral("<sip:bob@peer.invalid;transport=ws>"));
    ok.setBody(corvane::sip::test::StubMediaSession::sdp(MediaDirection::sendRecv).toUtf8(), QStringLiteral("application/sdp"));
    m_peer->sendTextMessage(QString::fromUtf8(ok.serialize()));
    // The size test comes first because the next check reads the message before the last one. The
    // ACK must directly precede the BYE.
    QTRY_VERIFY_WITH_TIMEOUT(m_received.size() >= 2 && m_received.last().method() == u"BYE", kWaitMs);
    QCOMPARE(m_received.at(m_received.size() - 2).method(), QStringLiteral("ACK"));
    QCOMPARE(m_received.last().to().tag(), QStringLiteral("srv"));
    QTRY_VERIFY_WITH_TIMEOUT(!call, kWaitMs);
}

void TstSipWire::longRingingEndsOnlyWithTheAnswer_data()
{
    QTest::addColumn<bool>("answered");
    QTest::newRow("answered at last") << true;
    QTest::newRow("given up by the caller") << false;
}

void TstSipWire::longRingingEndsOnlyWithTheAnswer()
{
    QFETCH(bool, answered);
    // T1 of 20 ms: the transaction time-out (64*T1) is 1.28 s instead of 32 s.
    constexpr int kT1 = 20;
    // Replaces the agent that init() started, since T1 is handed over with the settings at start.
    startAgent(kT1);
    waitFor(0, [](const Message &m) { return m.method() == u"REGISTER"; });  // left unanswered
    QList<CallEvent> events;
    QPointer<Call> call = m_agent->call(QStringLiteral("sip:bob@example.test"));
    QVERIFY(call);
    connect(call, &Call::event, this, [&](Call *, const CallEvent &e) { events.append(e); });
    const Message invite = waitFor(0, [](const Message &m) { return m.method() == u"INVITE"; });
    QCOMPARE(invite.method(), QStringLiteral("INVITE"));
    Message ringing = reply(invite, 180, QStringLiteral("Contact"), QStringLiteral("<sip:bob@peer.invalid;transport=ws>"));
    send(ringing);
    QTRY_VERIFY_WITH_TIMEOUT(call->state() == SessionState::provisionalResponseReceived, kWaitMs);

    // Before answering, the callee updates the early dialog: answered, not 481.
    for (const QString &method : {QStringLiteral("UPDATE"), QStringLiteral("INFO")}) {
        const auto before = m_received.size();
        // The 180 carried the tag "srv", which opened the early dialog, and calleeRequest() uses
        // the same tag by default. UPDATE takes CSeq 1 and INFO 2, so the second is not out of
        // order.
        send(calleeRequest(invite, method, method == u"UPDATE" ? 1 : 2));
        const Message r = waitFor(before, [&](const Message &m) { return m.cseq().method == method; });
        QCOMPARE(r.statusCode(), 200);
    }

    // The callee rings for three transaction time-outs: nothing ends the call.
    QVERIFY(!QTest::qWaitFor([&] { return !call || call->isEnded(); }, 3 * 64 * kT1));
    QVERIFY(call);
    QCOMPARE(toString(call->state()), toString(SessionState::provisionalResponseReceived));

    auto before = m_received.size();
    if (answered) {
        send(answer(invite));
        const Message ack = waitFor(before, [](const Message &m) { return m.method() == u"ACK"; });
        QCOMPARE(ack.method(), QStringLiteral("ACK"));
        QCOMPARE(ack.cseq().number, invite.cseq().number);
        QCOMPARE(ack.to().tag(), QStringLiteral("srv"));
        QTRY_VERIFY_WITH_TIMEOUT(call->isEstablished(), kWaitMs);
        QVERIFY(std::any_of(events.cbegin(), events.cend(),
                            [](const CallEvent &e) { return e.type == CallEventType::confirmed; }));
        return;
    }
    // The caller gives up: CANCEL on the INVITE's branch, the 487 is ACKed.
    QVERIFY(call->hangup().ok);
    const Message cancel = waitFor(before, [](const Message &m) { return m.method() == u"CANCEL"; });
    QCOMPARE(cancel.method(), QStringLiteral("CANCEL"));
    QCOMPARE(cancel.vias().first().branch(), invite.vias().first().branch());
    // The failure is reported on hanging up, before the peer has answered the CANCEL or ended the
    // INVITE.
    QCOMPARE(toString(events.last().type), toString(CallEventType::failed));
    QCOMPARE(events.last().cause, QStringLiteral("Canceled"));
    before = m_received.size();
    // Two transactions need an answer: the 200 is for the CANCEL itself, the 487 ends the INVITE.
    send(reply(cancel, 200));
    send(reply(invite, 487));
    const Message ack = waitFor(before, [](const Message &m) { return m.method() == u"ACK"; });
    QCOMPARE(ack.cseq().number, invite.cseq().number);
    // Unlike the ACK for a 2xx, the one for a failure belongs to the INVITE's transaction and so
    // repeats its branch.
    QCOMPARE(ack.vias().first().branch(), invite.vias().first().branch());
}

void TstSipWire::every2xxToOurInviteIsAcked()
{
    QPointer<Call> call;
    const Message invite = establishedCall(call);
    QVERIFY(call && call->isEstablished());
    // Counts the ACKs to one dialog from the given index on. It reads the list anew on each call,
    // so the retrying comparisons below see messages as they arrive.
    auto acksTo = [&](qsizetype from, const QString &tag) {
        int n = 0;
        for (qsizetype i = from; i < m_received.size(); ++i)
            n += m_received.at(i).method() == u"ACK" && m_received.at(i).to().tag() == tag;
        return n;
    };

    // The proxy did not see our ACK and retransmits the 200: each one is ACKed.
    auto before = m_received.size();
    send(answer(invite));
    send(answer(invite));
    QTRY_COMPARE_WITH_TIMEOUT(acksTo(before, QStringLiteral("srv")), 2, kWaitMs);
    QCOMPARE(m_received.last().cseq().number, invite.cseq().number);

    // A second fork answers too: ACKed and ended, the call keeps the first.
    before = m_received.size();
    send(answer(invite, QStringLiteral("fork2")));
    const Message bye = waitFor(before, [](const Message &m) { return m.method() == u"BYE"; });
    QCOMPARE(bye.to().tag(), QStringLiteral("fork2"));
    // Counted once the BYE is here, so the fork's 200 was acknowledged before its dialog was
    // ended.
    QCOMPARE(acksTo(before, QStringLiteral("fork2")), 1);
    QVERIFY(call && call->isEstablished());

    // After the call ended its 200 may still come again: ACKed all the same.
    QVERIFY(call->hangup().ok);
    // The peer leaves this BYE unanswered, and the call object must still go away. Only then is
    // the 200 repeated, so the ACK cannot depend on that object.
    QTRY_VERIFY_WITH_TIMEOUT(!call, kWaitMs);
    before = m_received.size();
    send(answer(invite));
    QTRY_COMPARE_WITH_TIMEOUT(acksTo(before, QStringLiteral("srv")), 1, kWaitMs);
}

void TstSipWire::challengedRequestsInTheDialogTakeTheNextCSeq()
{
    QPointer<Call> call;
    const Message invite = establishedCall(call);
    QVERIFY(call && call->isEstablished());
    // A challenged INFO is re-sent with the next CSeq, and the dialog counts on from there.
    auto before = m_received.size();
    QVERIFY(call->sendRequest(QStringLiteral("INFO"), {}).ok);
    const Message info = waitFor(before, [](const Message &m) { return m.method() == u"INFO"; });
    // Moved past the first INFO, or the next waitFor() would find that one again instead of the
    // re-sent request.
    before = m_received.size();
    send(reply(info, 407, QStringLiteral("Proxy-Authenticate"), kChallenge));
    const Message infoAgain = waitFor(before, [](const Message &m) { return m.method() == u"INFO"; });
    // Every request, re-sent or new, takes one number. If the INFO has CSeq 2, its repeat has 3,
    // the REFER 4, its repeat 5 and the BYE 6.
    QCOMPARE(infoAgain.cseq().number, info.cseq().number + 1);
    QVERIFY(infoAgain.hasHeader(QStringLiteral("Proxy-Authorization")));
    send(reply(infoAgain, 200));

    // The REFER after it: challenged too; the subscription follows the re-sent request.
    before = m_received.size();
    ReferSubscription *sub = call->refer(QStringLiteral("carol"));
    QVERIFY(sub);
    QStringList referEvents;
    // Connected before the event loop runs again, so no event caused by the peer's replies is
    // missed.
    connect(sub, &ReferSubscription::event, this,
            [&](ReferEventType type, const QString &, int) { referEvents.append(toString(type)); });
    const Message refer = waitFor(before, [](const Message &m) { return m.method() == u"REFER"; });
    QCOMPARE(refer.cseq().number, infoAgain.cseq().number + 1);
    before = m_received.size();
    send(reply(refer, 401, QStringLiteral("WWW-Authenticate"), kChallenge));
    const Message referAgain = waitFor(before, [](const Message &m) { return m.method() == u"REFER"; });
    QCOMPARE(referAgain.cseq().number, refer.cseq().number + 1);
    send(reply(referAgain, 202));

    Message notify = calleeRequest(invite, QStringLiteral("NOTIFY"), 1);
    // The id is the CSeq number of the REFER that was accepted. In the example above that is 5;
    // the challenged REFER's 4 would point to a request that was refused.
    notify.addHeader(QStringLiteral("Event"), QStringLiteral("refer;id=%1").arg(referAgain.cseq().number));
    notify.addHeader(QStringLiteral("Subscription-State"), QStringLiteral("terminated;reason=noresource"));
    // The body reports how the referred call went as a SIP status line. Its 200 is what makes the
    // subscription report "accepted".
    notify.setBody("SIP/2.0 200 OK\r\n", QStringLiteral("message/sipfrag;version=2.0"));
    before = m_received.size();
    send(notify);
    QCOMPARE(waitFor(before, [](const Message &m) { return m.cseq().method == u"NOTIFY"; }).statusCode(), 200);
    // Compares the whole list, so neither the 401 nor the 202 may have produced an event of its
    // own by now.
    QTRY_COMPARE_WITH_TIMEOUT(referEvents, QStringList{toString(ReferEventType::accepted)}, kWaitMs);

    // The BYE takes the CSeq after the re-sent REFER.
    before = m_received.size();
    QVERIFY(call->hangup().ok);
    const Message bye = waitFor(before, [](const Message &m) { return m.method() == u"BYE"; });
    QCOMPARE(bye.cseq().number, referAgain.cseq().number + 1);
}

void TstSipWire::dialledCharactersAreEscaped_data()
{
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("requestUri");
    QTest::addColumn<QString>("identity");
    // "#" becomes %23 while "*" stays, and the missing domain is filled in from the account. The
    // identity shows what was dialled, without escapes or domain.
    QTest::newRow("feature code") << "*72#5551234" << "sip:*72%235551234@example.test" << "*72#5551234";
    QTest::newRow("spaces and separators") << "555 12;34?" << "sip:555%2012%3B34%3F@example.test" << "555 12;34?";
    QTest::newRow("with a domain") << "#1@pbx.test" << "sip:%231@pbx.test" << "#1";
    QTest::newRow("sip URI") << "sip:#1@pbx.test" << "sip:%231@pbx.test" << "#1";
    // An existing escape is kept: %23 must not turn into %2523, and the identity still reads "#1".
    QTest::newRow("already escaped") << "sip:%231@pbx.test" << "sip:%231@pbx.test" << "#1";
    QTest::newRow("plus") << "+15551234" << "sip:+15551234@example.test" << "+15551234";
}

void TstSipWire::dialledCharactersAreEscaped()
{
    QFETCH(QString, dialled);
    waitFor(0, [](const Message &m) { return m.method() == u"REGISTER"; });  // left unanswered
    QPointer<Call> call = m_agent->call(dialled);
    QVERIFY(call);
    const Message invite = waitFor(0, [](const Message &m) { return m.method() == u"INVITE"; });
    QTEST(invite.requestUri().toString(), "requestUri");
    // To and the request URI are compared with the same column, because both must carry the same
    // escaped form.
    QTEST(invite.to().uri.toString(), "requestUri");
    QTEST(call->remoteIdentity(), "identity");
    // The peer parses what we sent back to the same URI.
    QTEST(Message::parse(invite.serialize()).message->requestUri().toString(), "requestUri");
}

QTEST_GUILESS_MAIN(TstSipWire)
#include "tst_wire.moc"
