// The transient message bar: how long a message shows, and how a new message
// replaces the one showing.

#include "shared/widgets/MessageBarController.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;

// Drives a MessageBarController through real timers and compares what it reports: text, error
// flag, visibility, serial and remaining time. Each test builds its own controller, so nothing
// carries over between rows. Signal spies count state changes and also run the event loop, without
// which the bar's time would never run out.
class TestMessageBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsForItsTime_data() {
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("expected");
        QTest::newRow("default") << -2 << 4000;  // -2: call without a duration
        QTest::newRow("zero falls back to the default") << 0 << 4000;
        QTest::newRow("negative falls back to the default") << -1 << 4000;
        QTest::newRow("own time") << 1500 << 1500;
    }
    void showsForItsTime() {
        QFETCH(int, duration);
        QFETCH(int, expected);
        MessageBarController bar;
        QCOMPARE(bar.remainingTime(), -1);
        if (duration == -2)
            bar.show(QStringLiteral("Copied"));
        else
            bar.show(QStringLiteral("Copied"), false, duration);
        QVERIFY(bar.isVisible());
        QCOMPARE(bar.text(), QStringLiteral("Copied"));
        QVERIFY(!bar.isError());
        QVERIFY(bar.remainingTime() <= expected);
        // The time is already running when it is read, so a window is accepted: for 1500 ms,
        // anything above 1300 and up to 1500.
        QVERIFY(bar.remainingTime() > expected - 200);
    }

    void hidesWhenTheTimeIsUp() {
        MessageBarController bar;
        QSignalSpy changed(&bar, &StateNotifierBase::stateChanged);
        QElapsedTimer elapsed;
        elapsed.start();
        bar.show(QStringLiteral("Invalid credentials"), true, 80);
        // The spy exists before show(), so this count proves that showing reports exactly one
        // change, and does so before show() returns.
        QCOMPARE(changed.count(), 1);
        QVERIFY(bar.isError());
        // Waits for a further change after the one already counted, which is the bar hiding
        // itself.
        QVERIFY(changed.wait(2000));
        // Leaves 5 ms of the 80 for a timer that fires slightly early.
        QVERIFY(elapsed.elapsed() >= 75);
        QVERIFY(!bar.isVisible());
        // The text stays while the bar fades out.
        QCOMPARE(bar.text(), QStringLiteral("Invalid credentials"));
        QCOMPARE(bar.remainingTime(), -1);
    }

    void newMessageReplacesTheOneShowing_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("secondIsError");
        QTest::newRow("other text, error") << "Saved" << "Network error" << true;
        QTest::newRow("error replaced by info") << "Network error" << "Saved" << false;
        QTest::newRow("same text again") << "Network error" << "Network error" << true;
    }
    void newMessageReplacesTheOneShowing() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, secondIsError);
        MessageBarController bar;
        // The first message carries the opposite error flag, so a flag left over from it would be
        // noticed.
        bar.show(first, !secondIsError, 300);
        const int firstSerial = bar.serial();
        // More than half of the first 300 ms must be gone. The old end is then under 150 ms away,
        // and the 290 ms check below can tell a restarted time from the old one still running.
        QTRY_VERIFY(bar.remainingTime() < 150);

        QSignalSpy changed(&bar, &StateNotifierBase::stateChanged);
        QElapsedTimer sinceSecond;
        sinceSecond.start();
        bar.show(second, secondIsError, 300);
        // A repeated text is still a new message.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(bar.serial(), firstSerial + 1);
        QCOMPARE(bar.text(), second);
        QCOMPARE(bar.isError(), secondIsError);

        // The time starts again: the bar outlives the first message's end.
        QVERIFY(changed.wait(2000));
        QVERIFY(!bar.isVisible());
        QVERIFY2(sinceSecond.elapsed() >= 290, qPrintable(QString::number(sinceSecond.elapsed())));
    }

    void dismissAndEmptyTextHide_data() {
        QTest::addColumn<bool>("byDismiss");
        QTest::newRow("dismiss") << true;
        QTest::newRow("empty text") << false;
    }
    void dismissAndEmptyTextHide() {
        QFETCH(bool, byDismiss);
        MessageBarController bar;
        bar.show(QStringLiteral("Saved"));
        if (byDismiss)
            bar.dismiss();
        else
            bar.show(QString());
        QVERIFY(!bar.isVisible());
        QCOMPARE(bar.remainingTime(), -1);
    }
};

QTEST_MAIN(TestMessageBar)
#include "tst_message_bar.moc"
