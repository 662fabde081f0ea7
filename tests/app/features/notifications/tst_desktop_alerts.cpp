// Which calls raise desktop notifications (ringing in the background,
// missed), and what the tray tells.

#include "features/desktop_alerts/domain/CallAlertTracker.h"
#include "features/desktop_alerts/domain/TrayStatus.h"

#include <QTest>

using namespace corvane;

namespace {

// The rows differ in id, status and direction; run reports ids alone, so one number and name serve
// them all.
CallSession call(const QString &id, CallStatus status, CallDirection direction = CallDirection::inbound) {
    CallSession s;
    s.id = id;
    s.direction = direction;
    s.status = status;
    s.remoteNumber = QStringLiteral("1999");
    s.remoteName = QStringLiteral("Echo Bot");
    return s;
}

/// One step of a call's life: the calls of the published state, whether the
/// window is in front, whether this client declined the call first.
struct Step {
    QList<CallSession> calls;
    bool inForeground = false;
    // Empty when nothing was declined in this step.
    QString declined;
};

/// What a run of steps did, summed: "show:a", "cancel:a", "missed:a".
QStringList run(const QList<Step> &steps) {
    // One tracker lives through all steps of a run, since an effect depends on what earlier steps
    // showed; a new run starts with no memory.
    CallAlertTracker tracker;
    QStringList out;
    for (const Step &step : steps) {
        // The decline is told before the calls of the same step, so the tracker already knows of
        // it when it sees the call ended.
        if (!step.declined.isEmpty())
            tracker.declinedLocally(step.declined);
        const CallAlertEffects e = tracker.onCalls(step.calls, step.inForeground);
        // Within a step the order is show, cancel, missed, and expected lists must follow it.
        // Ringing and then ended gives "show:a" from the first step, then "cancel:a" and
        // "missed:a" from the second.
        for (const AlertedCall &c : e.showRinging)
            out << QStringLiteral("show:") + c.id;
        for (const QString &id : e.cancelRinging)
            out << QStringLiteral("cancel:") + id;
        for (const AlertedCall &c : e.missed)
            out << QStringLiteral("missed:") + c.id;
    }
    return out;
}

} // namespace

// Lets QList<Step> travel through the QVariant behind addColumn and QFETCH. The macro has to stand
// outside any namespace, after Step is complete.
Q_DECLARE_METATYPE(QList<Step>)

class TestDesktopAlerts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void callAlerts_data() {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("effects");
        const CallSession ringing = call(QStringLiteral("a"), CallStatus::ringing);
        const CallSession active = call(QStringLiteral("a"), CallStatus::active);
        const CallSession ended = call(QStringLiteral("a"), CallStatus::ended);

        // Each inner pair of braces is one Step, and {{}} is a step with no calls. Going active
        // cancels the ringing notification, and the later end is not a missed call.
        QTest::newRow("background, answered")
            << QList<Step>{{{ringing}}, {{active}}, {{ended}}, {{}}} << QStringList{"show:a", "cancel:a"};
        QTest::newRow("background, caller gave up")
            << QList<Step>{{{ringing}}, {{ended}}, {{}}} << QStringList{"show:a", "cancel:a", "missed:a"};
        // A ringing call that vanishes without an ended state counts the same as one the caller
        // gave up.
        QTest::newRow("background, call gone from the state")
            << QList<Step>{{{ringing}}, {{}}} << QStringList{"show:a", "cancel:a", "missed:a"};
        QTest::newRow("background, declined here")
            << QList<Step>{{{ringing}}, {{ended}, false, QStringLiteral("a")}} << QStringList{"show:a", "cancel:a"};
        // Nothing was shown, so there is nothing to cancel either: the result holds no "cancel:a".
        QTest::newRow("in front: no ringing notification, still missed")
            << QList<Step>{{{ringing}, true}, {{ended}, true}} << QStringList{"missed:a"};
        QTest::newRow("in front, answered") << QList<Step>{{{ringing}, true}, {{active}, true}, {{}, true}} << QStringList{};
        QTest::newRow("repeated ringing state shows once")
            << QList<Step>{{{ringing}}, {{ringing}}, {{ringing}}} << QStringList{"show:a"};
        QTest::newRow("outbound calls are not alerted")
            << QList<Step>{{{call(QStringLiteral("o"), CallStatus::ringing, CallDirection::outbound)}}, {{}}} << QStringList{};
        // The active call x is in both steps and yields no effect; only a, which drops out while
        // ringing, is cancelled and missed.
        QTest::newRow("a waiting call beside an active one")
            << QList<Step>{{{call(QStringLiteral("x"), CallStatus::active), ringing}},
                           {{call(QStringLiteral("x"), CallStatus::active)}}}
            << QStringList{"show:a", "cancel:a", "missed:a"};
    }
    void callAlerts() {
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, effects);
        QCOMPARE(run(steps), effects);
    }

    void trayTexts_data() {
        QTest::addColumn<int>("registration");
        QTest::addColumn<int>("unread");
        QTest::addColumn<bool>("dnd");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("badge");
        // The status is stored as an int column and cast back to the enum in trayTexts.
        QTest::newRow("registered, nothing unread")
            << int(SipConnectionStatus::registered) << 0 << false << "Corvane Softphone\nRegistered" << "";
        QTest::newRow("one unread") << int(SipConnectionStatus::registered) << 1 << false
                                    << "Corvane Softphone\nRegistered\n1 unread message" << "1";
        // Only the badge is capped: 120 gives "99+", while the tool tip keeps the full number.
        QTest::newRow("connecting, many unread") << int(SipConnectionStatus::connecting) << 120 << false
                                                 << "Corvane Softphone\nConnecting…\n120 unread messages" << "99+";
        // With nothing unread the tool tip has no message line, so the do not disturb line follows
        // the connection line directly.
        QTest::newRow("offline, do not disturb") << int(SipConnectionStatus::disconnected) << 0 << true
                                                 << "Corvane Softphone\nOffline\nDo not disturb" << "";
        QTest::newRow("error") << int(SipConnectionStatus::error) << 3 << false
                               << "Corvane Softphone\nConnection error\n3 unread messages" << "3";
    }
    void trayTexts() {
        QFETCH(int, registration);
        QFETCH(int, unread);
        QFETCH(bool, dnd);
        QFETCH(QString, toolTip);
        QFETCH(QString, badge);
        TrayStatus status{SipConnectionStatus(registration), unread, dnd};
        QCOMPARE(status.toolTip(), toolTip);
        QCOMPARE(status.badgeText(), badge);
    }
};

// Supplies main and the application object; the .moc include below is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(TestDesktopAlerts)
#include "tst_desktop_alerts.moc"
