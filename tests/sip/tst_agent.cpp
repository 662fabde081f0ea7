// Two or three user agents on loopback, through the test Kamailio, driving
// registration, calls, hold, INFO and REFER; and a proxy restart.

#include "SipTestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QNetworkDatagram>
#include <QRegularExpression>

using namespace corvane::sip;
using namespace corvane::sip::test;

namespace {
// Upper bound for one wait, in milliseconds. The QTRY macros and qWaitFor return as soon as their
// condition holds, so a passing run rarely spends this long; only a failing condition uses it up.
constexpr int kWaitMs = 10000;

// Turns directions into their SDP words, so that a whole list can be compared in one QCOMPARE and
// a mismatch prints as readable text. The order is kept, and an empty input gives an empty list.
QStringList texts(const QList<MediaDirection> &directions)
{
    QStringList out;
    for (MediaDirection d : directions)
        out << toString(d);
    return out;
}
} // namespace

// Qt Test runs each private slot as a test, in declaration order, after initTestCase has filled
// the members below. A slot ending in _data supplies the rows for the test of the same name, which
// then runs once per row. The helpers stand under plain private so that they are not run as tests.
// Tests share nothing but the proxy address: each one builds its own agents and waits for their
// registration before it places a call.
class TstSipAgent : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void registration_data();
    void registration();
    void callConfirmed_data();
    void callConfirmed();
    void unansweredCallEnds_data();
    void unansweredCallEnds();
    void ringsPastTheTransactionTimeout();
    void holdAndUnhold();
    void infoMuteAndDtmf();
    void blindTransfer_data();
    void blindTransfer();
    void reconnectsAfterProxyRestart();
    void callSurvivesASocketCut();
    void callEndedWhileTheSocketIsDown_data();
    void callEndedWhileTheSocketIsDown();
    void callCanceledWhileTheSocketIsDown();
    void unansweredReinviteEndsTheCallWithABye();
    void proxyTracesMessagesWhenAsked();

private:
    std::unique_ptr<TestAgent> startAgent(const QString &user, const QString &password = QString());
    /// alice calls bob (auto-answer) and both reach confirmed.
    QPointer<Call> establish(TestAgent &caller, TestAgent &callee, const QString &calleeUser);
    void shutdown(TestAgent &agent);

    /// alice reaches the proxy through a relay that can cut or starve her
    /// socket, and owns her reconnection as the application does; bob is
    /// connected directly.
    struct RelayedAgents {
        explicit RelayedAgents(quint16 proxyPort) : relay(proxyPort) { alice.autoReconnect = false; }
        TcpRelay relay;
        TestAgent alice{QStringLiteral("alice")};
        // A pointer, unlike alice, because startAgent creates and starts him in one go; it stays
        // null until startRelayed has run.
        std::unique_ptr<TestAgent> bob;
    };
    /// Starts both and waits until both are registered.
    bool startRelayed(RelayedAgents &agents);

    // Proxy address as read by initTestCase. The relay tests use only the port and the domain,
    // since alice connects to the relay's port instead of this URL.
    QString m_url;
    QString m_domain;
    quint16 m_wsPort = 0;
};

// Reads where the shared proxy listens. A failed check here makes Qt Test skip the test functions,
// so without the fixture there is one clear message instead of a series of time-outs.
void TstSipAgent::initTestCase()
{
    const auto endpoint = kamailioEndpoint();
    m_url = endpoint.value(QStringLiteral("KAMAILIO_WS_URL"));
    m_domain = endpoint.value(QStringLiteral("KAMAILIO_DOMAIN"));
    QVERIFY2(!m_url.isEmpty(), "the Kamailio fixture did not start (CORVANE_SIP_KAMAILIO_DIR/endpoint.env missing)");
    // toUInt gives 0 for a missing or non-numeric entry, which the next check turns into a
    // failure.
    m_wsPort = quint16(endpoint.value(QStringLiteral("KAMAILIO_WS_PORT")).toUInt());
    QVERIFY(m_wsPort);
}

// Returns false when alice cannot start or when the two are not both registered within kWaitMs. A
// start failure of bob is only logged by startAgent and shows up here as that time-out, so callers
// have to check the result.
bool TstSipAgent::startRelayed(RelayedAgents &agents)
{
    // alice gets the relay's port but the real domain, so her SIP addresses are the same as on a
    // direct connection and bob can be called as usual.
    const auto started = agents.alice.start(QStringLiteral("ws://127.0.0.1:%1").arg(agents.relay.port()), m_domain,
                                            QStringLiteral("alice-secret"));
    if (!started.ok) {
        qWarning() << started.error;
        return false;
    }
    agents.bob = startAgent(QStringLiteral("bob"));
    return QTest::qWaitFor([&] { return agents.alice.agent.isRegistered() && agents.bob->agent.isRegistered(); },
                           kWaitMs);
}

// Returns the agent even if start failed, with the error logged; the caller notices when its wait
// for registration runs out.
std::unique_ptr<TestAgent> TstSipAgent::startAgent(const QString &user, const QString &password)
{
    auto agent = std::make_unique<TestAgent>(user);
    // Only a null password selects the default, so "bob" alone gives "bob-secret". An empty but
    // non-null string is passed on as it is, which lets a test try an empty password.
    const auto started = agent->start(m_url, m_domain, password.isNull() ? user + QStringLiteral("-secret") : password);
    if (!started.ok)
        qWarning() << started.error;
    return agent;
}

// Sets the callee to auto-answer, places the call and waits for the caller's side, then the
// callee's. Neither wait is checked: the returned pointer may be null or refer to a call that is
// not confirmed, so tests verify it before they go on. The callee's side is looked up as its
// latest incoming call.
QPointer<Call> TstSipAgent::establish(TestAgent &caller, TestAgent &callee, const QString &calleeUser)
{
    callee.incoming = TestAgent::Incoming::Answer;
    QString error;
    // The error text is filled in for the case that no call is created at all, which is reported
    // at once without waiting. A call that starts and then fails ends the wait below by becoming
    // null, or lets it time out.
    QPointer<Call> call = caller.agent.call(QStringLiteral("sip:%1@%2").arg(calleeUser, m_domain), {}, &error);
    if (!call) {
        qWarning() << error;
        return nullptr;
    }
    (void)QTest::qWaitFor([&] { return !call || call->state() == SessionState::confirmed; }, kWaitMs);
    (void)QTest::qWaitFor([&] {
        return !callee.incomingCalls.isEmpty() && callee.incomingCalls.last()
            && callee.incomingCalls.last()->state() == SessionState::confirmed;
    }, kWaitMs);
    return call;
}

// Stops an agent and waits until its unregistration has been reported, so that the next test does
// not meet a leftover registration for the same user. An agent that is not registered is stopped
// without a wait, because no such report is due.
void TstSipAgent::shutdown(TestAgent &agent)
{
    // Both values have to be taken before stop(), which changes them. Comparing with the earlier
    // count also works for an agent that has already been unregistered once, as after a lost
    // connection.
    const bool wasRegistered = agent.agent.isRegistered();
    const int before = agent.unregisteredCount;
    agent.agent.stop();
    // On a time-out this macro records the failure but returns only from this helper; the calling
    // test carries on with its next statement.
    if (wasRegistered)
        QTRY_VERIFY_WITH_TIMEOUT(agent.unregisteredCount > before, kWaitMs);
}

// ---- registration --------------------------------------------------------------

void TstSipAgent::registration_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("registers");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<int>("statusCode");

    // The cause and status code of this row are placeholders: the test returns before it reads
    // them when registration succeeds.
    QTest::newRow("right password") << "alice" << "alice-secret" << true << "" << -1;
    QTest::newRow("wrong password") << "alice" << "not-her-password" << false << "Authentication Error" << 401;
    // This user is turned away with 403 and not with a 401, so the row shows that the two refusals
    // are told apart in both cause and code.
    QTest::newRow("unknown user") << "mallory" << "whatever" << false << "Rejected" << 403;
}

// Each row ends in exactly one of two ways, so the test waits for either outcome and only then
// checks which one it was. Waiting for the expected outcome alone would turn a wrong result into a
// slow time-out.
void TstSipAgent::registration()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, registers);
    auto a = startAgent(user, password);
    // A failure code of zero or more marks that a failure has arrived, which relies on the field
    // being negative until then.
    QTRY_VERIFY_WITH_TIMEOUT(a->registeredCount > 0 || a->failureCode >= 0, kWaitMs);
    QCOMPARE(a->agent.isRegistered(), registers);
    // Only the first two entries are compared, since they are common to all rows: a refused
    // registration still happens over a socket that connected properly. What follows depends on
    // the row.
    QCOMPARE(a->transportLog.mid(0, 2), (QStringList{QStringLiteral("connecting"), QStringLiteral("connected")}));
    if (registers) {
        shutdown(*a);
        QCOMPARE(a->unregisteredCount, 1);
        return;
    }
    QTEST(a->failureCause, "cause");
    QTEST(a->failureCode, "statusCode");
    QCOMPARE(a->registeredCount, 0);
}

// ---- calls -----------------------------------------------------------------------

void TstSipAgent::callConfirmed_data()
{
    QTest::addColumn<QString>("callerUser");
    QTest::addColumn<QString>("calleeUser");
    QTest::addColumn<bool>("calleeHangsUp");

    QTest::newRow("alice calls bob, bob hangs up") << "alice" << "bob" << true;
    // The flag is about the callee, and here the callee is alice. With false the caller hangs up,
    // which is bob, so between them the two rows cover a hangup from each end of the call.
    QTest::newRow("bob calls alice, bob hangs up") << "bob" << "alice" << false;
}

// Follows one call from registration to release and compares both sides at each stage: identities,
// the order of events, the offer and answer, the end of the call and the release of calls and
// media.
void TstSipAgent::callConfirmed()
{
    QFETCH(QString, callerUser);
    QFETCH(QString, calleeUser);
    QFETCH(bool, calleeHangsUp);
    auto caller = startAgent(callerUser);
    auto callee = startAgent(calleeUser);
    QTRY_VERIFY_WITH_TIMEOUT(caller->agent.isRegistered() && callee->agent.isRegistered(), kWaitMs);

    QPointer<Call> out = establish(*caller, *callee, calleeUser);
    QVERIFY(out);
    QCOMPARE(toString(out->state()), toString(SessionState::confirmed));
    QCOMPARE(toString(out->direction()), toString(CallDirection::outbound));
    QCOMPARE(out->remoteIdentity(), calleeUser);
    QCOMPARE(callee->incomingCalls.size(), 1);
    QPointer<Call> in = callee->incomingCalls.first();
    QVERIFY(in);
    QCOMPARE(toString(in->direction()), toString(CallDirection::inbound));
    QCOMPARE(in->remoteIdentity(), callerUser);
    // The display name is expected to be the user name with a capital first letter, so a call from
    // "alice" shows "Alice".
    QCOMPARE(in->remoteDisplayName(), callerUser.at(0).toUpper() + callerUser.mid(1));
    QCOMPARE(toString(in->state()), toString(SessionState::confirmed));

    // The exact list fixes the order of events as well as their presence. An additional or
    // repeated event fails the test just as a missing one does.
    QCOMPARE(caller->eventsOf(out),
             (QStringList{"call initiation/local", "connecting/local", "progress/remote", "accepted/remote",
                          "confirmed/local"}));
    QCOMPARE(callee->eventsOf(in),
             (QStringList{"call initiation/remote", "progress/local", "accepted/local", "confirmed/remote"}));
    // The stream event is asked for separately, with the second argument set, and may still be on
    // its way, hence the wait; it is not part of the exact order compared above.
    QTRY_VERIFY_WITH_TIMEOUT(caller->eventsOf(out, true).contains(QStringLiteral("stream/remote")), kWaitMs);

    // Offer and answer went through the media sessions, with the agent's media options.
    QPointer<StubMediaSession> callerMedia = caller->factory.last();
    QPointer<StubMediaSession> calleeMedia = callee->factory.last();
    QVERIFY(callerMedia && calleeMedia);
    QCOMPARE(texts(callerMedia->offeredDirections), QStringList{QStringLiteral("sendrecv")});
    QCOMPARE(calleeMedia->remoteDescriptions.size(), 1);
    QVERIFY(calleeMedia->remoteDescriptions.first().contains(QStringLiteral("m=audio")));
    QTRY_COMPARE_WITH_TIMEOUT(callerMedia->remoteDescriptions.size(), 1, kWaitMs);
    // These two values are not set in this test but come from the support code's agent setup, so a
    // change there has to be repeated here.
    QCOMPARE(caller->factory.lastOptions.iceGatheringTimeoutMs, 500);
    QCOMPARE(caller->factory.lastOptions.iceServers.size(), 1);

    // The ids are taken while the calls exist. Once the agents drop the ended calls, out and in
    // are null and the events can only be looked up by id.
    const QString outId = caller->idOf(out);
    const QString inId = callee->idOf(in);
    // From here on the test speaks of the side that hangs up and the other one. In the second row
    // calleeHangsUp is false, so hanger is bob's agent as caller and hangerCall is out.
    TestAgent &hanger = calleeHangsUp ? *callee : *caller;
    TestAgent &other = calleeHangsUp ? *caller : *callee;
    QPointer<Call> hangerCall = calleeHangsUp ? in : out;
    QVERIFY(hangerCall->hangup().ok);
    // Only the far side needs a wait, since its ended event depends on a BYE travelling through
    // the proxy. The local event comes first and is read right after.
    QTRY_VERIFY_WITH_TIMEOUT(other.lastOfType(CallEventType::ended).has_value(), kWaitMs);
    const auto localEnd = hanger.lastOfType(CallEventType::ended);
    const auto remoteEnd = other.lastOfType(CallEventType::ended);
    QCOMPARE(toString(localEnd->originator), toString(Originator::local));
    QCOMPARE(toString(remoteEnd->originator), toString(Originator::remote));
    QCOMPARE(remoteEnd->cause, QStringLiteral("Terminated"));
    // The count catches an end that is reported twice on the caller's side; the callee's check
    // below makes sure that nothing follows its ended event.
    QCOMPARE(caller->eventsOf(outId).count(QStringLiteral("ended/") + (calleeHangsUp ? "remote" : "local")), 1);
    QCOMPARE(callee->eventsOf(inId).last(), QStringLiteral("ended/") + (calleeHangsUp ? "local" : "remote"));
    QTRY_VERIFY_WITH_TIMEOUT(!out && !in, kWaitMs);  // the agent drops ended calls
    QVERIFY(!callerMedia && !calleeMedia);  // media released with the calls

    shutdown(*caller);
    shutdown(*callee);
}

void TstSipAgent::unansweredCallEnds_data()
{
    QTest::addColumn<bool>("callerCancels");
    QTest::addColumn<int>("rejectCode");
    QTest::addColumn<QString>("callerCause");
    QTest::addColumn<int>("callerStatus");
    QTest::addColumn<QString>("callerPhrase");
    QTest::addColumn<QString>("calleeEnd");
    QTest::addColumn<QString>("calleeCause");

    // The calleeEnd column names the event and who caused it. A CANCEL comes from the caller, so
    // bob sees failed/remote, while in the two reject rows he ends the call himself and sees
    // failed/local.
    QTest::newRow("ringing then CANCEL") << true << 0 << "Canceled" << 0 << "" << "failed/remote" << "Canceled";
    QTest::newRow("reject 603") << false << 603 << "Rejected" << 603 << "Decline" << "failed/local" << "Rejected";
    // The two sides name the same refusal differently: alice derives "Busy" from the 486, whereas
    // bob keeps the "Rejected" that he passed to hangup. With 603 both read "Rejected".
    QTest::newRow("reject 486") << false << 486 << "Busy" << 486 << "Busy Here" << "failed/local" << "Rejected";
}

// The callee is not told to answer here, so the call stays ringing until one side ends it. Both
// variants share the ringing phase and the final comparison; only the step in between differs.
void TstSipAgent::unansweredCallEnds()
{
    QFETCH(bool, callerCancels);
    QFETCH(int, rejectCode);
    auto caller = startAgent(QStringLiteral("alice"));
    auto callee = startAgent(QStringLiteral("bob"));
    QTRY_VERIFY_WITH_TIMEOUT(caller->agent.isRegistered() && callee->agent.isRegistered(), kWaitMs);

    QPointer<Call> out = caller->agent.call(QStringLiteral("sip:bob@") + m_domain);
    QVERIFY(out);
    // Kept because out becomes null once the agent drops the failed call, and the last checks
    // still need its events.
    const QString outId = out->id();
    QTRY_VERIFY_WITH_TIMEOUT(out->state() == SessionState::provisionalResponseReceived, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(callee->incomingCalls.size(), 1, kWaitMs);
    QPointer<Call> in = callee->incomingCalls.first();
    QCOMPARE(toString(in->state()), toString(SessionState::waitingForAnswer));
    // SIP allows a CANCEL only after a provisional response to the INVITE, so the transaction has
    // to be in this state before the cancelling row continues.
    QVERIFY(out->inviteTransactionState() == TransactionState::proceeding);
    QTRY_VERIFY_WITH_TIMEOUT(caller->eventsOf(out).contains(QStringLiteral("progress/remote")), kWaitMs);
    const auto progress = caller->lastOfType(CallEventType::progress);
    QCOMPARE(progress->statusCode, 180);
    const QString inId = in->id();

    if (callerCancels) {
        // Giving up takes effect locally at once, so the failed event is compared on the next line
        // without a wait.
        QVERIFY(out->hangup({QStringLiteral("Canceled"), 0, {}, {}}).ok);
        QCOMPARE(caller->eventsOf(outId).last(), QStringLiteral("failed/local"));
    } else {
        // The phrase is looked up from the code and sent along: 603 has to arrive at alice as
        // "Decline" and 486 as "Busy Here", as the data rows expect.
        QVERIFY(in->hangup({QStringLiteral("Rejected"), rejectCode, UserAgent::reasonPhrase(rejectCode), {}}).ok);
        QTRY_VERIFY_WITH_TIMEOUT(caller->lastOfType(CallEventType::failed).has_value(), kWaitMs);
        QCOMPARE(caller->eventsOf(outId).last(), QStringLiteral("failed/remote"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(callee->lastOfType(CallEventType::failed).has_value(), kWaitMs);
    const auto callerFailed = caller->lastOfType(CallEventType::failed);
    QTEST(callerFailed->cause, "callerCause");
    QTEST(callerFailed->statusCode, "callerStatus");
    QTEST(callerFailed->reasonPhrase, "callerPhrase");
    QTEST(callee->eventsOf(inId).last(), "calleeEnd");
    QTEST(callee->lastOfType(CallEventType::failed)->cause, "calleeCause");
    if (callerCancels)
        QCOMPARE(callee->lastOfType(CallEventType::failed)->statusCode, 487);
    // Nothing follows the failure on either side.
    QTRY_VERIFY_WITH_TIMEOUT(!out && !in, kWaitMs);
    // The two counts have to add up to one. In the cancelling row that is one failed/local and no
    // failed/remote: the 487 that closes the INVITE afterwards must not be reported as a second
    // failure.
    QCOMPARE(caller->eventsOf(outId).count(QStringLiteral("failed/local")) + caller->eventsOf(outId).count(QStringLiteral("failed/remote")), 1);

    shutdown(*caller);
    shutdown(*callee);
}

void TstSipAgent::ringsPastTheTransactionTimeout()
{
    // Real time, through the proxy: two calls ring 40 s, past the 32 s
    // transaction time-out. One is answered then, the other given up.
    auto alice = startAgent(QStringLiteral("alice"));
    auto carol = startAgent(QStringLiteral("carol"));
    auto bob = startAgent(QStringLiteral("bob"));
    QTRY_VERIFY_WITH_TIMEOUT(alice->agent.isRegistered() && carol->agent.isRegistered() && bob->agent.isRegistered(),
                             kWaitMs);
    QPointer<Call> answered = alice->agent.call(QStringLiteral("sip:bob@") + m_domain);
    QPointer<Call> givenUp = carol->agent.call(QStringLiteral("sip:bob@") + m_domain);
    QVERIFY(answered && givenUp);
    QTRY_COMPARE_WITH_TIMEOUT(bob->incomingCalls.size(), 2, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(answered->state() == SessionState::provisionalResponseReceived
                                 && givenUp->state() == SessionState::provisionalResponseReceived,
                             kWaitMs);

    // A call that ends is dropped by its agent, so a null pointer counts as ended on the callers'
    // side. For bob, who holds both incoming calls, a failed or ended event of either one counts.
    auto anyEnded = [&] {
        return !answered || !givenUp || bob->lastOfType(CallEventType::failed) || bob->lastOfType(CallEventType::ended);
    };
    // The wait is meant to run out: it passes only if the condition stays false for the full 40 s.
    // This makes the test take at least that long, and a shorter wait of less than 32 s would
    // prove nothing.
    QVERIFY2(!QTest::qWaitFor(anyEnded, 40000), "a call ended while it rang");

    QPointer<Call> fromAlice;
    QPointer<Call> fromCarol;
    // The two INVITEs travel on separate connections and may reach bob in either order, so his
    // calls are told apart by the caller's name. The conditional picks the variable to assign to:
    // a call from alice goes to fromAlice, anything else to fromCarol.
    for (const auto &c : bob->incomingCalls)
        (c && c->remoteIdentity() == u"alice" ? fromAlice : fromCarol) = c;
    QVERIFY(fromAlice && fromCarol);
    QVERIFY(fromAlice->answer().ok);
    QVERIFY(givenUp->hangup().ok);
    QTRY_VERIFY_WITH_TIMEOUT(answered && answered->isEstablished() && fromAlice && fromAlice->isEstablished(), kWaitMs);
    // The CANCEL reached bob: his phone stops ringing.
    QTRY_VERIFY_WITH_TIMEOUT(!fromCarol, kWaitMs);
    // bob's latest failure has to be carol's call: the wait above showed that none had failed
    // before, and alice's call was answered.
    const auto canceled = bob->lastOfType(CallEventType::failed);
    QVERIFY(canceled);
    QCOMPARE(canceled->cause, QStringLiteral("Canceled"));
    QCOMPARE(canceled->statusCode, 487);

    QVERIFY(answered->hangup().ok);
    QTRY_VERIFY_WITH_TIMEOUT(!fromAlice, kWaitMs);
    shutdown(*alice);
    shutdown(*carol);
    shutdown(*bob);
}

// ---- in-call operations -------------------------------------------------------------

void TstSipAgent::holdAndUnhold()
{
    auto alice = startAgent(QStringLiteral("alice"));
    auto bob = startAgent(QStringLiteral("bob"));
    QTRY_VERIFY_WITH_TIMEOUT(alice->agent.isRegistered() && bob->agent.isRegistered(), kWaitMs);
    QPointer<Call> out = establish(*alice, *bob, QStringLiteral("bob"));
    QVERIFY(out && out->isEstablished());
    QPointer<Call> in = bob->incomingCalls.first();
    QPointer<StubMediaSession> bobMedia = bob->factory.last();
    QPointer<StubMediaSession> aliceMedia = alice->factory.last();

    // hold() returning ok only means that the re-INVITE was started. Both hold events are awaited
    // before the flags and directions are read.
    QVERIFY(out->hold().ok);
    QTRY_VERIFY_WITH_TIMEOUT(alice->eventsOf(out).contains(QStringLiteral("hold/local")), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(bob->eventsOf(in).contains(QStringLiteral("hold/remote")), kWaitMs);
    // Comparing the whole list shows that a single re-INVITE arrived. alice offers sendonly and
    // bob answers with its mirror image, recvonly.
    QCOMPARE(texts(bob->reinvites), QStringList{QStringLiteral("sendonly")});
    QCOMPARE(toString(bobMedia->answerDirections.last()), toString(MediaDirection::recvOnly));
    QCOMPARE(toString(aliceMedia->offeredDirections.last()), toString(MediaDirection::sendOnly));
    QVERIFY(out->isLocalHold());
    QVERIFY(in->isRemoteHold());

    QVERIFY(out->unhold().ok);
    QTRY_VERIFY_WITH_TIMEOUT(bob->eventsOf(in).contains(QStringLiteral("unhold/remote")), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(alice->eventsOf(out).contains(QStringLiteral("unhold/local")), kWaitMs);
    // Only the last entry is compared now, since the list still holds the sendonly re-INVITE from
    // before.
    QCOMPARE(toString(bob->reinvites.last()), toString(MediaDirection::sendRecv));
    QCOMPARE(toString(bobMedia->answerDirections.last()), toString(MediaDirection::sendRecv));
    QVERIFY(!out->isLocalHold());
    QVERIFY(!in->isRemoteHold());
    // The dialog survived both re-INVITEs.
    QCOMPARE(toString(out->state()), toString(SessionState::confirmed));
    QCOMPARE(toString(in->state()), toString(SessionState::confirmed));

    out->hangup();
    QTRY_VERIFY_WITH_TIMEOUT(!in, kWaitMs);
    shutdown(*alice);
    shutdown(*bob);
}

// Exercises what can be sent or changed within a confirmed call, first while it lasts and then at
// the moment it ends.
void TstSipAgent::infoMuteAndDtmf()
{
    auto alice = startAgent(QStringLiteral("alice"));
    auto bob = startAgent(QStringLiteral("bob"));
    QTRY_VERIFY_WITH_TIMEOUT(alice->agent.isRegistered() && bob->agent.isRegistered(), kWaitMs);
    QPointer<Call> out = establish(*alice, *bob, QStringLiteral("bob"));
    QVERIFY(out && out->isEstablished());
    QPointer<Call> in = bob->incomingCalls.first();

    RequestOptions info;
    info.extraHeaders = {QStringLiteral("Content-Type: application/dtmf-relay"), QStringLiteral("X-Corvane-Test: 42")};
    // SIP bodies are plain bytes, so the line ends are written out as CRLF and the body has to
    // reach bob unchanged.
    info.body = "Signal=5\r\nDuration=100\r\n";
    QVERIFY(out->sendRequest(QStringLiteral("INFO"), info).ok);
    QTRY_COMPARE_WITH_TIMEOUT(bob->infos.size(), 1, kWaitMs);
    QCOMPARE(bob->infos.first().contentType, QStringLiteral("application/dtmf-relay"));
    QCOMPARE(bob->infos.first().body, info.body);
    // bob records all headers of the INFO, among them the ones the stack adds, so the test looks
    // for its own header instead of comparing the list.
    bool sawHeader = false;
    for (const auto &h : bob->infos.first().headers)
        sawHeader |= h.name == u"X-Corvane-Test" && h.value == u"42";
    QVERIFY(sawHeader);

    // Header injection is refused, not sent.
    RequestOptions bad;
    // The value holds a line break, which would begin a new line in the message if it were written
    // out. The call has to return an error for it.
    bad.extraHeaders = {QStringLiteral("X-Evil: a\r\nBYE sip:x SIP/2.0")};
    QVERIFY(!out->sendRequest(QStringLiteral("INFO"), bad).ok);

    // RFC 2833 DTMF goes to the media session; invalid tones are refused.
    QVERIFY(out->sendDtmf(QStringLiteral("12#")).ok);
    QCOMPARE(alice->factory.last()->dtmfSent, QStringLiteral("12#"));
    QVERIFY(out->sendDtmf(QStringLiteral("1x")).error.startsWith(QStringLiteral("TypeError")));

    // Muting twice has to raise a single event. The pattern also matches "unmuted", so the
    // comparison below covers both events and would show a duplicate of either.
    out->mute();
    out->mute();
    QVERIFY(alice->factory.last()->muted);
    out->unmute();
    QCOMPARE(alice->eventsOf(out).filter(QRegularExpression(QStringLiteral("muted"))),
             (QStringList{"muted/local", "unmuted/local"}));

    // Once ended, operations report an invalid state instead of sending:
    // tried on the ended event, while the call object still exists.
    QStringList afterEnd;
    connect(out.data(), &Call::event, this, [&afterEnd](Call *call, const CallEvent &e) {
        if (e.type != CallEventType::ended)
            return;
        // Four operations are tried, and each adds one entry: "sent" if it was accepted, otherwise
        // the part of the error before its first colon, so "InvalidStateError: ..." is stored as
        // "InvalidStateError". The expected list below therefore has that word four times.
        for (const OpResult &r : {call->sendDtmf(QStringLiteral("1")), call->hold(), call->unhold(),
                                  call->sendRequest(QStringLiteral("INFO"), RequestOptions{})})
            afterEnd << (r.ok ? QStringLiteral("sent") : r.error.section(u':', 0, 0));
    });
    // Taken before the hangup, so the later comparison shows that the INFO tried on the ended
    // event did not reach bob.
    const int infosBefore = int(bob->infos.size());
    in->hangup();
    QTRY_VERIFY_WITH_TIMEOUT(!out, kWaitMs);
    QCOMPARE(afterEnd, QStringList(4, QStringLiteral("InvalidStateError")));
    QCOMPARE(int(bob->infos.size()), infosBefore);
    shutdown(*alice);
    shutdown(*bob);
}

// ---- transfer ---------------------------------------------------------------------------

void TstSipAgent::blindTransfer_data()
{
    QTest::addColumn<bool>("bobFollows");
    QTest::addColumn<bool>("targetAnswers");
    QTest::addColumn<QString>("finalEvent");
    QTest::addColumn<QString>("cause");
    QTest::newRow("target answers") << true << true << "accepted" << "";
    QTest::newRow("target refuses") << true << false << "failed" << "Busy";
    // carol is not called at all in this row, so targetAnswers has no influence on it; false only
    // keeps the test from looking for an answered call at her side.
    QTest::newRow("transferee declines") << false << false << "failed" << "Rejected";
}

// alice sends bob a REFER to carol and follows its progress through the subscription. The rows
// differ in whether bob acts on it and in how carol responds, and the test then checks who is left
// in which call.
void TstSipAgent::blindTransfer()
{
    QFETCH(bool, bobFollows);
    QFETCH(bool, targetAnswers);
    auto alice = startAgent(QStringLiteral("alice"));
    // bob is built by hand instead of through startAgent, so that followRefer is set before he
    // starts.
    auto bob = std::make_unique<TestAgent>(QStringLiteral("bob"));
    bob->followRefer = bobFollows;
    QVERIFY(bob->start(m_url, m_domain, QStringLiteral("bob-secret")).ok);
    auto carol = startAgent(QStringLiteral("carol"));
    QTRY_VERIFY_WITH_TIMEOUT(alice->agent.isRegistered() && bob->agent.isRegistered() && carol->agent.isRegistered(),
                             kWaitMs);
    QPointer<Call> out = establish(*alice, *bob, QStringLiteral("bob"));
    QVERIFY(out && out->isEstablished());
    carol->incoming = targetAnswers ? TestAgent::Incoming::Answer : TestAgent::Incoming::Reject;
    // Used only when carol is told to reject. The 486 comes back to alice through bob's progress
    // reports as the cause "Busy".
    carol->rejectCode = 486;

    QPointer<ReferSubscription> sub = out->refer(QStringLiteral("sip:carol@") + m_domain);
    QVERIFY(sub);
    QStringList progress;
    QString cause;
    // The subscription may be gone by the time the test looks at the result, so its events are
    // copied into local variables as they arrive. The cause is kept for a failure only and stays
    // empty when carol accepts.
    connect(sub, &ReferSubscription::event, this, [&](ReferEventType type, const QString &c, int) {
        progress << toString(type);
        if (type == ReferEventType::failed)
            cause = c;
    });
    // Either outcome means that nothing more will come: the subscription has finished, or it has
    // finished and been deleted already.
    QTRY_VERIFY_WITH_TIMEOUT(!sub || sub->isFinished(), kWaitMs);
    QVERIFY(!progress.isEmpty());
    // A followed transfer reports "trying" before its final result. A declined one has no progress
    // to report, so "failed" is both its first and its last event.
    QCOMPARE(progress.first(), bobFollows ? QStringLiteral("trying") : QStringLiteral("failed"));
    QTEST(progress.last(), "finalEvent");
    QTEST(cause, "cause");

    // bob saw the REFER and called carol himself, or declined it and kept the call.
    const auto refer = bob->lastOfType(CallEventType::refer);
    QVERIFY(refer);
    QCOMPARE(toString(refer->originator), toString(Originator::remote));
    QVERIFY(refer->referTo.startsWith(QStringLiteral("sip:carol@")));
    // Declining must not disturb the existing call: alice's side stays established, bob still has
    // just that one call and carol never rings.
    if (!bobFollows) {
        QVERIFY(out && out->isEstablished());
        QCOMPARE(bob->agent.calls().size(), 1);
        QVERIFY(carol->incomingCalls.isEmpty());
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(carol->incomingCalls.size(), 1, kWaitMs);
    }
    if (targetAnswers) {
        QPointer<Call> carolCall = carol->incomingCalls.first();
        QTRY_VERIFY_WITH_TIMEOUT(carolCall && carolCall->state() == SessionState::confirmed, kWaitMs);
        // carol sees bob as the caller and not alice, because he places the new call himself.
        QCOMPARE(carolCall->remoteIdentity(), QStringLiteral("bob"));
    }

    // alice and bob may both hang up the same call here, and it may be over already on one side.
    // The results are therefore ignored, and the wait below checks that bob and carol have no
    // calls left.
    if (out)
        out->hangup();
    for (Call *c : bob->agent.calls())
        c->hangup();
    QTRY_VERIFY_WITH_TIMEOUT(bob->agent.calls().isEmpty() && carol->agent.calls().isEmpty(), kWaitMs);
    shutdown(*alice);
    shutdown(*bob);
    shutdown(*carol);
}

// ---- transport ------------------------------------------------------------------------------

void TstSipAgent::reconnectsAfterProxyRestart()
{
    // A Kamailio of our own: stopping the shared one would disturb other tests.
    const QString script = qEnvironmentVariable("CORVANE_KAMAILIO_SH");
    QVERIFY(QFile::exists(script));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString users = dir.filePath(QStringLiteral("users.txt"));
    {
        QFile f(users);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("dave dave-secret\n");
    }
    // The ports are chosen once and kept in startArgs. The second start then listens where the
    // first did, which dave needs, because he retries the URL he was given.
    const QString wsPort = QString::number(freeTcpPort());
    const QString udpPort = QString::number(freeUdpPort());
    const QStringList startArgs = {QStringLiteral("start"), dir.path(), QStringLiteral("--ws-port"), wsPort,
                                   QStringLiteral("--udp-port"), udpPort, QStringLiteral("--users"), users};
    const QStringList stopArgs = {QStringLiteral("stop"), dir.path()};
    QCOMPARE(QProcess::execute(script, startArgs), 0);
    // Stops the proxy on every way out, including a failed check. Being declared after dir and
    // before dave, it runs when dave is gone and while the directory that the stop command needs
    // still exists.
    auto stopProxy = qScopeGuard([&] { QProcess::execute(script, stopArgs); });

    TestAgent dave(QStringLiteral("dave"));
    QVERIFY(dave.start(QStringLiteral("ws://127.0.0.1:") + wsPort, QStringLiteral("127.0.0.1"),
                       QStringLiteral("dave-secret"), 300).ok);
    QTRY_COMPARE_WITH_TIMEOUT(dave.registeredCount, 1, kWaitMs);
    QCOMPARE(dave.transportLog, (QStringList{"connecting", "connected", "registered"}));

    QCOMPARE(QProcess::execute(script, stopArgs), 0);
    QTRY_VERIFY_WITH_TIMEOUT(dave.transportLog.contains(QStringLiteral("disconnected")), kWaitMs);
    // The first three entries belong to the first connection, so the search starts behind them;
    // otherwise the initial "connecting" would satisfy it at once.
    QTRY_VERIFY_WITH_TIMEOUT(dave.transportLog.mid(3).contains(QStringLiteral("connecting")), kWaitMs);
    // Entries 3 and 4: losing the socket also counts as losing the registration, and both are
    // reported before the first new attempt.
    QCOMPARE(dave.transportLog.mid(3, 2), (QStringList{"disconnected", "unregistered"}));
    QVERIFY(!dave.agent.isRegistered());

    QCOMPARE(QProcess::execute(script, startArgs), 0);
    QTRY_COMPARE_WITH_TIMEOUT(dave.registeredCount, 2, kWaitMs);
    // Attempts made while the proxy was down may have added any number of entries, so the
    // successful one is checked from the end of the log.
    const QStringList tail = dave.transportLog.mid(dave.transportLog.size() - 3);
    QCOMPARE(tail, (QStringList{"connecting", "connected", "registered"}));
    shutdown(dave);
}

// An established call has to outlive its socket. The test cuts alice's connection, queues an INFO,
// reconnects, and then uses the call from bob's side to show that he can still reach her.
void TstSipAgent::callSurvivesASocketCut()
{
    // alice's socket is cut mid-call.
    RelayedAgents agents(m_wsPort);
    QVERIFY(startRelayed(agents));
    auto &[relay, alice, bob] = agents;
    QPointer<Call> out = establish(alice, *bob, QStringLiteral("bob"));
    QVERIFY(out && out->isEstablished());
    QPointer<Call> in = bob->incomingCalls.last();
    // The refresh after the reconnection arrives as a further re-INVITE, recognised by this count
    // going up.
    const auto reinvitesBefore = bob->reinvites.size();

    // The relay goes on accepting connections, so an agent that reconnected by itself would
    // succeed within the second tested below.
    relay.cutAll();
    QTRY_VERIFY_WITH_TIMEOUT(alice.transportLog.contains(QStringLiteral("disconnected")), kWaitMs);
    QVERIFY(out && out->isEstablished());
    // Not reconnected by itself: the owner decides when.
    QVERIFY(!QTest::qWaitFor([&] { return alice.agent.isConnected(); }, 1000));
    // An INFO made meanwhile waits for the socket.
    QVERIFY(out->sendRequest(QStringLiteral("INFO"), {{QStringLiteral("Content-Type: text/plain")}, "queued"}).ok);

    QVERIFY(alice.agent.reconnect());
    // One registration from the start and one from the reconnection make two.
    QTRY_COMPARE_WITH_TIMEOUT(alice.registeredCount, 2, kWaitMs);
    // The dialog is refreshed with our Contact on the new connection; nothing ended.
    QTRY_VERIFY_WITH_TIMEOUT(bob->reinvites.size() > reinvitesBefore, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(bob->infos.size(), 1, kWaitMs);
    QCOMPARE(bob->infos.first().body, QByteArray("queued"));
    QVERIFY(out && out->isEstablished() && in && in->isEstablished());
    // The refreshing re-INVITE must not be taken for a hold by either side.
    QVERIFY(!out->isLocalHold() && !in->isRemoteHold());

    // The far end hangs up: its BYE reaches alice through the new connection.
    QVERIFY(in->hangup().ok);
    QTRY_VERIFY_WITH_TIMEOUT(!out, kWaitMs);
    QVERIFY(alice.lastOfType(CallEventType::ended));
    QCOMPARE(toString(alice.lastOfType(CallEventType::ended)->originator), toString(Originator::remote));
    shutdown(alice);
    shutdown(*bob);
}

void TstSipAgent::callEndedWhileTheSocketIsDown_data()
{
    QTest::addColumn<bool>("stoppedMeanwhile");
    QTest::newRow("the agent reconnects") << false;
    // As when the application replaces the agent or signs out.
    QTest::newRow("the agent was stopped meanwhile") << true;
}

// alice hangs up while she cannot reach the proxy. Her side has to end at once, and the BYE has to
// be kept until a connection exists, even when the agent is stopped in the meantime.
void TstSipAgent::callEndedWhileTheSocketIsDown()
{
    QFETCH(bool, stoppedMeanwhile);
    RelayedAgents agents(m_wsPort);
    QVERIFY(startRelayed(agents));
    auto &[relay, alice, bob] = agents;
    QPointer<Call> out = establish(alice, *bob, QStringLiteral("bob"));
    QVERIFY(out && out->isEstablished());
    QPointer<Call> in = bob->incomingCalls.last();
    QPointer<StubMediaSession> media = alice.factory.last();
    QVERIFY(media);

    // Refusing is switched on before the cut, so that no new connection can get through between
    // the two steps.
    relay.setRefusing(true);
    relay.cutAll();
    QTRY_VERIFY_WITH_TIMEOUT(alice.transportLog.contains(QStringLiteral("disconnected")), kWaitMs);

    // Hold and transfer refuse at once instead of going out at some later time.
    const OpResult held = out->hold();
    QVERIFY(!held.ok);
    QVERIFY2(held.error.contains(QStringLiteral("not connected")), qPrintable(held.error));
    QString referError;
    QVERIFY(!out->refer(QStringLiteral("sip:carol@") + m_domain, &referError));
    QVERIFY2(referError.contains(QStringLiteral("not connected")), qPrintable(referError));
    // A refused hold must leave no trace in the call's state.
    QVERIFY(!out->isLocalHold());

    // Hanging up ends the call here at once, media included; the BYE waits.
    QVERIFY(out->hangup().ok);
    // The session may already be deleted or still exist in its closed state; both count as
    // released.
    QVERIFY(!media || media->state() == MediaSession::State::closed);
    QVERIFY(alice.lastOfType(CallEventType::ended));
    QCOMPARE(toString(alice.lastOfType(CallEventType::ended)->originator), toString(Originator::local));
    QVERIFY(alice.agent.hasPendingRequests());
    // bob has not been told yet, so for him the call goes on. This also shows that the BYE has not
    // slipped out early.
    QVERIFY(in && in->isEstablished());

    // Created before the agent is stopped, so that a signal sent early would be counted too.
    QSignalSpy done(&alice.agent, &UserAgent::pendingRequestsDone);
    if (stoppedMeanwhile) {
        // stop() with a request still waiting makes the agent try to connect again. The relay
        // turns the attempt away and counts it, which is how the test sees that it took place.
        const int refusedBefore = relay.refused;
        alice.agent.stop();
        QVERIFY(!alice.agent.isStarted());
        QVERIFY(alice.agent.hasPendingRequests());
        // It tried its socket once at once: still down.
        QTRY_VERIFY_WITH_TIMEOUT(relay.refused > refusedBefore, kWaitMs);
    }
    // The relay has to accept connections again before reconnect() is called. In the second row
    // this call goes to a stopped agent, which still connects because it has the BYE to deliver.
    relay.setRefusing(false);
    QVERIFY(alice.agent.reconnect());
    QTRY_VERIFY_WITH_TIMEOUT(!in, kWaitMs);
    QVERIFY(bob->lastOfType(CallEventType::ended));
    QCOMPARE(toString(bob->lastOfType(CallEventType::ended)->originator), toString(Originator::remote));
    QTRY_VERIFY_WITH_TIMEOUT(!alice.agent.hasPendingRequests(), kWaitMs);
    // The signal belongs to a stopped agent that has delivered its last request, so it is expected
    // once in the second row and not at all in the first.
    if (stoppedMeanwhile)
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, kWaitMs);
    else
        QCOMPARE(done.count(), 0);  // a running agent keeps its connection
    shutdown(alice);
    shutdown(*bob);
}

void TstSipAgent::callCanceledWhileTheSocketIsDown()
{
    // alice gives up on a ringing call while her socket is down: the callee
    // stops ringing as soon as her CANCEL can go out, not when the proxy's
    // INVITE timer runs out minutes later.
    RelayedAgents agents(m_wsPort);
    QVERIFY(startRelayed(agents));
    auto &[relay, alice, bob] = agents;
    // Has to be set before the call is placed, so that bob leaves it ringing.
    bob->incoming = TestAgent::Incoming::Ring;
    QPointer<Call> out = alice.agent.call(QStringLiteral("sip:bob@") + m_domain);
    QVERIFY(out);
    // The cut has to come after the provisional response: from then on giving up means sending a
    // CANCEL, which is the request this test wants to see delayed.
    QTRY_VERIFY_WITH_TIMEOUT(out && out->state() == SessionState::provisionalResponseReceived
                                 && out->inviteTransactionState() == TransactionState::proceeding, kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(bob->incomingCalls.size(), 1, kWaitMs);
    QPointer<Call> in = bob->incomingCalls.last();

    relay.setRefusing(true);
    relay.cutAll();
    QTRY_VERIFY_WITH_TIMEOUT(alice.transportLog.contains(QStringLiteral("disconnected")), kWaitMs);
    // As with a BYE, the call fails locally at once with the cause "Canceled", while the request
    // itself waits for a connection.
    QVERIFY(out->hangup().ok);
    QVERIFY(alice.lastOfType(CallEventType::failed));
    QCOMPARE(alice.lastOfType(CallEventType::failed)->cause, QStringLiteral("Canceled"));
    QVERIFY(alice.agent.hasPendingRequests());
    // Without the CANCEL bob's phone goes on ringing, so his call must still be there.
    QVERIFY(in && !in->isEnded());

    relay.setRefusing(false);
    QVERIFY(alice.agent.reconnect());
    QTRY_VERIFY_WITH_TIMEOUT(!in, kWaitMs);
    QVERIFY(bob->lastOfType(CallEventType::failed));
    QCOMPARE(bob->lastOfType(CallEventType::failed)->cause, QStringLiteral("Canceled"));
    QTRY_VERIFY_WITH_TIMEOUT(!alice.agent.hasPendingRequests(), kWaitMs);
    shutdown(alice);
    shutdown(*bob);
}

void TstSipAgent::unansweredReinviteEndsTheCallWithABye()
{
    // Nothing the proxy sends reaches alice any more while her socket stays
    // up: her hold re-INVITE gets no answer, so the call is over for her, and
    // bob, who still has it, is told with a BYE.
    RelayedAgents agents(m_wsPort);
    // SIP gives a transaction 64 times T1, here 64 * 50 = 3200 ms. With the usual 500 ms it would
    // be 32 s, well beyond kWaitMs. It is set before startRelayed starts the agent.
    agents.alice.timerT1Ms = 50;  // the re-INVITE gives up after 3.2 s
    QVERIFY(startRelayed(agents));
    auto &[relay, alice, bob] = agents;
    QPointer<Call> out = establish(alice, *bob, QStringLiteral("bob"));
    QVERIFY(out && out->isEstablished());
    QPointer<Call> in = bob->incomingCalls.last();
    QVERIFY(in && in->isEstablished());

    // Only the direction towards alice is starved. Her re-INVITE and her BYE still reach the
    // proxy, and since the socket stays up, hold() is accepted rather than refused as not
    // connected.
    relay.setDroppingToClient(true);
    QVERIFY(out->hold().ok);
    QTRY_VERIFY_WITH_TIMEOUT(alice.lastOfType(CallEventType::ended), kWaitMs);
    QCOMPARE(alice.lastOfType(CallEventType::ended)->cause, QStringLiteral("Request Timeout"));
    // The ended event may be seen before or after the agent drops the call, so both states are
    // accepted.
    QVERIFY(!out || out->isEnded());
    QTRY_VERIFY_WITH_TIMEOUT(!in, kWaitMs);
    QVERIFY(bob->lastOfType(CallEventType::ended));
    QCOMPARE(toString(bob->lastOfType(CallEventType::ended)->originator), toString(Originator::remote));

    // alice is taken down by cutting her socket and not through shutdown(), so the test does not
    // wait for the answer to an unregistration. She does not reconnect by herself, so she is still
    // offline when she is stopped.
    relay.setDroppingToClient(false);
    relay.cutAll();
    QTRY_VERIFY_WITH_TIMEOUT(!alice.agent.isConnected(), kWaitMs);
    alice.agent.stop();
    shutdown(*bob);
}

// Starts a proxy of its own with tracing on, registers one user and looks for the registration's
// messages among the datagrams received.
void TstSipAgent::proxyTracesMessagesWhenAsked()
{
    // kamailio.sh --trace HOST:PORT mirrors every SIP message it handles over UDP.
    const QString script = qEnvironmentVariable("CORVANE_KAMAILIO_SH");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString users = dir.filePath(QStringLiteral("users.txt"));
    {
        QFile f(users);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The comment and the blank line are there on purpose: the script has to pass over them
        // and still find dave.
        f.write("# test user\n\ndave dave-secret\n");
    }
    QUdpSocket trace;
    // Port 0 lets the system choose a free port, which is handed to the script below. Binding
    // before the proxy starts means that its first messages already have a receiver.
    QVERIFY(trace.bind(QHostAddress::LocalHost, 0));
    QStringList received;
    connect(&trace, &QUdpSocket::readyRead, this, [&] {
        // Reads until nothing is left, because one readyRead can stand for several datagrams and
        // is not repeated while some remain unread.
        while (trace.hasPendingDatagrams())
            received << QString::fromUtf8(trace.receiveDatagram().data());
    });
    const QString wsPort = QString::number(freeTcpPort());
    QCOMPARE(QProcess::execute(script, {QStringLiteral("start"), dir.path(), QStringLiteral("--ws-port"), wsPort,
                                        QStringLiteral("--udp-port"), QString::number(freeUdpPort()),
                                        QStringLiteral("--users"), users, QStringLiteral("--trace"),
                                        QStringLiteral("127.0.0.1:%1").arg(trace.localPort())}),
             0);
    auto stopProxy = qScopeGuard([&] { QProcess::execute(script, {QStringLiteral("stop"), dir.path()}); });
    // Only digest hashes reach the generated configuration.
    QFile cfg(dir.filePath(QStringLiteral("kamailio.cfg")));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QVERIFY(!cfg.readAll().contains("dave-secret"));

    TestAgent dave(QStringLiteral("dave"));
    QVERIFY(dave.start(QStringLiteral("ws://127.0.0.1:") + wsPort, QStringLiteral("127.0.0.1"),
                       QStringLiteral("dave-secret")).ok);
    QTRY_COMPARE_WITH_TIMEOUT(dave.registeredCount, 1, kWaitMs);
    // The 200 OK closes the registration, so waiting for it means that the earlier messages have
    // been sent too. The patterns are anchored to the start of a datagram and so match only a
    // message's first line.
    QTRY_VERIFY_WITH_TIMEOUT(received.filter(QRegularExpression(QStringLiteral("^SIP/2.0 200 OK"))).size() > 0, kWaitMs);
    // Digest registration takes two rounds: a REGISTER without credentials is answered with 401,
    // and a second one with them gets the 200. Hence at least two requests and one 401.
    QVERIFY(received.filter(QRegularExpression(QStringLiteral("^REGISTER sip:127.0.0.1 SIP/2.0"))).size() >= 2);
    QVERIFY(received.filter(QRegularExpression(QStringLiteral("^SIP/2.0 401"))).size() >= 1);
    shutdown(dave);
}

// Runs the tests with an event loop but without a GUI, so no display is needed. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstSipAgent)
#include "tst_agent.moc"
