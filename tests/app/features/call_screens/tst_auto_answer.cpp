// Auto-answer: which call may be answered by itself, the 3-second countdown
// on the incoming screen, and what stops it (decline, the call going, a
// second call, the setting going off).

#include "FakeCallOperations.h"

#include "features/call_screens/domain/AutoAnswer.h"
#include "features/call_screens/presentation/IncomingCallController.h"

#include <QTest>

// Test columns of type SipState are stored in a QVariant, which needs the type declared to Qt's
// meta system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(corvane::SipState)

using namespace corvane;
using namespace corvane::test;

namespace {
// Sets only what the tests depend on; the other fields keep their defaults.
CallSession call(const QString &id, CallDirection direction, CallStatus status) {
    CallSession session;
    session.id = id;
    session.direction = direction;
    session.status = status;
    session.remoteNumber = QStringLiteral("+15550100");
    return session;
}

// The one situation in which a call may be answered by itself: registered, one inbound call
// ringing and nothing beside it. The tests start from it and break one condition at a time.
SipState ringingAlone() {
    SipState state;
    state.status = SipConnectionStatus::registered;
    state.currentSession = call(QStringLiteral("in-1"), CallDirection::inbound, CallStatus::ringing);
    return state;
}

/// Ticks only when the test says so.
class ManualTicker : public CountdownTicker {
public:
    bool running = false;
    void start() override { running = true; }
    void stop() override { running = false; }
    // A tick after stop() is dropped, as with a real stopped timer. The tests can therefore keep
    // firing after an interruption and see whether the controller really stopped the countdown.
    void fire() {
        if (running)
            Q_EMIT tick();
    }
};
} // namespace

// First checks the rule that picks the call to answer as a plain function over states, then the
// countdown in IncomingCallController. The countdown runs on a ManualTicker instead of real time,
// and the fake's log shows whether the call was answered.
class TestAutoAnswer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void candidate_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<SipState>("state");
        QTest::addColumn<QString>("callId");
        const SipState alone = ringingAlone();
        // The states below mostly copy `alone` and change one thing, so a failing row points at
        // the condition that is not respected. An empty callId means that no call may be answered.
        SipState answering = alone;
        answering.isAnswering = true;
        SipState outbound = alone;
        outbound.currentSession = call(QStringLiteral("out-1"), CallDirection::outbound, CallStatus::ringing);
        SipState active = alone;
        active.currentSession = alone.currentSession->with([](CallSession &s) { s.status = CallStatus::active; });
        SipState waiting;
        waiting.currentSession = call(QStringLiteral("up-1"), CallDirection::inbound, CallStatus::active);
        waiting.waitingSession = call(QStringLiteral("in-2"), CallDirection::inbound, CallStatus::ringing);
        SipState consulting = alone;
        consulting.consultSession = call(QStringLiteral("held-1"), CallDirection::outbound, CallStatus::held);
        QTest::newRow("ringing alone, setting on") << true << alone << "in-1";
        QTest::newRow("setting off") << false << alone << "";
        QTest::newRow("answer already on its way") << true << answering << "";
        QTest::newRow("our own outgoing call") << true << outbound << "";
        QTest::newRow("already answered") << true << active << "";
        QTest::newRow("rings while another call is up") << true << waiting << "";
        QTest::newRow("another call held beside it") << true << consulting << "";
        QTest::newRow("no call") << true << SipState{} << "";
    }
    void candidate() {
        QFETCH(bool, enabled);
        QFETCH(SipState, state);
        QFETCH(QString, callId);
        // No candidate becomes an empty string, so one column covers both outcomes.
        QCOMPARE(autoAnswerCandidate(enabled, state).value_or(QString()), callId);
    }

    // The incoming screen counts 3, 2, 1 and answers once; what the user or
    // the call does on the way stops it, and a stopped call is not counted again.
    void countdown_data() {
        QTest::addColumn<QString>("interruption");
        QTest::addColumn<int>("afterTicks");
        QTest::addColumn<bool>("answered");
        QTest::newRow("runs out") << "" << 0 << true;
        QTest::newRow("declined after one second") << "decline" << 1 << false;
        QTest::newRow("caller hangs up") << "gone" << 2 << false;
        QTest::newRow("setting turned off") << "setting off" << 1 << false;
        QTest::newRow("setting off and on again") << "setting off and on" << 1 << false;
    }
    void countdown() {
        QFETCH(QString, interruption);
        QFETCH(int, afterTicks);
        QFETCH(bool, answered);
        auto calls = std::make_shared<FakeCallOperations>();
        calls->current = ringingAlone();
        bool enabled = true;
        auto ticker = std::make_unique<ManualTicker>();
        // The controller takes ownership of the ticker below, so the raw pointer for firing it is
        // taken first.
        ManualTicker *ticks = ticker.get();
        IncomingCallController controller(calls, nullptr);
        controller.enableAutoAnswer([&enabled] { return enabled; }, std::move(ticker));
        // The call was already ringing when auto-answer was enabled, so the count starts at once,
        // before any tick.
        QCOMPARE(controller.autoAnswerSeconds(), 3);

        for (int i = 0; i < afterTicks; ++i)
            ticks->fire();
        if (interruption == "decline") {
            controller.decline();
        } else if (interruption == "gone") {
            SipState ended = calls->current;
            ended.currentSession = ended.currentSession->with([](CallSession &s) { s.status = CallStatus::ended; });
            calls->publish(ended);
        } else if (interruption.startsWith("setting off")) {
            enabled = false;
            controller.refreshAutoAnswer();
            // Matches only "setting off and on". The same call is still ringing and the setting is
            // on again, yet the count must stay at 0.
            if (interruption.endsWith("on")) {
                enabled = true;
                controller.refreshAutoAnswer();
            }
        }
        if (!interruption.isEmpty())
            QCOMPARE(controller.autoAnswerSeconds(), 0);
        // Two ticks more than the countdown needs. An uninterrupted call must still be answered
        // only once, and an interrupted one must not resume.
        for (int i = 0; i < 5; ++i)
            ticks->fire();

        QCOMPARE(calls->log.count(QStringLiteral("answer")), answered ? 1 : 0);
        QCOMPARE(controller.autoAnswerSeconds(), 0);
    }

    // Without the setting nothing counts; the screen shows no countdown.
    void offByDefault() {
        // Checks 0 both before enableAutoAnswer() and after it with the setting off. The empty log
        // shows that the tick caused no operation at all.
        auto calls = std::make_shared<FakeCallOperations>();
        calls->current = ringingAlone();
        IncomingCallController controller(calls, nullptr);
        QCOMPARE(controller.autoAnswerSeconds(), 0);
        auto ticker = std::make_unique<ManualTicker>();
        ManualTicker *ticks = ticker.get();
        controller.enableAutoAnswer([] { return false; }, std::move(ticker));
        ticks->fire();
        QCOMPARE(controller.autoAnswerSeconds(), 0);
        QVERIFY(calls->log.isEmpty());
    }
};

// These tests need an event loop at most, no window, so they run without a display.
QTEST_GUILESS_MAIN(TestAutoAnswer)
#include "tst_auto_answer.moc"
