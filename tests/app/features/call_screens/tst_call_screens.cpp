// The incoming-call and active-call screens: what they show for each state,
// where and when they leave, the status line and colour, the controls and
// their highlights, the in-call keypad; and the dialer's move to the call.

#include "FakeCallOperations.h"

#include "features/app_shell/router/AppRouter.h"
#include "features/call_screens/domain/CallScreenRules.h"
#include "features/call_screens/presentation/ActiveCallController.h"
#include "features/call_screens/presentation/IncomingCallController.h"
#include "features/call_screens/presentation/PhoneController.h"
#include "features/calls/data/CallsRepository.h"
#include "shared/widgets/MessageBarController.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using corvane::test::FakeCallOperations;
using corvane::test::session;
using corvane::test::withCall;

// Lets SipState be a test column, which Qt stores in a QVariant. It has to stand outside any
// namespace.
Q_DECLARE_METATYPE(corvane::SipState)

namespace {

constexpr auto in = CallDirection::inbound;
constexpr auto out = CallDirection::outbound;

// What the routers in these tests get when they ask for the sign-in state, so the call screens'
// routes are open to them.
AuthState signedIn() {
    User u;
    u.id = 1;
    u.email = QStringLiteral("a@b.co");
    return AuthStateAuthenticated{u, QStringLiteral("t")};
}

// The state after Answer was pressed. Passing nullopt gives the gap in which the answer is under
// way but no session has been published yet.
SipState answering(std::optional<CallSession> call) {
    SipState s = test::registered();
    s.currentSession = std::move(call);
    s.isAnswering = true;
    return s;
}

// Puts the content and the place to leave for into one string, such as "progress -> /phone", or
// just "call" when the screen stays. One comparison then checks both.
QString describe(const CallScreenDecision &d) {
    return toString(d.content) + (d.leaveFor ? QStringLiteral(" -> ") + *d.leaveFor : QString());
}

// A fixed moment for the tests that run on their own clock, so that their elapsed times are exact.
QDateTime connectedAt() { return QDateTime(QDate(2025, 1, 5), QTime(15, 0, 10)); }

} // namespace

// Goes from the inside out. The first tests feed sessions and states to the plain rule functions
// behind the screens. The later ones build the real controllers on a FakeCallOperations and a real
// AppRouter: they set `calls->current` before construction, publish further states, and read the
// controller's properties, the fake's log and the router's location. Navigation is put off to a
// later turn of the event loop, so arrivals are awaited with QTRY_COMPARE, and a short qWait()
// comes before most checks that nothing moved.
class TestCallScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each state is given to both screens, because either may be open when it arrives. The columns
    // hold describe()'s form.
    void decisions_data() {
        QTest::addColumn<SipState>("state");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("active");
        const SipState none = test::registered();
        QTest::newRow("no call") << none << "progress -> /phone" << "progress -> /phone";
        // Without a session the answering flag alone keeps the active screen open. The row above,
        // which lacks the flag, sends both screens to the dialer.
        QTest::newRow("answering before the session is published")
            << answering(std::nullopt) << "progress -> /call" << "connecting";
        // The answering flag wins over the ringing status: the same session without it, in the
        // next row, stays on the incoming screen.
        QTest::newRow("answering a ringing call")
            << answering(session("a", in, CallStatus::ringing)) << "progress -> /call" << "call";
        QTest::newRow("inbound ringing") << withCall(session("a", in, CallStatus::ringing)) << "incoming" << "call";
        QTest::newRow("inbound active") << withCall(session("a", in, CallStatus::active)) << "progress -> /call"
                                        << "call";
        // Among the inbound states without the answering flag only active moves on to the call and
        // only ended goes to the dialer. Held and transferring leave the incoming screen as it is.
        QTest::newRow("inbound held") << withCall(session("a", in, CallStatus::held)) << "incoming" << "call";
        QTest::newRow("inbound transferring")
            << withCall(session("a", in, CallStatus::transferring)) << "incoming" << "call";
        QTest::newRow("inbound ended (caller gave up)")
            << withCall(session("a", in, CallStatus::ended)) << "progress -> /phone" << "progress -> /phone";
        // An outgoing call has no business on the incoming screen, which leaves for the dialer
        // even though the call is alive.
        QTest::newRow("outbound ringing") << withCall(session("b", out, CallStatus::ringing)) << "progress -> /phone"
                                          << "call";
        QTest::newRow("outbound ended") << withCall(session("b", out, CallStatus::ended)) << "progress -> /phone"
                                        << "progress -> /phone";
    }
    void decisions() {
        QFETCH(SipState, state);
        QFETCH(QString, incoming);
        QFETCH(QString, active);
        QCOMPARE(describe(incomingCallDecision(state)), incoming);
        QCOMPARE(describe(activeCallDecision(state)), active);
    }

    // The hours appear only from 3600 s on, so 3599 is still 59:59. 3723 is 3600 + 2 x 60 + 3,
    // hence 01:02:03.
    void elapsed_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00";
        QTest::newRow("five minutes nine seconds") << qint64(309) << "05:09";
        QTest::newRow("last minute before the hour") << qint64(3599) << "59:59";
        QTest::newRow("one hour adds hours") << qint64(3600) << "01:00:00";
        QTest::newRow("one hour two minutes three seconds") << qint64(3723) << "01:02:03";
        QTest::newRow("more than ten hours") << qint64(36000 + 61) << "10:01:01";
        // The elapsed time is a difference of two clock readings and can turn negative when the
        // system clock is set back.
        QTest::newRow("a clock that went back counts as zero") << qint64(-5) << "00:00";
    }
    void elapsed() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatElapsed(seconds), text);
    }

    // The text of a ringing call depends on its direction, while the colour depends on the status
    // alone. The status travels through the table as an int and is cast back in the test.
    void status_data() {
        QTest::addColumn<bool>("inbound");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("inbound ringing") << true << int(CallStatus::ringing) << "Connecting..." << QColor(0xFF1E3A8A);
        QTest::newRow("outbound ringing") << false << int(CallStatus::ringing) << "Calling..." << QColor(0xFF1E3A8A);
        QTest::newRow("active") << false << int(CallStatus::active) << "Connected" << QColor(0xFF065F46);
        QTest::newRow("held") << true << int(CallStatus::held) << "On Hold" << QColor(0xFF92400E);
        QTest::newRow("transferring") << false << int(CallStatus::transferring) << "Transferring..."
                                      << QColor(0xFF4C1D95);
        QTest::newRow("ended") << false << int(CallStatus::ended) << "Call Ended" << QColor(0xFF1E293B);
    }
    void status() {
        QFETCH(bool, inbound);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        const CallSession s = session("x", inbound ? in : out, CallStatus(status));
        QCOMPARE(callStatusText(s), text);
        QCOMPARE(callStatusColor(s.status), colour);
    }

    // The line under the caller, and the second call's line: the far end's
    // hold is said as such, our own hold wins over it.
    void statusLine_data() {
        // `line` is for the call on screen and `secondLine` for the other call. They differ only
        // while talking, where the first shows the time and the second just "Connected".
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("heldByRemote");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("secondLine");
        QTest::newRow("talking") << int(CallStatus::active) << false << "Ben Carter" << "01:05" << "Connected";
        QTest::newRow("held by the far end")
            << int(CallStatus::active) << true << "Ben Carter" << "On hold by Ben Carter" << "On hold by Ben Carter";
        // With no name to show, the number stands in for it.
        QTest::newRow("held by a far end without a name")
            << int(CallStatus::active) << true << "" << "On hold by 1002" << "On hold by 1002";
        QTest::newRow("held by both sides") << int(CallStatus::held) << true << "Ben Carter" << "On Hold" << "On Hold";
        QTest::newRow("held by us") << int(CallStatus::held) << false << "Ben Carter" << "On Hold" << "On Hold";
    }
    void statusLine() {
        QFETCH(int, status);
        QFETCH(bool, heldByRemote);
        QFETCH(QString, name);
        QFETCH(QString, line);
        QFETCH(QString, secondLine);
        CallSession s = session("x", in, CallStatus(status));
        s.remoteNumber = QStringLiteral("1002");
        // For the empty name the field is left unset rather than set to an empty string, which is
        // how a caller without a name looks in a session.
        if (!name.isEmpty())
            s.remoteName = name;
        // Keeps the flag in step with the status, since a session held on our side has both.
        s.isOnHold = s.status == CallStatus::held;
        s.isHeldByRemote = heldByRemote;
        s.connectedTime = QDateTime::currentDateTime().addSecs(-65);
        // The elapsed seconds are passed in, 65 for 01:05, so the result does not depend on when
        // the test runs.
        QCOMPARE(callStatusLine(s, 65), line);
        QCOMPARE(secondCallStatusText(s), secondLine);
    }

    // The expected text lists both rows of controls from left to right, with " | " between the
    // rows, so order, label, icon and highlight are checked together.
    void controls_data() {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<bool>("speaker");
        QTest::addColumn<bool>("onHold");
        QTest::addColumn<bool>("transferring");
        QTest::addColumn<bool>("conference");
        QTest::addColumn<QString>("expected");  // label:icon, "*" when highlighted
        QTest::newRow("plain call") << false << false << false << false << false
                                    << "Mute:mic Keypad:dialpad Speaker:volume_down | Hold:pause Transfer:phone_forwarded Conf:group";
        QTest::newRow("muted, speaker on")
            << true << true << false << false << false
            << "Mute:mic_off* Keypad:dialpad Speaker:volume_up* | Hold:pause Transfer:phone_forwarded Conf:group";
        QTest::newRow("on hold shows Resume")
            << false << false << true << false << false
            << "Mute:mic Keypad:dialpad Speaker:volume_down | Resume:play* Transfer:phone_forwarded Conf:group";
        QTest::newRow("transfer under way and a conference joined")
            << false << false << false << true << true
            << "Mute:mic Keypad:dialpad Speaker:volume_down | Hold:pause Transfer:phone_forwarded* Conf:group*";
    }
    void controls() {
        QFETCH(bool, muted);
        QFETCH(bool, speaker);
        QFETCH(bool, onHold);
        QFETCH(bool, transferring);
        QFETCH(bool, conference);
        QFETCH(QString, expected);
        // Hold sets the status here and the flag below, so the state is one that the screen can
        // really meet.
        CallSession s = session("x", out, onHold ? CallStatus::held : CallStatus::active);
        s.isMuted = muted;
        s.isSpeakerOn = speaker;
        s.isOnHold = onHold;
        SipState state = withCall(s);
        state.isTransferring = transferring;
        // A joined conference is recognised by its room; there is no separate flag to set.
        if (conference)
            state.conferenceRoom = QStringLiteral("3000");
        QStringList rows;
        for (const auto &row : callControlRows(state)) {
            QStringList items;
            // Gives for example "Mute:mic_off*" for a muted call and "Mute:mic" otherwise.
            for (const CallControl &c : row)
                items << c.label + QLatin1Char(':') + c.icon + (c.highlighted ? QStringLiteral("*") : QString());
            rows << items.join(QLatin1Char(' '));
        }
        QCOMPARE(rows.join(QStringLiteral(" | ")), expected);
    }

    // Without a name the number takes the name's line and the second line stays empty, so the
    // number is not shown twice. With a name each has its own line.
    void callerLine() {
        CallSession s = session("x", in, CallStatus::ringing);
        s.remoteNumber = QStringLiteral("5551234567");
        QCOMPARE(shownName(s), QStringLiteral("5551234567"));
        QCOMPARE(shownNumber(s), QString());
        s.remoteName = QStringLiteral("Ben Carter");
        QCOMPARE(shownName(s), QStringLiteral("Ben Carter"));
        QCOMPARE(shownNumber(s), QStringLiteral("5551234567"));
        s.remoteName = QStringLiteral("  ");  // a blank name is no name
        QCOMPARE(shownName(s), QStringLiteral("5551234567"));
    }

    // Answer shows the progress and then leaves for the call; an abandoned
    // call takes the screen to the dialer; Decline rejects with 603.
    void incomingScreen() {
        auto calls = std::make_shared<FakeCallOperations>();
        CallSession ringing = session("a", in, CallStatus::ringing);
        ringing.remoteName = QStringLiteral("Ben Carter");
        // Set before the controller is built, so the screen starts with the ringing call without a
        // publish.
        calls->current = withCall(ringing);
        AppRouter router([] { return signedIn(); });
        router.go(QStringLiteral("/incoming-call"));
        IncomingCallController screen(calls, &router);
        QCOMPARE(screen.content(), QStringLiteral("incoming"));
        QCOMPARE(screen.shownName(), QStringLiteral("Ben Carter"));
        QCOMPARE(screen.shownNumber(), QStringLiteral("1002"));
        QCOMPARE(screen.initials(), QStringLiteral("BC"));

        screen.answer();
        screen.answer();  // the controller's guard makes repeats harmless
        // Both presses reach the operations, so the screen itself does not filter repeats.
        QCOMPARE(calls->log, (QStringList{"answer", "answer"}));
        // The fake's answer only writes to the log. The move to the call is caused by this
        // published state, not by the button.
        calls->publish(answering(ringing));
        QCOMPARE(screen.content(), QStringLiteral("progress"));
        QCOMPARE(router.location(), QStringLiteral("/incoming-call"));  // not before the frame is done
        QTRY_COMPARE(router.location(), QStringLiteral("/call"));

        // Goes back with the same controller to check the next path. A plain ringing state must
        // not make it leave again, so the earlier move has no lasting effect.
        router.go(QStringLiteral("/incoming-call"));
        calls->publish(withCall(ringing));
        // Gives a wrongly scheduled move the time to happen, otherwise the check below would pass
        // too early.
        QTest::qWait(5);
        QCOMPARE(router.location(), QStringLiteral("/incoming-call"));
        screen.decline();
        // The log entry carries the reason and the SIP code. 603 is Decline, unlike the 486 that
        // the active screen sends.
        QCOMPARE(calls->log.last(), QStringLiteral("hangup incoming_call_decline_button 603"));
        // Ending the call is a second step: decline() only asks for it, and the screen leaves when
        // the ended state arrives.
        calls->publish(withCall(ringing.with([](CallSession &c) { c.status = CallStatus::ended; })));
        QCOMPARE(screen.shownName(), QStringLiteral("Ben Carter"));  // the caller stays while leaving
        QTRY_COMPARE(router.location(), QStringLiteral("/phone"));
    }

    // A second caller ringing in while the first still rings waits in the
    // bar above the first; its buttons act on the waiting call, the screen's
    // own buttons on the first; the screen stays meanwhile.
    void incomingScreenWithWaitingCall() {
        auto calls = std::make_shared<FakeCallOperations>();
        // The test keeps its own copy of the state, changes it step by step and publishes it
        // again, so the first call stays current until it is replaced below.
        SipState state = withCall(session("a", in, CallStatus::ringing));
        calls->current = state;
        AppRouter router([] { return signedIn(); });
        router.go(QStringLiteral("/incoming-call"));
        IncomingCallController screen(calls, &router);
        QSignalSpy changed(screen.secondCalls(), &SecondCallsController::changed);
        QVERIFY(!screen.secondCalls()->waitingVisible());

        CallSession waiting = session("b", in, CallStatus::ringing);
        waiting.remoteName = QStringLiteral("Dana Whitfield");
        waiting.remoteNumber = QStringLiteral("1004");
        state.waitingSession = waiting;
        calls->publish(state);
        // At least one signal is enough. How often the controller reports a single publish is not
        // fixed by this test.
        QVERIFY(changed.count() >= 1);
        QVERIFY(screen.secondCalls()->waitingVisible());
        // A ringing waiting call and a held second call are two separate displays, and only the
        // first may appear here.
        QVERIFY(!screen.secondCalls()->secondCallVisible());
        QCOMPARE(screen.secondCalls()->waitingName(), QStringLiteral("Dana Whitfield"));
        QCOMPARE(screen.secondCalls()->waitingNumber(), QStringLiteral("1004"));
        QCOMPARE(screen.shownName(), QStringLiteral("1002"));  // the first caller keeps the screen
        QCOMPARE(screen.content(), QStringLiteral("incoming"));
        screen.secondCalls()->declineWaiting();
        screen.secondCalls()->answerWaiting();
        screen.decline();
        // The log keeps the order of the presses and shows that the bar's buttons and the screen's
        // Decline run different operations.
        QCOMPARE(calls->log, (QStringList{"declineWaiting", "answerWaiting", "hangup incoming_call_decline_button 603"}));
        QTest::qWait(5);
        // The screen is still there after Decline because no state without the call has been
        // published.
        QCOMPARE(router.location(), QStringLiteral("/incoming-call"));

        // The same call published as current and waiting (while the engine
        // swaps them) is shown once.
        state.currentSession = waiting;
        calls->publish(state);
        QVERIFY(!screen.secondCalls()->waitingVisible());
        QCOMPARE(screen.secondCalls()->waitingName(), QString());
    }

    // "Connecting..." until the session is published, then the call; the
    // elapsed time from the first timer tick; "On Hold" while held, and the
    // time again after resuming, counted from the first connection.
    void activeScreenStatusLine() {
        // Runs the screen on a clock of its own and calls tick() by hand, so the elapsed times are
        // exact and the test never waits for them.
        auto calls = std::make_shared<FakeCallOperations>();
        calls->current = answering(std::nullopt);
        AppRouter router([] { return signedIn(); });
        router.go(QStringLiteral("/call"));
        QDateTime now = connectedAt();
        // The clock captures `now` by reference, so assigning to `now` moves the time the
        // controller sees.
        ActiveCallController screen(calls, &router, [&now] { return now; });
        QCOMPARE(screen.content(), QStringLiteral("connecting"));

        CallSession call = session("a", in, CallStatus::active);
        call.connectedTime = connectedAt();
        calls->publish(withCall(call));
        QCOMPARE(screen.content(), QStringLiteral("call"));
        // A fresh call shows the status text first. The time replaces it only with the tick below.
        QCOMPARE(screen.statusLine(), QStringLiteral("Connected"));
        QCOMPARE(screen.background(), QColor(0xFF065F46));
        // 309 s is 5 x 60 + 9, shown as 05:09.
        now = connectedAt().addSecs(309);
        screen.tick();
        QCOMPARE(screen.statusLine(), QStringLiteral("05:09"));

        CallSession held = call;
        held.status = CallStatus::held;
        held.isOnHold = true;
        calls->publish(withCall(held));
        // An hour passes on hold. The tick must not bring the time back while the call is held.
        now = now.addSecs(3600);
        screen.tick();
        QCOMPARE(screen.statusLine(), QStringLiteral("On Hold"));
        // Row 1, item 0 is the Hold button, which reads Resume while the call is on hold.
        QCOMPARE(screen.controlRows().at(1).toList().at(0).value<CallControl>().label, QStringLiteral("Resume"));
        // Publishes the original session with its first connected time. The hour on hold counts
        // too: 309 + 3600 = 3909 s, which is 01:05:09.
        calls->publish(withCall(call));
        screen.tick();
        QCOMPARE(screen.statusLine(), QStringLiteral("01:05:09"));
        QCOMPARE(router.location(), QStringLiteral("/call"));

        // Held by the far end: said so instead of the time, not as our hold.
        CallSession remoteHeld = call;
        remoteHeld.remoteName = QStringLiteral("Ben Carter");
        remoteHeld.isHeldByRemote = true;
        calls->publish(withCall(remoteHeld));
        screen.tick();
        QCOMPARE(screen.statusLine(), QStringLiteral("On hold by Ben Carter"));
        QCOMPARE(screen.controlRows().at(1).toList().at(0).value<CallControl>().label, QStringLiteral("Hold"));
        // The status is still active, so the far end's hold does not change the background to the
        // held colour.
        QCOMPARE(screen.background(), QColor(0xFF065F46));

        // The call ends: the dialer, on the next turn.
        calls->publish(test::registered());
        QCOMPARE(screen.content(), QStringLiteral("progress"));
        QTRY_COMPARE(router.location(), QStringLiteral("/phone"));
    }

    // A waiting call and a held second call beside the current one, and
    // what their buttons run.
    void activeScreenSecondCalls() {
        // Plays a second caller ringing in and being answered by publishing the states by hand.
        // The buttons only leave entries in the fake's log.
        auto calls = std::make_shared<FakeCallOperations>();
        SipState state = withCall(session("a", out, CallStatus::active));
        calls->current = state;
        AppRouter router([] { return signedIn(); });
        router.go(QStringLiteral("/call"));
        ActiveCallController screen(calls, &router);
        QVERIFY(!screen.secondCalls()->waitingVisible());
        QVERIFY(!screen.secondCalls()->secondCallVisible());

        CallSession waiting = session("b", in, CallStatus::ringing);
        waiting.remoteName = QStringLiteral("Dana Whitfield");
        waiting.remoteNumber = QStringLiteral("1004");
        state.waitingSession = waiting;
        calls->publish(state);
        QVERIFY(screen.secondCalls()->waitingVisible());
        QCOMPARE(screen.secondCalls()->waitingName(), QStringLiteral("Dana Whitfield"));
        QCOMPARE(screen.secondCalls()->waitingNumber(), QStringLiteral("1004"));
        QCOMPARE(screen.secondCalls()->waitingInitials(), QStringLiteral("DW"));
        screen.secondCalls()->answerWaiting();
        screen.secondCalls()->declineWaiting();

        CallSession held = session("a", out, CallStatus::held);
        held.isOnHold = true;
        // After the answer the former waiting call is the current one and the first call moves to
        // consultSession, held. The copied state also has no waitingSession any more, so the bar
        // has to disappear.
        state = withCall(waiting.with([](CallSession &s) { s.status = CallStatus::active; }));
        state.consultSession = held;
        calls->publish(state);
        QVERIFY(!screen.secondCalls()->waitingVisible());
        QVERIFY(screen.secondCalls()->secondCallVisible());
        QCOMPARE(screen.secondCalls()->secondCallStatus(), QStringLiteral("On Hold"));
        screen.secondCalls()->swapCalls();
        screen.secondCalls()->hangupSecondCall();
        // Each button maps to exactly one operation, in the order pressed above.
        QCOMPARE(calls->log, (QStringList{"answerWaiting", "declineWaiting", "swapCalls", "hangupSecondCall"}));
        QCOMPARE(router.location(), QStringLiteral("/call"));
    }

    // A refused hold shows on the screen of the call it concerns only.
    void activeScreenHoldFailure() {
        auto calls = std::make_shared<FakeCallOperations>();
        SipState state = withCall(session("a", out, CallStatus::active));
        calls->current = state;
        AppRouter router([] { return signedIn(); });
        router.go(QStringLiteral("/call"));
        ActiveCallController screen(calls, &router);
        QCOMPARE(screen.holdFailure(), QString());
        // The notice carries the id of the call it belongs to, here "a", and the screen compares
        // it with the current session.
        state.holdFailure = CallNotice{QStringLiteral("a"), QStringLiteral("Hold failed: Not Acceptable Here")};
        calls->publish(state);
        QCOMPARE(screen.holdFailure(), QStringLiteral("Hold failed: Not Acceptable Here"));
        // Both calls and the notice are still in the state, only their places have changed. The
        // message disappears because the call on screen is now "b".
        state.consultSession = state.currentSession;
        state.currentSession = session("b", in, CallStatus::active);  // swapped: the other call on screen
        calls->publish(state);
        QCOMPARE(screen.holdFailure(), QString());
    }

    // Mute, speaker and hold go straight to the call operations. Transfer and conference first
    // need a sheet, so the controller only emits a signal for them and nothing reaches the log.
    void activeScreenControls() {
        auto calls = std::make_shared<FakeCallOperations>();
        calls->current = withCall(session("b", out, CallStatus::active));
        AppRouter router([] { return signedIn(); });
        ActiveCallController screen(calls, &router);
        QSignalSpy transfer(&screen, &ActiveCallController::transferDialogRequested);
        QSignalSpy conference(&screen, &ActiveCallController::conferenceDialogRequested);
        for (const char *key : {"mute", "speaker", "hold", "transfer", "conference"})
            screen.activate(QString::fromLatin1(key));
        screen.addParticipant();
        screen.hangup();
        // Hanging up an active call sends its own reason and 486, not the 603 of a declined
        // incoming call.
        QCOMPARE(calls->log, (QStringList{"toggleMute", "toggleSpeaker", "toggleHold",
                                          "hangup active_call_button 486"}));
        QCOMPARE(transfer.count(), 1);
        // One from the conference control and one from addParticipant(), which opens the same
        // sheet.
        QCOMPARE(conference.count(), 2);
    }

    // Three quick keys show "123" and reach the call as DTMF; the line empties
    // a while after the last key, each key starting the wait again; closing
    // the keypad empties it at once. Only lower bounds of the time are
    // checked, so a loaded machine cannot fail it.
    void inCallKeypad() {
        auto calls = std::make_shared<FakeCallOperations>();
        calls->current = withCall(session("b", out, CallStatus::active));
        AppRouter router([] { return signedIn(); });
        ActiveCallController screen(calls, &router);
        // Checks the normal timeout as a constant. The test itself then uses a shorter one to save
        // time.
        QCOMPARE(ActiveCallController::typedKeysTimeout, 3000);
        constexpr int timeout = 1000;
        constexpr int gap = 300;
        screen.setTypedKeysTimeout(timeout);
        screen.activate(QStringLiteral("keypad"));
        QVERIFY(screen.keypadVisible());
        screen.pressKey(QStringLiteral("1"));
        screen.pressKey(QStringLiteral("2"));
        // The pause is shorter than the timeout, so "12" is still there when 3 is pressed. Counted
        // from key 2 the line would empty about 700 ms after key 3, which is below the 900 ms
        // demanded further down.
        QTest::qWait(gap);
        screen.pressKey(QStringLiteral("3"));
        QElapsedTimer sinceLastKey;
        // Started after the key was handled, so it reads slightly less than the real wait. The
        // tenth taken off the timeout below leaves room for that and for a timer that fires a
        // little early.
        sinceLastKey.start();
        QCOMPARE(screen.typedKeys(), QStringLiteral("123"));
        // The 5000 ms are only a limit for giving up. The check goes on as soon as the line is
        // empty.
        QTRY_COMPARE_WITH_TIMEOUT(screen.typedKeys(), QString(), 5000);
        // Without the restart the line would empty `gap` ms earlier than this.
        QVERIFY2(sinceLastKey.elapsed() >= timeout * 9 / 10,
                 qPrintable(QStringLiteral("emptied %1 ms after the last key").arg(sinceLastKey.elapsed())));
        // Emptying the line is a matter of display only: the keys were sent as they were pressed,
        // one DTMF each, and clearing them sends nothing.
        QCOMPARE(calls->log, (QStringList{"dtmf 1", "dtmf 2", "dtmf 3"}));

        // Leaves a key on the line so that closing has something to clear. The check follows
        // directly, without time for the timeout to do it instead.
        screen.pressKey(QStringLiteral("#"));
        screen.closeKeypad();
        QVERIFY(!screen.keypadVisible());
        QCOMPARE(screen.typedKeys(), QString());
    }

    void conferenceBar() {
        auto calls = std::make_shared<FakeCallOperations>();
        calls->current = withCall(session("b", out, CallStatus::active));
        AppRouter router([] { return signedIn(); });
        ActiveCallController screen(calls, &router);
        QVERIFY(!screen.conferenceBarVisible());
        // Copies the running state and adds only the room, so the call itself stays the same and
        // the bar's appearance is due to the room alone.
        SipState joined = calls->current;
        joined.conferenceRoom = QStringLiteral("3000");
        calls->publish(joined);
        QVERIFY(screen.conferenceBarVisible());
        QCOMPARE(screen.conferenceTitle(), QStringLiteral("Conference (1)"));
    }

    // The dialer opens the call screen when an outgoing call appears, once.
    void phoneFollowsOutgoingCall() {
        auto calls = std::make_shared<FakeCallOperations>();
        calls->current = test::registered();
        AppRouter router([] { return signedIn(); });
        // The dialer must be the current location first, because the test checks both that it
        // stays and that the call is opened on top of it.
        router.go(QStringLiteral("/phone"));
        MessageBarController messages;
        PhoneController phone(calls, nullptr, std::make_shared<SelectedCallerIdNotifier>(), &router, &messages);
        QSignalSpy unfocus(&phone, &PhoneController::unfocusRequested);

        calls->publish(withCall(session("in", in, CallStatus::ringing)));  // inbound: not the dialer's business
        // Ends the inbound call before the outgoing one, so the dialer sees the latter appear from
        // a state without a call.
        calls->publish(test::registered());
        QTest::qWait(5);
        QCOMPARE(router.location(), QStringLiteral("/phone"));

        calls->publish(withCall(session("b", out, CallStatus::ringing)));
        // The request to give up the keyboard focus comes at once, while the move to the call
        // screen is awaited.
        QCOMPARE(unfocus.count(), 1);
        QTRY_COMPARE(router.location(), QStringLiteral("/call"));
        QCOMPARE(router.depth(), 2);  // pushed: back returns to the dialer
        // The user goes back while the call still runs. The next state of the same call "b" must
        // not open the screen again, nor ask for the focus a second time.
        router.pop();
        calls->publish(withCall(session("b", out, CallStatus::active)));
        QTest::qWait(5);
        QCOMPARE(router.location(), QStringLiteral("/phone"));
        QCOMPARE(unfocus.count(), 1);
    }

    // The call already exists when the controller is built, so its later change to active is not a
    // new call. Without that distinction nobody could open the dialer during a call.
    void phoneOpenedDuringACallStays() {
        auto calls = std::make_shared<FakeCallOperations>();
        calls->current = withCall(session("b", out, CallStatus::ringing));
        AppRouter router([] { return signedIn(); });
        router.go(QStringLiteral("/phone"));
        PhoneController phone(calls, nullptr, std::make_shared<SelectedCallerIdNotifier>(), &router, nullptr);
        calls->publish(withCall(session("b", out, CallStatus::active)));
        QTest::qWait(5);
        QCOMPARE(router.location(), QStringLiteral("/phone"));
    }

    // The caller ID starts as the first number and returns to it whenever
    // the list changes.
    void callerId() {
        auto calls = std::make_shared<FakeCallOperations>();
        auto selected = std::make_shared<SelectedCallerIdNotifier>();
        AppRouter router([] { return signedIn(); });
        PhoneController phone(calls, nullptr, selected, &router, nullptr);
        // With no numbers yet there is no selection: index -1 on the screen and no id in the
        // shared notifier.
        QCOMPARE(phone.callerIdIndex(), -1);
        QCOMPARE(selected->state(), std::optional<qint64>());

        // The ids 7 and 9 differ from the list positions 0 and 1, so the test would notice an
        // index stored in place of an id.
        PhoneNumber a;
        a.id = 7;
        a.number = QStringLiteral("+15550100100");
        a.formattedNumber = QStringLiteral("(555) 010-0100");
        PhoneNumber b = a;
        b.id = 9;
        b.formattedNumber = QStringLiteral("(555) 010-0200");
        phone.setPhoneNumbers({a, b});
        // The list offers the formatted numbers, while the notifier receives the id of the chosen
        // one.
        QCOMPARE(phone.callerIds(), (QStringList{"(555) 010-0100", "(555) 010-0200"}));
        QCOMPARE(phone.callerIdIndex(), 0);
        QCOMPARE(selected->state(), std::optional<qint64>(7));

        phone.selectCallerId(1);
        QCOMPARE(selected->state(), std::optional<qint64>(9));
        // Guards the user's choice against a refresh that brings nothing new.
        phone.setPhoneNumbers({a, b});  // the same list: the choice stays
        QCOMPARE(selected->state(), std::optional<qint64>(9));
        // Any difference counts as a changed list, even an unread count that the caller ID list
        // does not show.
        b.unreadMessagesCount = 3;
        phone.setPhoneNumbers({a, b});  // a changed list: back to the first
        QCOMPARE(phone.callerIdIndex(), 0);
        QCOMPARE(selected->state(), std::optional<qint64>(7));
        // When the last number goes, the selection is cleared in both places, so no call can start
        // with an id that is no longer listed.
        phone.setPhoneNumbers({});
        QCOMPARE(phone.callerIdIndex(), -1);
        QCOMPARE(selected->state(), std::optional<qint64>());
    }
};

QTEST_MAIN(TestCallScreens)
#include "tst_call_screens.moc"
