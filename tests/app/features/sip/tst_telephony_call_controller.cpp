// The call controller against the engine over a scripted agent: incoming
// calls and their duplicates, the answer guard, ringtones, the server call
// uuid lookup and the reports, hang-up, dialling, DTMF, hold, mute, speaker,
// and the transfer and conference operations with their progress texts.

#include "AwaitSync.h"
#include "CallFakes.h"
#include "FakeSipAgent.h"

#include "core/error/AppException.h"
#include "core/storage/SecureStorageService.h"
#include "features/sip/data/SipService.h"
#include "features/sip/presentation/SipController.h"
#include "features/sip/services/CallQualityMonitor.h"
#include "features/sip/services/CallServerReports.h"
#include "features/sip/services/RingtoneService.h"

#include <QJsonObject>
#include <QElapsedTimer>
#include <QTest>

using namespace corvane;
using namespace std::chrono_literals;
using test::awaitSync;
using test::FakeSipAgent;
using test::FakeSipCall;
using T = sip::CallEventType;

namespace {

// Handed to the controller as its answer guard. Short enough to wait out in a test, yet long
// enough that two answer() calls in a row both fall inside it.
constexpr auto kGuard = 150ms;
constexpr auto kFailureShown = 150ms;
// Must also outlast the 300 ms wait in failureTextReplacedIsKept (twice kFailureShown), where a
// REFER is left without a NOTIFY and its first text has to be still standing.
constexpr auto kReferNotify = 800ms;  // well beyond the failure text's time

// Real service, controller, ringtone, monitor and report objects wired over the fakes. The
// constructor leaves the service initialized with one agent but not registered, so tests that need
// registration call registered() or outgoing(). Members are initialized in the order declared, and
// some initializers use earlier members: storage needs secrets, ringtones needs player, monitor
// needs api.
struct Harness {
    QList<QPointer<FakeSipAgent>> agents;
    std::shared_ptr<SipService> service;
    std::shared_ptr<test::FakeCallControlApi> api = std::make_shared<test::FakeCallControlApi>();
    std::shared_ptr<MemorySecretBackend> secrets = std::make_shared<MemorySecretBackend>();
    std::shared_ptr<SecureStorageService> storage = std::make_shared<SecureStorageService>(secrets);
    // Owned by the ringtone service through the unique_ptr below; this pointer is only for looking
    // at the record and is valid as long as that service lives.
    test::ScriptedPlayer *player = new test::ScriptedPlayer;
    std::shared_ptr<RingtoneService> ringtones = std::make_shared<RingtoneService>(std::unique_ptr<AudioPlayer>(player));
    std::shared_ptr<CallQualityMonitor> monitor =
        std::make_shared<CallQualityMonitor>(api, CallQualityMonitorOptions{20ms, 40ms});
    std::shared_ptr<CallQualityNotifier> metrics = std::make_shared<CallQualityNotifier>();
    std::shared_ptr<SipController> controller;
    std::shared_ptr<CallServerReports> reports;
    QList<bool> speaker;         ///< every speakerphone switch
    QList<bool> speakerOutcomes;  ///< scripted: false = that switch fails (then all succeed)

    Harness() {
        SipServiceOptions o;
        // Notes each agent before giving it away to the service. The list grows by one whenever
        // the service builds a replacement, and the QPointer of an agent that was destroyed turns
        // null.
        o.agentFactory = [this]() -> std::unique_ptr<SipAgent> {
            auto agent = std::make_unique<FakeSipAgent>();
            agents << agent.get();
            return agent;
        };
        o.retrySecond = 1ms;
        // attendedTransferHoldTimeout waits this out; attendedTransfer has to raise its local hold
        // event before it ends.
        o.holdTimeout = 60ms;
        o.speakerSettle = 1ms;
        o.speakerRetrySettle = 1ms;
        o.referNotifyTimeout = kReferNotify;
        o.setSpeakerphone = [this](bool on) {
            // Recorded before the scripted outcome is looked at, so a failed switch appears in the
            // list as well.
            speaker << on;
            // The empty check comes first because takeFirst() must not be called on an empty list.
            // With the script {false} the first switch throws and every later one succeeds.
            if (!speakerOutcomes.isEmpty() && !speakerOutcomes.takeFirst())
                throw AppException(QStringLiteral("route busy"));
        };
        service = std::make_shared<SipService>(std::move(o));

        SipControllerDeps deps;
        deps.sipService = service;
        deps.ringtoneService = ringtones;
        SipControllerOptions c;
        c.answerGuard = kGuard;
        c.transferFailureShown = kFailureShown;
        controller = std::make_shared<SipController>(std::move(deps), std::move(c));
        CallServerReportsOptions r;
        r.uuidFirstWait = 5ms;
        r.uuidRetryWait = 5ms;
        reports = std::make_shared<CallServerReports>(
            CallServerReportsDeps{controller, service, api, storage, monitor, metrics}, r);

        const SipSettings settings = SipSettings::fromJson(
            QJsonObject{{"username", "1001"}, {"password", "pw"}, {"domain", "pbx.test"}});
        // Creates the first agent, so agent() may be used as soon as the constructor is done.
        awaitSync(service->initialize({}, settings, QStringLiteral("wss://pbx.test/ws")));
    }
    ~Harness() {
        // The reports were built on the controller and go first. The members, and with them the
        // player, are destroyed only after this body, so the wait still gives the player's 1 ms
        // steps a running event loop to finish in.
        reports.reset();
        controller.reset();
        QTest::qWait(5);  // let the player's last steps finish
    }

    // The newest agent. After a replacement this is no longer the one that carries the calls made
    // earlier.
    FakeSipAgent *agent() const { return agents.last(); }
    const SipState &state() const { return controller->state(); }
    void registered() { Q_EMIT agent()->registered(); }
    // Brings a ringing call in. The state is set before the event so that the engine finds a call
    // it can answer; registering is left to the test.
    FakeSipCall *incoming(const QString &id) {
        FakeSipCall *c = agent()->addCall(id, true);
        c->state = sip::SessionState::waitingForAnswer;
        agent()->event(c, T::progress);
        return c;
    }
    // Places a call through the controller and takes it as far as ringing out. Registration comes
    // first because makeCall() throws without it, and the two events are what give the controller
    // a session for the call.
    FakeSipCall *outgoing(const QString &number = QStringLiteral("2002")) {
        registered();
        awaitSync(controller->makeCall(number));
        FakeSipCall *c = agent()->placedCalls.last();
        agent()->event(c, T::callInitiation);
        agent()->event(c, T::connecting);
        return c;
    }
    // As outgoing(), then picked up by the far end: the state turns confirmed before the event
    // that announces it.
    FakeSipCall *activeOutgoing(const QString &number = QStringLiteral("2002")) {
        FakeSipCall *c = outgoing(number);
        c->state = sip::SessionState::confirmed;
        agent()->event(c, T::confirmed);
        return c;
    }
    // Counts asset loads, not playback. The player records a load before it has finished, so this
    // can reach 1 while playing is still false; tests that need sound check playing as well.
    int played(const QString &asset) const { return player->calls.count(QStringLiteral("asset:assets/audio/") + asset); }
    QString currentStatus() const {
        return state().currentSession ? toString(state().currentSession->status) : QStringLiteral("none");
    }
};

} // namespace

// Every test builds its own Harness, so no state passes from one to the next. Call events reach
// the controller within the emit and are checked directly with QCOMPARE; the player, the lookups
// and the timers need event-loop turns and are checked with the QTRY macros.
class TestCallController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void incomingCalls() {
        Harness h;
        h.registered();
        FakeSipCall *first = h.incoming("in1");
        // incoming() has already raised one progress event; this second one stands for a repeated
        // ringing notification and must not start the ringtone again.
        h.agent()->event(first, T::progress);
        QCOMPARE(h.state().currentSession->id, QStringLiteral("in1"));
        QCOMPARE(h.currentStatus(), QStringLiteral("ringing"));
        QTRY_VERIFY(h.player->playing);
        QCOMPARE(h.played("ringtone.mp3"), 1);

        // The same call announced again (e.g. after a reconnect) rings once.
        QTest::ignoreMessage(QtInfoMsg, "CallKit: Ignoring duplicate incoming call: in1");
        Q_EMIT h.service->incomingCall(*h.service->session("in1"));
        // Each player step takes a turn of the event loop, so a ringtone wrongly started again
        // would show only after some time has passed.
        QTest::qWait(10);
        QCOMPARE(h.played("ringtone.mp3"), 1);

        // A second call during an active one waits beside it, with the
        // waiting tone instead of the ringtone; the connected call stays the
        // current one.
        h.controller->answer();
        first->state = sip::SessionState::confirmed;
        h.agent()->event(first, T::confirmed);
        QTRY_VERIFY(!h.player->playing);
        FakeSipCall *second = h.incoming("in2");
        h.agent()->event(second, T::progress);
        QCOMPARE(h.state().currentSession->id, QStringLiteral("in1"));
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        QCOMPARE(h.state().waitingSession->id, QStringLiteral("in2"));
        QVERIFY(!h.state().consultSession);
        QTRY_VERIFY(h.player->playing);
        QCOMPARE(h.played("waiting.mp3"), 1);
        QCOMPARE(h.played("ringtone.mp3"), 1);

        // Declining it rejects that call only.
        first->ops.clear();
        // The first call's record was emptied just before, since it held "answer"; an empty list
        // at the end then proves that declining never touched that call.
        h.controller->declineWaiting();
        QCOMPARE(second->ops, QStringList{"hangup"});
        // 603 is the SIP status Decline: the user refused, in contrast to the 486 Busy Here sent
        // when there is no room for another call.
        QCOMPARE(second->lastHangup.statusCode, 603);
        // The decline only sends the rejection; the waiting session goes away when the agent
        // reports the call as failed.
        h.agent()->event(second, T::failed);
        QVERIFY(!h.state().waitingSession);
        QCOMPARE(h.state().currentSession->id, QStringLiteral("in1"));
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        QVERIFY(first->ops.isEmpty());
        QTRY_VERIFY(!h.player->playing);
    }

    // Call waiting as on a desk phone: "Answer" holds the connected call and
    // answers the second; swap between them; hanging up one brings the other
    // back on screen, where it can be resumed and hung up.
    void callWaitingAnswerSwapAndHangUp() {
        Harness h;
        FakeSipCall *first = h.activeOutgoing();
        FakeSipCall *second = h.incoming("in2");
        QTRY_COMPARE(h.played("waiting.mp3"), 1);
        first->ops.clear();
        // One step does all of it without waiting for the hold to be confirmed: the connected call
        // is put on hold, the waiting one is answered, and the sessions change places, "in2"
        // becoming current and "out-1" moving to consultSession.
        h.controller->answerWaiting();
        QCOMPARE(first->ops, QStringList{"hold"});
        QCOMPARE(second->ops, QStringList{"answer"});
        QVERIFY(!h.state().waitingSession);
        QCOMPARE(h.state().currentSession->id, QStringLiteral("in2"));
        QCOMPARE(h.state().consultSession->id, QStringLiteral("out-1"));
        QTRY_VERIFY(!h.player->playing);
        // The sessions have moved already, but a status follows its event: only this local hold
        // turns "out-1" into held, and only the confirmation below makes "in2" active and ends
        // isAnswering.
        h.agent()->event(first, T::hold, sip::Originator::local);
        second->state = sip::SessionState::confirmed;
        h.agent()->event(second, T::confirmed);
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        QVERIFY(!h.state().isAnswering);
        QCOMPARE(toString(h.state().consultSession->status), QStringLiteral("held"));

        first->ops.clear();
        second->ops.clear();
        // Hold goes to the call on screen and unhold to the other, and the two sessions trade
        // places at once. The events for both are raised afterwards to bring the statuses in line.
        h.controller->swapCalls();
        QCOMPARE(second->ops, QStringList{"hold"});
        QCOMPARE(first->ops, QStringList{"unhold"});
        QCOMPARE(h.state().currentSession->id, QStringLiteral("out-1"));
        QCOMPARE(h.state().consultSession->id, QStringLiteral("in2"));
        h.agent()->event(second, T::hold, sip::Originator::local);
        h.agent()->event(first, T::unhold, sip::Originator::local);
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        QCOMPARE(toString(h.state().consultSession->status), QStringLiteral("held"));

        // Back to the second call, and it is hung up: the first is shown again.
        h.controller->swapCalls();
        h.agent()->event(first, T::hold, sip::Originator::local);
        h.agent()->event(second, T::unhold, sip::Originator::local);
        h.controller->hangup(QStringLiteral("active_call_button"));
        QCOMPARE(second->ops.last(), QStringLiteral("hangup"));
        QVERIFY(!first->ops.contains("hangup"));
        // The remaining call moves from consultSession to currentSession with its status
        // unchanged. It is not resumed by itself, which is why the toggle below has to send
        // unhold.
        h.agent()->event(second, T::ended);
        QCOMPARE(h.state().currentSession->id, QStringLiteral("out-1"));
        QCOMPARE(h.currentStatus(), QStringLiteral("held"));
        QVERIFY(!h.state().consultSession);
        h.controller->toggleHold();
        QCOMPARE(first->ops.last(), QStringLiteral("unhold"));
        h.controller->hangup(QStringLiteral("active_call_button"));
        QCOMPARE(first->ops.last(), QStringLiteral("hangup"));
        h.agent()->event(first, T::ended);
        QVERIFY(!h.state().currentSession);
    }

    // The held second call can be hung up from its bar; a waiting call whose
    // connected call ends rings as an ordinary incoming call.
    void secondCallHangupAndWaitingCallPromoted() {
        Harness h;
        FakeSipCall *first = h.activeOutgoing();
        FakeSipCall *second = h.incoming("in2");
        h.controller->answerWaiting();
        second->state = sip::SessionState::confirmed;
        h.agent()->event(second, T::confirmed);
        // Acts on consultSession, the call that is not on screen. After answerWaiting() that is
        // the outgoing call, so the hangup goes to first and not to the variable named second.
        h.controller->hangupSecondCall();
        QCOMPARE(first->ops.last(), QStringLiteral("hangup"));
        QVERIFY(!second->ops.contains("hangup"));
        h.agent()->event(first, T::ended);
        QCOMPARE(h.state().currentSession->id, QStringLiteral("in2"));
        QVERIFY(!h.state().consultSession);

        FakeSipCall *third = h.incoming("in3");
        QCOMPARE(h.state().waitingSession->id, QStringLiteral("in3"));
        // With the connected call gone, the waiting one takes its place and changes from the soft
        // tone to the ringtone. That is the first ringtone of this test, as "in2" and "in3" both
        // arrived beside another call, hence the count of 1.
        h.agent()->event(second, T::ended);
        QVERIFY(!h.state().waitingSession);
        QCOMPARE(h.state().currentSession->id, QStringLiteral("in3"));
        QCOMPARE(h.currentStatus(), QStringLiteral("ringing"));
        QTRY_COMPARE(h.played("ringtone.mp3"), 1);
        h.controller->answer();
        QCOMPARE(third->ops, QStringList{"answer"});
    }

    // Where a new incoming call goes, by the calls already up: alone it
    // rings on screen; beside one call it waits with the soft tone; beside
    // two (connected, or one connected and one waiting) it is busy, never
    // shown, and its end leaves the others and their tone alone.
    void newIncomingCallBesideOthers_data() {
        // The column before names the calls set up first; current and waiting are the session ids
        // expected once the new call has arrived, with an empty string for no session.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("waiting");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<int>("declined");  // status sent to the new call, 0 = none
        QTest::newRow("no call") << "none" << "new" << "" << "ringtone.mp3" << 0;
        QTest::newRow("one connected") << "connected" << "out-1" << "new" << "waiting.mp3" << 0;
        QTest::newRow("one still ringing out") << "dialling" << "out-1" << "new" << "waiting.mp3" << 0;
        // Answering "in2" made it current and moved "out-1" to consultSession, so nothing is
        // waiting and yet both places are taken. The one waiting tone counted is that of "in2";
        // the new call, refused with 486 Busy Here, adds none.
        QTest::newRow("two connected") << "two" << "in2" << "" << "waiting.mp3" << 486;
        QTest::newRow("one connected, one waiting") << "waiting" << "out-1" << "in2" << "waiting.mp3" << 486;
    }
    void newIncomingCallBesideOthers() {
        QFETCH(QString, before);
        QFETCH(QString, current);
        QFETCH(QString, waiting);
        QFETCH(QString, tone);
        QFETCH(int, declined);
        Harness h;
        h.registered();
        QList<FakeSipCall *> up;
        if (before == QLatin1String("dialling"))
            up << h.outgoing();
        else if (before != QLatin1String("none"))
            up << h.activeOutgoing();
        // "in2" arrives beside "out-1" and waits. The row "waiting" stops here, while "two" goes
        // on to answer it.
        if (before == QLatin1String("two") || before == QLatin1String("waiting"))
            up << h.incoming("in2");
        if (before == QLatin1String("two")) {
            // The tone has to be loaded before the answer ends the waiting, because the check
            // further down expects it to have been loaded once.
            QTRY_COMPARE(h.played("waiting.mp3"), 1);
            h.controller->answerWaiting();
            up.last()->state = sip::SessionState::confirmed;
            h.agent()->event(up.last(), T::confirmed);
        }
        // A copy, since state() returns a reference that would follow later changes. Taken before
        // the new call arrives, it shows at the end that a refused call left no trace in any part
        // of the state.
        const SipState earlier = h.state();
        for (FakeSipCall *c : up)
            c->ops.clear();

        FakeSipCall *fresh = h.incoming("new");
        const auto idOf = [](const std::optional<CallSession> &s) { return s ? s->id : QString(); };
        QCOMPARE(idOf(h.state().currentSession), current);
        QCOMPARE(idOf(h.state().waitingSession), waiting);
        QTRY_COMPARE(h.played(tone), 1);
        // Covers both directions: a refused call must have been hung up, and one that is shown or
        // waiting must not have been.
        QCOMPARE(fresh->ops.contains(QStringLiteral("hangup")), declined != 0);
        if (declined)
            QCOMPARE(fresh->lastHangup.statusCode, declined);
        for (FakeSipCall *c : up)
            QVERIFY2(c->ops.isEmpty(), qPrintable(c->ops.join(',')));

        // The busy call ends: the calls on screen and their tone stay as they were.
        if (declined) {
            // Compared with its own earlier value because it differs by row: a call that is still
            // waiting keeps its tone, while two connected calls have nothing to ring for.
            const bool wasPlaying = h.player->playing;
            h.agent()->event(fresh, T::failed);
            QCOMPARE(h.state(), earlier);
            QCOMPARE(h.player->playing, wasPlaying);
        }
    }

    // Held by the far end: shown as such, and our own hold, resume and DTMF
    // still work meanwhile.
    void remoteHold() {
        Harness h;
        FakeSipCall *c = h.activeOutgoing();
        c->ops.clear();
        // The two sides of a hold are kept apart. A remote hold only sets isHeldByRemote and
        // leaves the status active, which is why sendDtmf() still sends and toggleHold() picks
        // hold instead of unhold.
        h.agent()->event(c, T::hold, sip::Originator::remote);
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        QVERIFY(h.state().currentSession->isHeldByRemote);
        QVERIFY(!h.state().currentSession->isOnHold);
        h.controller->sendDtmf(QStringLiteral("5"));
        h.controller->toggleHold();
        QCOMPARE(c->ops, (QStringList{"dtmf:5", "hold"}));
        h.agent()->event(c, T::hold, sip::Originator::local);
        QCOMPARE(h.currentStatus(), QStringLiteral("held"));
        h.controller->toggleHold();
        QCOMPARE(c->ops.last(), QStringLiteral("unhold"));
        // Our own resume changes the status alone; the far end's hold lasts until its own unhold
        // event arrives below.
        h.agent()->event(c, T::unhold, sip::Originator::local);
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        QVERIFY(h.state().currentSession->isHeldByRemote);
        h.agent()->event(c, T::unhold, sip::Originator::remote);
        QVERIFY(!h.state().currentSession->isHeldByRemote);
    }

    // The first answer() sets isAnswering and the second is dropped while that lasts. The accepted
    // event ends it without waiting for confirmed; from then on the active status keeps a further
    // answer() from sending anything.
    void twoQuickAnswersSendOne() {
        Harness h;
        h.registered();
        FakeSipCall *c = h.incoming("in1");
        h.controller->answer();
        h.controller->answer();
        QCOMPARE(c->ops, QStringList{"answer"});
        QVERIFY(h.state().isAnswering);

        c->state = sip::SessionState::confirmed;
        h.agent()->event(c, T::accepted);
        QVERIFY(!h.state().isAnswering);
        QVERIFY(!h.controller->answerInFlight());
        h.controller->answer();  // active and SIP-confirmed: nothing to answer
        QCOMPARE(c->ops, QStringList{"answer"});
    }

    void answerGuardReleasesAStuckAnswer() {
        Harness h;
        h.registered();
        FakeSipCall *c = h.incoming("in1");
        h.controller->answer();
        // Started after answer() returned, so it may read slightly less than the guard really ran.
        // The lower limit is 135 ms (150 * 9 / 10), and the 2000 ms above it leaves room for a
        // slow machine.
        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        QVERIFY(h.state().isAnswering);
        h.controller->answer();  // still guarded
        QCOMPARE(c->ops, QStringList{"answer"});
        QTRY_VERIFY_WITH_TIMEOUT(!h.state().isAnswering, 2000);
        // Released by the guard's timer, never before it ran out (a coarse
        // timer may fire up to 5 % early; a loaded machine only makes it later).
        QVERIFY2(sinceAnswer.elapsed() >= kGuard.count() * 9 / 10,
                 qPrintable(QStringLiteral("released after %1 ms").arg(sinceAnswer.elapsed())));
        QVERIFY(!h.controller->answerInFlight());
        // The agent never reported progress, so the call is still waiting for an answer. Once the
        // guard has let go, a second "answer" must reach the agent or the user could not pick up
        // at all.
        h.controller->answer();  // released: a new attempt goes out
        QCOMPARE(c->ops, (QStringList{"answer", "answer"}));
    }

    void outgoingCallIsNotAnswered() {
        Harness h;
        FakeSipCall *c = h.outgoing();
        // ignoreMessage() is a check too: Qt Test fails the function if the announced message
        // never appears. It has to come before the call that logs, and the text must match
        // exactly.
        QTest::ignoreMessage(QtInfoMsg, "SIP: Call not answerable (status: ringing, direction: outbound), skipping answer");
        h.controller->answer();
        QVERIFY(c->ops.isEmpty());
        QVERIFY(!h.state().isAnswering);
    }

    // Ringback starts with the first progress event. The confirmed event stops it, and the ended
    // event clears the session.
    void ringbackAndCallEnd() {
        Harness h;
        FakeSipCall *c = h.outgoing();
        h.agent()->event(c, T::progress);
        h.agent()->event(c, T::progress);
        QTRY_VERIFY(h.player->playing);
        QCOMPARE(h.played("ringback.mp3"), 1);  // not restarted by later ringing notifications
        QCOMPARE(h.ringtones->currentType(), std::optional(RingtoneType::outgoing));

        h.agent()->event(c, T::confirmed);
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        QTRY_VERIFY(!h.player->playing);

        h.agent()->event(c, T::ended);
        QVERIFY(!h.state().currentSession);
        // The end of a call switches the speakerphone off even though it was never switched on
        // here, so exactly one switch is recorded.
        QCOMPARE(h.speaker, QList<bool>{false});  // speakerphone reset
        QVERIFY(!h.state().hasActiveCall());
    }

    void serverCallUuidAndReports() {
        Harness h;
        awaitSync(h.storage->saveDeviceId(QStringLiteral("dev-7")));
        // Three lookups are scripted: no uuid, a failure, then the uuid. Neither an empty answer
        // nor an exception may end the retries, so the uuid is found on attempt 3 and the failure
        // is logged as attempt 2.
        h.api->uuidAnswers = {std::optional<QString>(), test::FakeCallControlApi::Failure{"boom"},
                              std::optional<QString>("uuid-42")};
        test::FakeMediaSession media;
        media.reports = {sip::StatsReport{"in", "inbound-rtp", {{"kind", "audio"}, {"packetsReceived", 100}}}};
        h.registered();
        FakeSipCall *c = h.incoming("in1");
        // In place before the call is confirmed, since the quality samples of an active call can
        // only come from its media.
        c->media = &media;
        h.controller->answer();
        c->state = sip::SessionState::confirmed;
        QTest::ignoreMessage(QtWarningMsg, "Failed to fetch serverCallUuid (attempt 2): boom");
        h.agent()->event(c, T::confirmed);

        QTRY_COMPARE(h.state().currentSession->serverCallUuid, std::optional<QString>("uuid-42"));
        QCOMPARE(h.api->uuidLookups, 3);
        QTRY_VERIFY(!h.reports->fetchingServerCallUuid());
        // Answered before the uuid was known: reported with the SIP call id,
        // and again with the server's id once it is known.
        QTRY_COMPARE(h.api->answered, (QList<std::pair<QString, QString>>{{"in1", "dev-7"}, {"uuid-42", "dev-7"}}));
        // The monitor has moved from the SIP call id to the server's id, so that later quality
        // reports carry the latter.
        QCOMPARE(h.monitor->callId(), std::optional<QString>("uuid-42"));

        // Later notifications of the call keep the uuid and look nothing up.
        h.agent()->event(c, T::muted);
        QCOMPARE(h.state().currentSession->serverCallUuid, std::optional<QString>("uuid-42"));
        // Retries are 5 ms apart, so a lookup started again by the muted event would raise the
        // count within this wait.
        QTest::qWait(20);
        QCOMPARE(h.api->uuidLookups, 3);

        // Quality samples are published while the call is active...
        QTRY_VERIFY(h.monitor->lastSample().mosScore > 4.0);
        QCOMPARE(h.metrics->state().mosScore, h.monitor->lastSample().mosScore);
        QVERIFY(h.monitor->isMonitoring());
        // ...and the last one is reported when it ends.
        const int reports = h.api->quality.size();
        // Compared with the count just before, because regular reports may have been sent already.
        // The closing report is sent while the event is handled, so it is there without waiting.
        h.agent()->event(c, T::ended);
        QVERIFY(!h.monitor->isMonitoring());
        QCOMPARE(h.api->quality.size(), reports + 1);
        QCOMPARE(h.api->quality.last().first, QStringLiteral("uuid-42"));
    }

    void lookupStopsWhenTheCallChanges() {
        Harness h;  // the server never knows the call; no device id
        FakeSipCall *c = h.activeOutgoing();
        // Makes sure the lookup is really running before the call ends; otherwise the test would
        // pass without stopping anything.
        QTRY_VERIFY(h.api->uuidLookups >= 1);
        h.agent()->event(c, T::ended);
        const int lookups = h.api->uuidLookups;
        QTest::qWait(60);
        // One lookup more is allowed for a wait that was already under way when the call ended.
        // Retries that went on would add about 12 in these 60 ms, at 5 ms each.
        QVERIFY(h.api->uuidLookups <= lookups + 1);
        QVERIFY(h.api->uuidLookups < 5);
        QVERIFY(h.api->answered.isEmpty());  // outbound: never reported answered
        QVERIFY(!h.reports->fetchingServerCallUuid());
    }

    // An incoming call is reported as answered only together with a device id. Storage has none
    // here, so the confirmed call goes unreported, unlike in serverCallUuidAndReports, where one
    // is saved first.
    void noDeviceIdNoAnsweredReport() {
        Harness h;
        h.registered();
        FakeSipCall *c = h.incoming("in1");
        c->state = sip::SessionState::confirmed;
        h.agent()->event(c, T::confirmed);
        QTest::qWait(30);
        QVERIFY(h.api->answered.isEmpty());
    }

    void hangup() {
        Harness h;
        h.registered();
        QTest::ignoreMessage(QtInfoMsg,
                             "SIP: Hangup requested from active_call_button but no active SIP call object was available");
        // Without a call the request is logged and has no other effect, so a late press of the
        // button does no harm.
        h.controller->hangup(QStringLiteral("active_call_button"));

        FakeSipCall *c = h.incoming("in1");
        QTRY_VERIFY(h.player->playing);
        QTest::ignoreMessage(QtInfoMsg, "SIP: Hangup requested from incoming_call_decline_button for session in1 using reject");
        h.controller->hangup(QStringLiteral("incoming_call_decline_button"), 603);
        QCOMPARE(c->lastHangup.statusCode, 603);
        // No failed event was raised after the hangup, so it is the hangup request itself that
        // silences the ringtone, without waiting for the far end.
        QTRY_VERIFY(!h.player->playing);
    }

    void disconnectEndsTheCallState() {
        Harness h;
        h.registered();
        h.incoming("in1");
        QTRY_VERIFY(h.player->playing);
        // The agent raises no event for the ringing call, so disconnect() has to clear the session
        // and stop the ringtone on its own.
        awaitSync(h.controller->disconnect());  // e.g. sign-out while it rings
        QCOMPARE(toString(h.state().status), QStringLiteral("disconnected"));
        QVERIFY(!h.state().currentSession);
        QTRY_VERIFY(!h.player->playing);
        QVERIFY(!h.monitor->isMonitoring());
    }

    // The connection drops and the engine is replaced: the calls it carried
    // are gone, so the call state clears and a ringtone stops.
    void lostConnectionEndsTheCallState_data() {
        QTest::addColumn<bool>("ringing");
        QTest::newRow("ringing incoming") << true;
        QTest::newRow("active outgoing") << false;
    }
    void lostConnectionEndsTheCallState() {
        QFETCH(bool, ringing);
        Harness h;
        if (ringing) {
            h.registered();
            h.incoming("in1");
            QTRY_VERIFY(h.player->playing);
        } else {
            h.activeOutgoing();
            QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        }
        // Counted before the drop, because the sign of a replacement is one more agent in the
        // list.
        const auto agentsBefore = h.agents.size();
        // Sent by the agent that carries the call. Afterwards agent() returns its replacement, and
        // calls of the old agent must not be used any more.
        Q_EMIT h.agent()->transportDisconnected();
        QTRY_COMPARE(h.agents.size(), agentsBefore + 1);
        QVERIFY(!h.state().currentSession);
        QVERIFY(!h.state().hasActiveCall());
        QTRY_VERIFY(!h.player->playing);
        QVERIFY(!h.monitor->isMonitoring());
    }

    void makeCallNeedsRegistration() {
        Harness h;
        try {
            // Written with try and catch because the text matters too: it shows that the missing
            // registration stopped the call and not the agent, which must have been asked for
            // nothing.
            awaitSync(h.controller->makeCall(QStringLiteral("5551234")));
            QFAIL("expected a failure");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QStringLiteral("SIP not registered"));
        }
        QVERIFY(h.agent()->placed.isEmpty());
        h.registered();
        awaitSync(h.controller->makeCall(QStringLiteral("+1 (555) 123")));
        QCOMPARE(h.agent()->placed, QStringList{"sip:+1 (555) 123@pbx.test"});  // the number is not altered

        // The agent now gives no call but an error text, and makeCall() has to turn that into an
        // AppException as well.
        h.agent()->callError = QStringLiteral("InvalidStateError: the user agent is not started");
        QVERIFY_THROWS_EXCEPTION(AppException, awaitSync(h.controller->makeCall(QStringLiteral("2002"))));
    }

    void dtmf_data() {
        // held puts the call on hold first, rtpError is the failure the agent returns for the tone
        // (empty for success), and ops is the full list of requests expected on the call.
        QTest::addColumn<bool>("held");
        QTest::addColumn<QString>("rtpError");
        QTest::addColumn<QStringList>("ops");
        QTest::newRow("sent as telephone event") << false << QString() << QStringList{"dtmf:5"};
        QTest::newRow("not sent while held") << true << QString() << QStringList{};
        // Only the error of a sender that is not ready leads to a second attempt by INFO. In the
        // next row the tones themselves are refused, and nothing more is sent.
        QTest::newRow("INFO when the sender is not ready")
            << false << "InvalidStateError: the DTMF sender is not ready" << QStringList{"dtmf:5", "INFO"};
        QTest::newRow("other failures are only logged") << false << "TypeError: invalid DTMF tones" << QStringList{"dtmf:5"};
    }
    void dtmf() {
        QFETCH(bool, held);
        QFETCH(QString, rtpError);
        QFETCH(QStringList, ops);
        Harness h;
        FakeSipCall *c = h.activeOutgoing();
        // Must be a local hold. A hold by the far end would leave the status active and the tone
        // would still be sent, as remoteHold shows.
        if (held)
            h.agent()->event(c, T::hold, sip::Originator::local);
        c->ops.clear();
        if (!rtpError.isEmpty())
            c->dtmfResult = sip::OpResult::failure(rtpError);
        h.controller->sendDtmf(QStringLiteral("5"));
        QCOMPARE(c->ops, ops);
        if (ops.contains("INFO")) {
            QCOMPARE(c->lastRequest.extraHeaders, QStringList{"Content-Type: application/dtmf-relay"});
            // One "name=value" pair on each line, separated by CR LF, with no line end after the
            // last.
            QCOMPARE(c->lastRequest.body, QByteArray("Signal=5\r\nDuration=100"));
        }
    }

    // Hold and mute update the state differently: a hold shows only once the agent confirms it, as
    // the far end has a part in it, while mute is shown with the request and the later event
    // merely agrees.
    void holdAndMute() {
        Harness h;
        FakeSipCall *c = h.activeOutgoing();
        c->ops.clear();
        h.controller->toggleHold();
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));  // changes with the event only
        h.agent()->event(c, T::hold, sip::Originator::local);
        QCOMPARE(h.currentStatus(), QStringLiteral("held"));
        h.controller->toggleHold();
        QCOMPARE(c->ops, (QStringList{"hold", "unhold"}));

        h.controller->toggleMute();
        QVERIFY(h.state().currentSession->isMuted);  // at once
        h.agent()->event(c, T::muted);
        QVERIFY(h.state().currentSession->isMuted);
        h.controller->toggleMute();
        QVERIFY(!h.state().currentSession->isMuted);
        // Skips the first two entries, "hold" and "unhold", which were checked above.
        QCOMPARE(c->ops.mid(2), (QStringList{"mute", "unmute"}));
    }

    void speaker_data() {
        // outcomes is the script for the switches, in order, switches the full list of requests
        // expected, and result both the return value and the speaker flag shown afterwards.
        QTest::addColumn<QList<bool>>("outcomes");
        QTest::addColumn<QList<bool>>("switches");
        QTest::addColumn<bool>("result");
        QTest::newRow("switched") << QList<bool>{} << QList<bool>{true} << true;
        // The switch to the speaker fails and uses up the script; going back to false and trying
        // true again both succeed, so three switches are recorded and the result is true.
        QTest::newRow("retried after a failure") << QList<bool>{false} << QList<bool>{true, false, true} << true;
        QTest::newRow("retry fails too") << QList<bool>{false, true, false} << QList<bool>{true, false, true} << false;
        // Here the second step, back to false, fails as well, and no third switch is tried. In the
        // row above that step works and it is the renewed switch to true that fails.
        QTest::newRow("going back fails") << QList<bool>{false, false} << QList<bool>{true, false} << false;
    }
    void speaker() {
        QFETCH(QList<bool>, outcomes);
        QFETCH(QList<bool>, switches);
        QFETCH(bool, result);
        Harness h;
        h.activeOutgoing();
        // Scripted only once the call is up, so that no switch made during setup could use up an
        // outcome.
        h.speakerOutcomes = outcomes;
        QCOMPARE(awaitSync(h.controller->toggleSpeaker()), result);
        QCOMPARE(h.speaker, switches);
        QCOMPARE(h.state().currentSession->isSpeakerOn, result);
    }

    void speakerWithoutCall() {
        Harness h;
        // Returns false before the audio route is touched, as there is no session whose speaker
        // flag could change.
        QCOMPARE(awaitSync(h.controller->toggleSpeaker()), false);
        QVERIFY(h.speaker.isEmpty());
    }

    void blindTransferRefused() {
        Harness h;
        FakeSipCall *c = h.activeOutgoing();
        // A QCoro task runs at once up to its first wait, so the REFER has been sent and the first
        // text set before this line is done. The task is kept and awaited later, after the test
        // has played the far end.
        auto transfer = h.controller->blindTransfer(QStringLiteral("2003"));
        QCOMPARE(c->ops.last(), QStringLiteral("refer:sip:2003@pbx.test"));
        QCOMPARE(h.state().transferStatus, std::optional<QString>("Initiating transfer..."));
        QVERIFY(h.state().isTransferring);
        QVERIFY(!transfer.isReady());  // sent, but not yet taken on by the far end

        c->referEvent(sip::ReferEventType::trying);
        // True means only that the far end took the transfer on. It may still fail, as it does
        // next, and that is then shown in the state and not in this result.
        QVERIFY(awaitSync(std::move(transfer)));  // the first NOTIFY: it went out
        QCOMPARE(h.currentStatus(), QStringLiteral("transferring"));
        QCOMPARE(h.state().transferStatus, std::optional<QString>("Trying..."));
        QTest::ignoreMessage(QtWarningMsg, "SIP: Transfer failed: Busy Here");
        c->referEvent(sip::ReferEventType::failed, QStringLiteral("Busy Here"));
        QElapsedTimer sinceFailure;
        sinceFailure.start();
        // The call itself survived, so the status returns from transferring to active at once,
        // while the text stays for another 150 ms.
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        QCOMPARE(h.state().transferStatus, std::optional<QString>("Failed: Busy Here"));
        QVERIFY(!h.state().isTransferring);
        QTRY_VERIFY_WITH_TIMEOUT(!h.state().transferStatus, 2000);
        // The failure stayed up for its whole time, however slow the machine.
        QVERIFY2(sinceFailure.elapsed() >= kFailureShown.count() * 9 / 10,
                 qPrintable(QStringLiteral("cleared after %1 ms").arg(sinceFailure.elapsed())));
    }

    void failureTextReplacedIsKept() {
        Harness h;
        FakeSipCall *c = h.activeOutgoing();
        auto refused = h.controller->blindTransfer(QStringLiteral("2003"));
        // A failure as the very first event makes the result false. No cause is given, so the text
        // falls back to "Transfer failed".
        c->referEvent(sip::ReferEventType::failed);  // the REFER itself refused: never went out
        QVERIFY(!awaitSync(std::move(refused)));
        QCOMPARE(h.state().transferStatus, std::optional<QString>("Failed: Transfer failed"));
        // Starts while the timer that clears the first failure is still running. The wait of 300
        // ms goes past its 150 ms: the old timer must leave the new text alone.
        auto second = h.controller->blindTransfer(QStringLiteral("2004"));
        QTest::qWait(int(kFailureShown.count() * 2));
        QCOMPARE(h.state().transferStatus, std::optional<QString>("Initiating transfer..."));

        c->referEvent(sip::ReferEventType::progress);
        QVERIFY(awaitSync(std::move(second)));
        QCOMPARE(h.state().transferStatus, std::optional<QString>("In progress..."));
        // A transfer that was accepted clears its text immediately; only failures stay up for a
        // while.
        c->referEvent(sip::ReferEventType::accepted);
        QVERIFY(!h.state().isTransferring);
        QVERIFY(!h.state().transferStatus);
    }

    // A REFER the far end never follows with a NOTIFY fails after the
    // time-out instead of showing "Initiating transfer..." for ever; a NOTIFY
    // that comes later changes nothing.
    void blindTransferNeverNotified() {
        Harness h;
        FakeSipCall *c = h.activeOutgoing();
        QTest::ignoreMessage(QtWarningMsg, "SIP: Transfer timed out: no NOTIFY for the REFER to sip:2003@pbx.test");
        // Nothing is raised on the subscription, so this blocks for the whole 800 ms until the
        // controller gives up.
        QVERIFY(!awaitSync(h.controller->blindTransfer(QStringLiteral("2003"))));
        QCOMPARE(h.state().transferStatus, std::optional<QString>("Failed: Transfer timed out"));
        QVERIFY(!h.state().isTransferring);
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        // The subscription still exists and its event can arrive, but a transfer that was given up
        // must not go back to transferring.
        c->referEvent(sip::ReferEventType::trying);
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));
        QTRY_VERIFY_WITH_TIMEOUT(!h.state().transferStatus, 2000);
    }

    // The DTMF fallback counts as done only when every string was sent.
    void dtmfFallbackThatCannotBeSentFails() {
        Harness h;
        FakeSipCall *c = h.activeOutgoing();
        // A refused REFER makes the controller dial the transfer as DTMF strings: "*1", the
        // number, "#". The first one fails here, so the other two are not sent and "*1" stays the
        // last entry.
        c->referRefused = true;
        c->dtmfResult = sip::OpResult::failure(QStringLiteral("TypeError: no DTMF sender"));
        QTest::ignoreMessage(QtWarningMsg, "SIP: DTMF blind transfer: sending \"*1\" failed: TypeError: no DTMF sender");
        QVERIFY(!awaitSync(h.controller->blindTransfer(QStringLiteral("2003"))));
        QCOMPARE(c->ops.last(), QStringLiteral("dtmf:*1"));
        QTRY_VERIFY(!h.state().transferStatus);
        QVERIFY(!h.state().isTransferring);
    }

    void blindTransferFallsBackToDtmf() {
        Harness h;
        // Without a call the transfer returns false straight away and leaves nothing behind for
        // the rest of the test.
        QVERIFY(!awaitSync(h.controller->blindTransfer(QStringLiteral("2003"))));  // no call
        FakeSipCall *c = h.activeOutgoing();
        c->referRefused = true;
        c->ops.clear();
        QStringList texts;
        // Notes the text at each state change, because the opening text is replaced within the
        // same run and could not be seen afterwards; "-" stands for no text.
        connect(h.controller.get(), &StateNotifierBase::stateChanged, this,
                [&] { texts << h.state().transferStatus.value_or(QStringLiteral("-")); });
        // True because all three strings were sent, even though the refused REFER had put a
        // failure text on screen in the meantime.
        QVERIFY(awaitSync(h.controller->blindTransfer(QStringLiteral("2003"))));
        QCOMPARE(c->ops, (QStringList{"refer:sip:2003@pbx.test", "dtmf:*1", "dtmf:2003", "dtmf:#"}));
        // Only the first two texts are fixed; what follows depends on when the failure text is
        // cleared.
        QCOMPARE(texts.mid(0, 2), (QStringList{"Initiating transfer...", "Failed: Failed to initiate transfer"}));
        QTRY_VERIFY(!h.state().transferStatus);
        QVERIFY(!h.state().isTransferring);
    }

    void attendedTransfer() {
        Harness h;
        FakeSipCall *held = h.activeOutgoing();
        auto started = h.controller->initiateAttendedTransfer(QStringLiteral("2003"));
        QCOMPARE(h.state().transferStatus, std::optional<QString>("Holding call..."));
        QCOMPARE(held->ops.last(), QStringLiteral("hold"));
        QVERIFY(h.agent()->placed.size() == 1);  // nothing placed before the hold is confirmed
        // The transfer waits for this event. The consultation call is placed only when our own
        // hold is confirmed, so the far end never hears two calls at once.
        h.agent()->event(held, T::hold, sip::Originator::local);
        QVERIFY(awaitSync(std::move(started)));
        QCOMPARE(h.agent()->placed.last(), QStringLiteral("sip:2003@pbx.test"));
        QCOMPARE(h.state().transferStatus, std::optional<QString>("Calling consultation..."));
        QVERIFY(h.state().isTransferring);

        FakeSipCall *consult = h.agent()->placedCalls.last();
        // The call was placed before, but it becomes consultSession only with this event. The held
        // call remains the current session, so the screen still shows it.
        h.agent()->event(consult, T::callInitiation);
        QCOMPARE(h.state().consultSession->id, consult->callId);
        QCOMPARE(h.currentStatus(), QStringLiteral("held"));

        // Ending the consultation call clears the call state; the held call stays.
        h.speaker.clear();
        h.agent()->event(consult, T::ended);
        QVERIFY(!h.state().consultSession);
        QCOMPARE(h.state().currentSession->id, held->callId);
        QCOMPARE(h.speaker, QList<bool>{false});
    }

    void attendedTransferHoldTimeout() {
        Harness h;
        FakeSipCall *c = h.activeOutgoing();
        c->ops.clear();
        QTest::ignoreMessage(QtWarningMsg, "SIP: Failed to initiate attended transfer: Hold timeout");
        // No hold event is raised, so the 60 ms hold time-out ends the attempt. The controller
        // then sends unhold to undo its request, places no second call and, unlike a failed blind
        // transfer, leaves no text on screen.
        QVERIFY(!awaitSync(h.controller->initiateAttendedTransfer(QStringLiteral("2003"))));
        QCOMPARE(c->ops, (QStringList{"hold", "unhold"}));
        QCOMPARE(h.agent()->placed.size(), 1);  // only the first call
        QVERIFY(!h.state().isTransferring);
        QVERIFY(!h.state().transferStatus);
    }

    void conference() {
        Harness h;
        // "Join" needs the agent only, not the registration.
        Q_EMIT h.agent()->transportConnected();
        // Only places the call and notes the room. No events are raised for that call, so it gets
        // no session and does not stand beside the next one.
        awaitSync(h.controller->dialConference(QStringLiteral("8000")));
        QCOMPARE(h.agent()->placed, QStringList{"sip:8000@pbx.test"});
        QCOMPARE(h.state().conferenceRoom, std::optional<QString>("8000"));
        QVERIFY(!awaitSync(h.controller->addToConference(QStringLiteral("2005"))));  // not registered

        // Registers along the way, through outgoing(), which makes addToConference() possible
        // further down.
        FakeSipCall *c = h.activeOutgoing(QStringLiteral("2002"));
        QVERIFY(!awaitSync(h.controller->mergeCallsToConference()));  // no consultation call, no extension
        h.controller->setConferenceExtension(QStringLiteral("8001"));
        QVERIFY(awaitSync(h.controller->addToConference(QStringLiteral("2005"))));
        FakeSipCall *consult = h.agent()->placedCalls.last();
        h.agent()->event(consult, T::callInitiation);
        QVERIFY(h.state().consultSession);

        // Returns true as soon as the REFER is sent, without waiting for a NOTIFY as
        // blindTransfer() does. The REFER goes out on the current call and names the conference
        // extension as its target.
        QVERIFY(awaitSync(h.controller->mergeCallsToConference()));
        QCOMPARE(c->ops.last(), QStringLiteral("refer:sip:8001@pbx.test"));
        QCOMPARE(h.state().transferStatus, std::optional<QString>("Sending to conference..."));
        QTest::ignoreMessage(QtWarningMsg, "SIP: Conference transfer failed: Not Found");
        c->referEvent(sip::ReferEventType::failed, QStringLiteral("Not Found"));
        // The cause, "Not Found", goes to the log only; the text on screen is the same for every
        // cause.
        QCOMPARE(h.state().transferStatus, std::optional<QString>("Failed: Conference transfer failed"));
        QCOMPARE(h.currentStatus(), QStringLiteral("active"));  // untouched

        // Without an agent the join is only logged.
        awaitSync(h.service->disconnect());
        QTest::ignoreMessage(QtWarningMsg, "Dial conference error: SIP not ready");
        awaitSync(h.controller->dialConference(QStringLiteral("8002")));
        // The room is still the one from the first join, as a join that fails must not replace it.
        QCOMPARE(h.state().conferenceRoom, std::optional<QString>("8000"));
    }
};

// Timers and queued calls need an event loop but no display, so a core application is enough.
QTEST_GUILESS_MAIN(TestCallController)
#include "tst_telephony_call_controller.moc"
