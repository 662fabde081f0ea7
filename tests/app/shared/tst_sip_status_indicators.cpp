// The connection indicators' tables: the banner above the dial pads and the
// four signal bars, per telephony status.

#include "features/sip/presentation/SipStatusStyle.h"
#include "shared/widgets/StatusColors.h"

#include <QTest>

using namespace corvane;

namespace {

// Checks the plain values SipStatusStyle derives from a status string: the banner's label, icon,
// colours and trailing mark, and the colours and sizes of the signal bars. Each row sets the
// status on a fresh style object and reads the results back directly. The helper here builds the
// expected colour of an unlit bar, the full colour at 0.2 opacity; the lists are compared exactly,
// so the style has to use the same opacity. No window is needed, hence the main without a GUI.
QColor faint(QColor color) {
    color.setAlphaF(0.2f);
    return color;
}

} // namespace

class TestSipStatusIndicators : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void banner_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<QString>("trailing");
        QTest::newRow("disconnected") << "disconnected" << true << "Disconnected" << "cloud_off" << StatusColors::grey()
                                      << "refresh";
        QTest::newRow("connecting") << "connecting" << true << "Connecting..." << "cloud_sync" << StatusColors::amber()
                                    << "spinner";
        // Connected is not yet registered: the banner stays, amber as while connecting, but
        // without a spinner.
        QTest::newRow("connected") << "connected" << true << "Connected" << "cloud_sync" << StatusColors::amber()
                                   << "none";
        QTest::newRow("error") << "error" << true << "Error" << "cloud_off" << StatusColors::red() << "refresh";
        // The hidden banner still has a defined colour, and the test compares it like the others.
        QTest::newRow("registered") << "registered" << false << "" << "" << StatusColors::green() << "none";
        QTest::newRow("unknown text reads as disconnected") << "bogus" << true << "Disconnected" << "cloud_off"
                                                            << StatusColors::grey() << "refresh";
    }

    void banner() {
        QFETCH(QString, status);
        QFETCH(bool, visible);
        QFETCH(QString, label);
        QFETCH(QString, icon);
        QFETCH(QColor, color);
        QFETCH(QString, trailing);
        SipStatusStyle style;
        style.setStatus(status);
        QCOMPARE(style.bannerVisible(), visible);
        QCOMPARE(style.label(), label);
        QCOMPARE(style.icon(), icon);
        QCOMPARE(style.color(), color);
        QCOMPARE(style.trailing(), trailing);
        // The background is the same colour, faint.
        QCOMPARE(style.background().rgb(), color.rgb());
        QVERIFY(style.background().alphaF() < 0.3);
    }

    void signalBars_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QVariantList>("colors");
        const QColor grey = StatusColors::grey(), orange = StatusColors::orange(), green = StatusColors::green(),
                     red = StatusColors::red();
        QTest::newRow("disconnected") << "disconnected"
                                      << QVariantList{faint(grey), faint(grey), faint(grey), faint(grey)};
        QTest::newRow("connecting") << "connecting" << QVariantList{orange, faint(orange), faint(orange), faint(orange)};
        QTest::newRow("connected: two orange bars") << "connected"
                                                    << QVariantList{orange, orange, faint(orange), faint(orange)};
        QTest::newRow("registered") << "registered" << QVariantList{green, green, green, green};
        // No bar is lit at full strength here, unlike connecting, which lights the first.
        QTest::newRow("error: four faint red bars") << "error" << QVariantList{faint(red), faint(red), faint(red), faint(red)};
    }

    void signalBars() {
        QFETCH(QString, status);
        QFETCH(QVariantList, colors);
        SipStatusStyle style;
        style.setStatus(status);
        style.setSize(18);
        QCOMPARE(style.barColors(), colors);
        // Bottom-aligned bars of 0.4, 0.6, 0.8 and 1.0 times the size, 4 wide.
        QVariantList heights;
        for (qreal h : {7.2, 10.8, 14.4, 18.0})
            heights.append(h);
        const QVariantList actual = style.barHeights();
        // A wrong count ends the test here, before the loop reads four entries by index.
        QCOMPARE(actual.size(), 4);
        // The heights are products such as 18 * 0.4, which may differ from the literal 7.2 in the
        // last bits, so they are compared with a tolerance.
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qFuzzyCompare(actual[i].toReal(), heights[i].toReal()), qPrintable(actual[i].toString()));
        QCOMPARE(style.barWidth(), 4.0);
    }
};

QTEST_GUILESS_MAIN(TestSipStatusIndicators)
#include "tst_sip_status_indicators.moc"
