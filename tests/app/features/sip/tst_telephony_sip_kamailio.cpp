// The engine over the real SIP user agent and the test Kamailio: it registers
// with the configured credentials, reports a refused password, carries an
// incoming call from answer to hang-up, and ends a call at the peer that was
// hung up while the connection was down.

#include "AwaitSync.h"
#include "SipTestSupport.h"
#include "StubMediaSession.h"

#include "features/sip/data/SipService.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace std::chrono_literals;
using test::awaitSync;

namespace {

SipSettings sipSettings(const QString &user, const QString &password, const QString &domain) {
    return SipSettings::fromJson(QJsonObject{{"username", user}, {"password", password}, {"domain", domain}});
}

} // namespace

// Each case gets a fresh SipService from init(), which cleanup() disposes of. Its signals are
// recorded in three lists, so a test can check both the current state of the service and the
// sequence that led to it.
class TestSipKamailio : public QObject {
    Q_OBJECT

    QHash<QString, QString> m_endpoint;
    // Declared before m_service and therefore destroyed after it, because the agents hold a
    // pointer to this factory. It lives through all the cases, so last() is the session made most
    // recently.
    sip::test::StubMediaFactory m_media;
    std::unique_ptr<SipService> m_service;
    // An entry is the status name alone, or the name, a slash and the error text when the signal
    // carries one.
    QStringList m_statuses;
    QList<CallSession> m_incoming;
    QList<CallSession> m_changes;

    void makeService() {
        SipServiceOptions o;
        o.agentFactory = [this]() -> std::unique_ptr<SipAgent> { return std::make_unique<UserAgentSipAgent>(&m_media); };
        // Shrinks a second of the retry table to 50 ms, so a 2 second step takes 100 ms.
        o.retrySecond = 50ms;
        o.defaultStunServer = QStringLiteral("stun:127.0.0.1:3478");
        m_service = std::make_unique<SipService>(std::move(o));
        // The signals are connected before any test calls initialize(), so the first "connecting"
        // is recorded too.
        connect(m_service.get(), &SipService::statusChanged, this, [this](SipConnectionStatus s, std::optional<QString> e) {
            m_statuses << toString(s) + (e ? QLatin1Char('/') + *e : QString());
        });
        connect(m_service.get(), &SipService::incomingCall, this, [this](const CallSession &s) { m_incoming << s; });
        connect(m_service.get(), &SipService::sessionChanged, this, [this](const CallSession &s) { m_changes << s; });
    }
    QString domain() const { return m_endpoint.value("KAMAILIO_DOMAIN"); }
    QString wsUrl() const { return m_endpoint.value("KAMAILIO_WS_URL"); }

private Q_SLOTS:
    void initTestCase() {
        m_endpoint = sip::test::kamailioEndpoint();
        // Without an endpoint each case would only run into its timeouts, so the run stops here
        // with a clear message.
        QVERIFY2(!wsUrl().isEmpty(), "the Kamailio fixture wrote no endpoint");
    }
    void init() {
        m_statuses.clear();
        m_incoming.clear();
        m_changes.clear();
        makeService();
    }
    void cleanup() {
        // Disposal is awaited while the object still exists; only then is the service released.
        awaitSync(m_service->dispose());
        m_service.reset();
    }

    void registersWithTheConfiguredCredentials() {
        awaitSync(m_service->initialize({}, sipSettings("alice", "alice-secret", domain()), wsUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(toString(m_service->status()), QStringLiteral("registered"), 10000);
        // Compares everything from "connected" onwards, so it also proves that nothing was
        // reported after "registered".
        QCOMPARE(m_statuses.mid(m_statuses.indexOf("connected")), (QStringList{"connected", "registered"}));
        QCOMPARE(m_statuses.first(), QStringLiteral("connecting"));
        QCOMPARE(m_service->retryCount(), 0);

        awaitSync(m_service->disconnect());
        QCOMPARE(m_statuses.last(), QStringLiteral("disconnected"));
    }

    void refusedPasswordRetries() {
        awaitSync(m_service->initialize({}, sipSettings("bob", "wrong", domain()), wsUrl()));
        QTRY_VERIFY_WITH_TIMEOUT(m_service->status() == SipConnectionStatus::error, 10000);
        // The poll may see the error while the retry is still pending or after it has been
        // counted, so either sign is accepted.
        QVERIFY(m_service->pendingRetrySeconds() || m_service->retryCount() > 0);
    }

    void incomingCallAnsweredAndHungUp() {
        awaitSync(m_service->initialize({}, sipSettings("carol", "carol-secret", domain()), wsUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(toString(m_service->status()), QStringLiteral("registered"), 10000);

        // Declared before the caller, which keeps a pointer to it, so that it is destroyed later.
        sip::test::StubMediaFactory callerMedia;
        sip::UserAgent caller;
        caller.setMediaSessionFactory(&callerMedia);
        sip::UserAgentSettings s;
        s.webSocketUrl = QUrl(wsUrl());
        s.sipUri = QStringLiteral("sip:dave@") + domain();
        s.authorizationUser = QStringLiteral("dave");
        s.password = QStringLiteral("dave-secret");
        QVERIFY(caller.start(s).ok);
        // Creating the spy after start() misses nothing: registration needs a reply from the
        // proxy, which is handled only once the event loop runs in wait().
        QSignalSpy callerRegistered(&caller, &sip::UserAgent::registered);
        QVERIFY(callerRegistered.wait(10000));
        // The pointer turns null when the agent deletes the call, which is why the wait at the end
        // accepts a null pointer as well as an ended call.
        QPointer<sip::Call> outgoing = caller.call(QStringLiteral("sip:carol@") + domain());
        QVERIFY(outgoing);

        QTRY_COMPARE_WITH_TIMEOUT(m_incoming.size(), 1, 10000);
        const CallSession ringing = m_incoming.first();
        QCOMPARE(ringing.remoteNumber, QStringLiteral("dave"));
        QCOMPARE(toString(ringing.direction), QStringLiteral("inbound"));

        m_service->answer(ringing.id);
        QTRY_VERIFY_WITH_TIMEOUT(m_service->currentSession() && m_service->currentSession()->status == CallStatus::active,
                                 10000);
        QVERIFY(m_service->isSipConfirmed(ringing.id));

        // The call is established, so it ends with a BYE and the 486 plays no part; a status code
        // matters only when a call is refused before it is answered.
        QCOMPARE(m_service->hangupCurrentCall(486), std::optional<SipHangupSignal>(SipHangupSignal::bye));
        QTRY_VERIFY_WITH_TIMEOUT(!m_changes.isEmpty() && m_changes.last().status == CallStatus::ended, 10000);
        QVERIFY(!m_service->currentCallId());
        QTRY_VERIFY_WITH_TIMEOUT(!outgoing || outgoing->isEnded(), 10000);
        caller.stop();
    }

    // The rows cover all four combinations of direction and answer. "signal" is what hanging up
    // sends from here, "peerEnd" how frank sees the end: a call that was answered ends, one that
    // was not fails, and in each row the remote side caused it.
    void callLifecycle_data() {
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("peerEnd");
        QTest::newRow("placed, answered, held, DTMF, hung up") << true << true << "bye" << "ended/remote";
        QTest::newRow("answered, held, DTMF, hung up") << false << true << "bye" << "ended/remote";
        QTest::newRow("rejected") << false << false << "reject" << "failed/remote";
        QTest::newRow("cancelled") << true << false << "cancel" << "failed/remote";
    }

    void callLifecycle() {
        // Every way a call ends here leaves nothing behind: the engine's
        // tables are empty and the agent's call and media objects are gone.
        QFETCH(bool, outgoing);
        QFETCH(bool, answered);
        awaitSync(m_service->initialize({}, sipSettings("erin", "erin-secret", domain()), wsUrl()));
        QTRY_COMPARE_WITH_TIMEOUT(toString(m_service->status()), QStringLiteral("registered"), 10000);
        sip::test::TestAgent frank(QStringLiteral("frank"));
        // Frank picks up by himself only in the row where we call and expect an answer. In the
        // cancelled row he must keep ringing; in the other two he is the caller.
        frank.incoming = outgoing && answered ? sip::test::TestAgent::Incoming::Answer : sip::test::TestAgent::Incoming::Ring;
        QVERIFY(frank.start(wsUrl(), domain(), QStringLiteral("frank-secret")).ok);
        QTRY_COMPARE_WITH_TIMEOUT(frank.registeredCount, 1, 10000);

        QPointer<sip::Call> peerCall;
        if (outgoing) {
            m_service->makeCall(QStringLiteral("frank"));
            QTRY_VERIFY_WITH_TIMEOUT(!frank.incomingCalls.isEmpty() && frank.incomingCalls.last(), 10000);
            peerCall = frank.incomingCalls.last();
        } else {
            peerCall = frank.agent.call(QStringLiteral("sip:erin@") + domain());
            QVERIFY(peerCall);
            QTRY_COMPARE_WITH_TIMEOUT(m_incoming.size(), 1, 10000);
            if (answered)
                m_service->answer(m_incoming.first().id);
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_service->currentSession(), 10000);
        const QString id = m_service->currentSession()->id;
        // These are taken before hanging up so that their turning null at the end proves the
        // objects were deleted.
        QPointer<SipAgentCall> call = m_service->currentCall();
        QVERIFY(call);
        QPointer<sip::MediaSession> media = call->peerConnection();

        if (answered) {
            // Answered here, the dialog is confirmed only when the caller's ACK
            // arrives; a re-INVITE (the hold) may not start before that.
            QTRY_VERIFY_WITH_TIMEOUT(m_service->currentSession()->status == CallStatus::active && peerCall
                                         && peerCall->isEstablished() && call
                                         && call->sessionState() == sip::SessionState::confirmed,
                                     10000);
            // The hold is checked from both ends: our session must read "held" and the peer must
            // see itself put on hold before the call is resumed.
            QVERIFY(call->hold().ok);
            QTRY_COMPARE_WITH_TIMEOUT(toString(m_service->currentSession()->status), QStringLiteral("held"), 10000);
            QVERIFY(peerCall->isRemoteHold());
            QVERIFY(call->unhold().ok);
            QTRY_COMPARE_WITH_TIMEOUT(toString(m_service->currentSession()->status), QStringLiteral("active"), 10000);
            // Read again because the first look may have come before the call was answered. It
            // must be the newest session of the factory, since the digits are checked there.
            media = call->peerConnection();
            QVERIFY(media && media == m_media.last());
            QVERIFY(call->sendDtmf(QStringLiteral("1#")).ok);
            QCOMPARE(m_media.last()->dtmfSent, QStringLiteral("1#"));
        } else if (outgoing) {
            // SIP allows a CANCEL only after a provisional response to the INVITE, so hanging up
            // has to wait for one.
            QTRY_VERIFY_WITH_TIMEOUT(call && call->sessionState() == sip::SessionState::provisionalResponseReceived, 10000);
        }

        // The 603 is passed in each row but used only when the call is rejected; there the peer
        // must receive exactly this code.
        const auto sent = m_service->hangupCurrentCall(603);
        QVERIFY(sent);
        QTEST(toString(*sent), "signal");
        // No wait here: the session, the tables and the current call are cleared within
        // hangupCurrentCall(). The peer and the deletion of the objects need the event loop and
        // are polled below.
        QVERIFY(!m_changes.isEmpty() && m_changes.last().id == id && m_changes.last().status == CallStatus::ended);
        QVERIFY(m_service->trackedCallIds().isEmpty());
        QVERIFY(!m_service->currentCallId() && !m_service->isSipConfirmed(id));
        QTRY_VERIFY_WITH_TIMEOUT(!peerCall, 10000);
        QVERIFY(frank.lastOfType(sip::CallEventType::ended) || frank.lastOfType(sip::CallEventType::failed));
        const auto peerEnd = frank.events.last();
        QTEST(peerEnd.text(), "peerEnd");
        if (!answered && !outgoing)
            QCOMPARE(peerEnd.statusCode, 603);
        QTRY_VERIFY_WITH_TIMEOUT(!call && !media, 10000);
    }

    void callHungUpWhileDisconnectedEndsAtThePeer_data() {
        QTest::addColumn<bool>("signOutFirst");
        QTest::newRow("started again") << false;
        QTest::newRow("signed out and in again") << true;
    }

    void callHungUpWhileDisconnectedEndsAtThePeer() {
        // Our connection runs through a relay that can cut it and refuse new ones.
        QFETCH(bool, signOutFirst);
        // Only our service goes through the relay. Frank connects straight to the proxy, so
        // cutting the relay leaves his side of the call standing.
        sip::test::TcpRelay relay(quint16(m_endpoint.value("KAMAILIO_WS_PORT").toUInt()));
        const QString relayUrl = QStringLiteral("ws://127.0.0.1:%1").arg(relay.port());
        const SipSettings erin = sipSettings("erin", "erin-secret", domain());
        awaitSync(m_service->initialize({}, erin, relayUrl));
        QTRY_COMPARE_WITH_TIMEOUT(toString(m_service->status()), QStringLiteral("registered"), 10000);

        // Users of their own: the other tests on this proxy use the rest.
        sip::test::TestAgent frank(QStringLiteral("frank"));
        frank.incoming = sip::test::TestAgent::Incoming::Answer;
        QVERIFY(frank.start(wsUrl(), domain(), QStringLiteral("frank-secret")).ok);
        QTRY_COMPARE_WITH_TIMEOUT(frank.registeredCount, 1, 10000);
        m_service->makeCall(QStringLiteral("frank"));
        QTRY_VERIFY_WITH_TIMEOUT(m_service->currentSession() && m_service->currentSession()->status == CallStatus::active,
                                 10000);
        // Frank's side must be established too, because a later check relies on his call surviving
        // our loss of connection.
        QTRY_VERIFY_WITH_TIMEOUT(!frank.incomingCalls.isEmpty() && frank.incomingCalls.last()
                                     && frank.incomingCalls.last()->isEstablished(), 10000);
        QPointer<sip::Call> frankCall = frank.incomingCalls.last();
        QPointer<sip::test::StubMediaSession> media = m_media.last();

        // The network goes: every retry fails until the table runs out.
        relay.setRefusing(true);
        relay.cutAll();
        // With 50 ms for a table second, the 20 second limit leaves room for 400 table seconds of
        // retries.
        QTRY_COMPARE_WITH_TIMEOUT(m_service->errorMessage().value_or(QString()), QStringLiteral("Max retries exceeded"),
                                  20000);
        // Losing the connection for good does not end the call; only the user's hang-up does.
        QVERIFY(m_service->currentSession());

        // Hanging up ends the call on screen and its media at once.
        QCOMPARE(m_service->hangupCurrentCall(486), std::optional<SipHangupSignal>(SipHangupSignal::bye));
        QVERIFY(!m_changes.isEmpty() && m_changes.last().status == CallStatus::ended);
        QVERIFY(!m_service->currentCallId());
        QVERIFY(!media || media->state() == sip::MediaSession::State::closed);
        QVERIFY(frankCall && frankCall->isEstablished());

        // The network is back; the user starts the engine again: the BYE goes out.
        relay.setRefusing(false);
        // Signing out in between must not lose the BYE that is still owed to the peer, so both
        // rows expect the same ending.
        if (signOutFirst)
            awaitSync(m_service->disconnect());
        awaitSync(m_service->initialize({}, erin, relayUrl));
        QTRY_COMPARE_WITH_TIMEOUT(toString(m_service->status()), QStringLiteral("registered"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!frankCall, 10000);
        QVERIFY(frank.lastOfType(sip::CallEventType::ended));
        // The end must come from the remote side as frank sees it, which shows that our late BYE
        // ended the call and not frank's own agent.
        QCOMPARE(sip::toString(frank.lastOfType(sip::CallEventType::ended)->originator),
                 sip::toString(sip::Originator::remote));
    }
};

QTEST_GUILESS_MAIN(TestSipKamailio)
#include "tst_telephony_sip_kamailio.moc"
