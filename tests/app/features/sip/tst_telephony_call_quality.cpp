// Call quality sampling (statistics reading, interval loss, the MOS estimate,
// reports) and the ringtone service's last-request-wins rule.

#include "AwaitSync.h"
#include "CallFakes.h"
#include "FakeSipAgent.h"

#include "features/sip/services/CallQualityMonitor.h"
#include "features/sip/services/RingtoneService.h"

#include <QTest>

using namespace corvane;
using namespace std::chrono_literals;
using test::awaitSync;

namespace {

using Counts = QList<QPair<int, int>>;  // (received, lost) per collection

// Passes the type for both of the first two members of StatsReport, so two reports of one type in
// the same list, such as the two codec entries below, differ only in their values.
sip::StatsReport report(const QString &type, QVariantMap values) { return sip::StatsReport{type, type, std::move(values)}; }

// Builds a list with one inbound audio report. The counts are running totals since the call began,
// not amounts per interval; intervalLoss() depends on the monitor taking the differences.
QList<sip::StatsReport> audioCounts(qint64 received, qint64 lost) {
    return {report(QStringLiteral("inbound-rtp"),
                   {{"kind", "audio"}, {"packetsReceived", received}, {"packetsLost", lost}})};
}

// Members are destroyed in reverse order, so api and media, declared first, outlive the monitor,
// which receives a plain pointer to media in start().
struct Monitor {
    std::shared_ptr<test::FakeCallControlApi> api = std::make_shared<test::FakeCallControlApi>();
    test::FakeMediaSession media;
    CallQualityMonitor monitor;
    QList<QualityMetrics> samples;

    // The callback captures this, so a Monitor must stay where it was built; a copy or move would
    // leave the callback appending to the old object's list.
    explicit Monitor(CallQualityMonitorOptions options = {}) : monitor(api, options) {
        monitor.onMetrics = [this](const QualityMetrics &m) { samples << m; };
    }
};

} // namespace

// Qt Test runs each private slot as a test of its own. A slot whose name ends in _data supplies
// rows to its namesake, which runs once per row and reads the columns with QFETCH.
class TestCallQuality : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected values fit d = latency + 2 * jitter + 10 and R = 93.2 - 0.024 * d - 95 * loss /
    // (loss + 25), less another 0.11 for each ms of d above 120. The score is then 1 + 0.035 * R +
    // R * (R - 60) * (100 - R) * 0.000007.
    void mosEstimate_data() {
        QTest::addColumn<double>("jitter");
        QTest::addColumn<int>("latency");
        QTest::addColumn<double>("loss");
        QTest::addColumn<double>("mos");
        QTest::newRow("perfect line: d = 10, R = 92.96") << 0.0 << 0 << 0.0 << 4.4046;
        // Here d = 160, so R = 93.2 - 3.84 - 0.11 * 40 = 84.96. The 120 ms limit applies to d, not
        // to the bare latency.
        QTest::newRow("delay above 120 ms costs extra") << 0.0 << 150 << 0.0 << 4.1969;
        // Jitter counts twice: d = 50 + 40 + 10 = 100. With 2 % loss costing 190 / 27 = 7.04, R is
        // 83.76.
        QTest::newRow("typical") << 20.0 << 50 << 2.0 << 4.1579;
        QTest::newRow("5 % loss") << 0.0 << 0 << 5.0 << 3.9109;
        // Even total loss costs only 95 * 100 / 125 = 76, which leaves R at 16.96 and the score
        // slightly above 1.
        QTest::newRow("all lost") << 0.0 << 0 << 100.0 << 1.1693;
        QTest::newRow("R clamped at 0 gives 1.0") << 0.0 << 2000 << 0.0 << 1.0;
    }
    void mosEstimate() {
        QFETCH(double, jitter);
        QFETCH(int, latency);
        QFETCH(double, loss);
        QFETCH(double, mos);
        // The table holds four decimals, so the comparison allows 0.001. The second call only puts
        // the actual score into the failure text.
        QVERIFY2(qAbs(CallQualityMonitor::estimateMos(jitter, latency, loss) - mos) < 0.001,
                 qPrintable(QString::number(CallQualityMonitor::estimateMos(jitter, latency, loss))));
    }

    void readsTheAudioStatistics() {
        Monitor m;
        // The video entries come before their audio counterparts, so a reader that took the first
        // match of a type would pick up 9999 packets or VP8 and fail below.
        m.media.reports = {
            report("inbound-rtp", {{"kind", "video"}, {"packetsReceived", 9999}, {"jitter", 1.0}}),
            report("inbound-rtp",
                   {{"kind", "audio"}, {"packetsReceived", 480.9}, {"packetsLost", 20}, {"jitter", 0.012},
                    {"bytesReceived", qint64(76800)}}),
            report("outbound-rtp", {{"kind", "audio"}, {"packetsSent", quint64(500)}}),
            report("remote-inbound-rtp", {{"kind", "audio"}, {"roundTripTime", 0.081}}),
            report("codec", {{"mimeType", "video/VP8"}}),
            report("codec", {{"mimeType", "audio/OPUS"}}),
        };
        m.monitor.start(QStringLiteral("call-1"), &m.media);
        // Collects directly instead of waiting for the timer, which makes the number of samples
        // exact. start() has to come first, as it hands over the session to read.
        awaitSync(m.monitor._collectStats());
        QCOMPARE(m.samples.size(), 1);
        const QualityMetrics &s = m.samples.first();
        QCOMPARE(s.packetsReceived, qint64(480));  // truncated
        QCOMPARE(s.packetsLost, qint64(20));
        QCOMPARE(s.packetsSent, qint64(500));
        QCOMPARE(s.bytesReceived, qint64(76800));
        // The report gives jitter in seconds: 0.012 s becomes 12 ms.
        QCOMPARE(s.jitterMs, 12.0);
        QCOMPARE(s.latencyMs, 41);  // 81 ms round trip / 2, rounded
        // The first interval counts from zero: 20 lost / (480 received + 20 lost) = 4 %.
        QCOMPARE(s.packetLossPercent, 4.0);
        // Only the part of the MIME type after the slash is kept, with its case unchanged.
        QCOMPARE(s.codec, std::optional<QString>("OPUS"));
        QCOMPARE(s.mosScore, CallQualityMonitor::estimateMos(12.0, 41, 4.0));
        QCOMPARE(m.monitor.lastSample(), s);
    }

    // With no inbound report, jitter and loss fall back to 0 and a sample is still delivered,
    // scored on latency alone: 0.2 s round trip / 2 = 100 ms.
    void noInboundAudioStillEstimates() {
        Monitor m;
        m.media.reports = {report("remote-inbound-rtp", {{"kind", "audio"}, {"roundTripTime", 0.2}})};
        m.monitor.start(QStringLiteral("c"), &m.media);
        awaitSync(m.monitor._collectStats());
        QCOMPARE(m.samples.size(), 1);
        QCOMPARE(m.samples.first().jitterMs, 0.0);
        QCOMPARE(m.samples.first().packetLossPercent, 0.0);
        QCOMPARE(m.samples.first().latencyMs, 100);
        QCOMPARE(m.samples.first().mosScore, CallQualityMonitor::estimateMos(0, 100, 0));
        QVERIFY(!m.samples.first().codec);
    }

    // Loss is lost / (received + lost), both taken as the change since the previous collection.
    // Each row lists the running totals in order and the percentage expected from the last step.
    void intervalLoss_data() {
        QTest::addColumn<Counts>("counts");
        QTest::addColumn<double>("loss");                    // of the last collection
        using C = Counts;
        QTest::newRow("first interval, nothing lost") << C{{100, 0}} << 0.0;
        // Received grows by 190 - 100 = 90 and lost by 10, so the loss is 10 / (90 + 10) = 10 %.
        QTest::newRow("10 lost of 100") << C{{100, 0}, {190, 10}} << 10.0;
        // Received falls from 1000 to 50 and counts as no arrivals, while lost grows by 2: 2 / (0
        // + 2) = 100 %.
        QTest::newRow("statistics reset with loss") << C{{1000, 10}, {50, 12}} << 100.0;
        QTest::newRow("statistics reset without loss") << C{{1000, 10}, {50, 10}} << 0.0;
        // A negative change in lost, here -5, counts as 0 and never gives a negative percentage.
        QTest::newRow("lost count went down") << C{{100, 10}, {200, 5}} << 0.0;
        // Both changes are 0; the result must be 0 and not the outcome of 0 / 0.
        QTest::newRow("nothing arrived in the interval") << C{{100, 0}, {100, 0}} << 0.0;
    }
    void intervalLoss() {
        QFETCH(Counts, counts);
        QFETCH(double, loss);
        Monitor m;
        m.monitor.start(QStringLiteral("c"), &m.media);
        // One Monitor serves all steps of a row, because the previous totals live in it between
        // collections.
        for (const auto &[received, lost] : counts) {
            m.media.reports = audioCounts(received, lost);
            awaitSync(m.monitor._collectStats());
        }
        QCOMPARE(m.samples.size(), counts.size());
        QCOMPARE(m.samples.last().packetLossPercent, loss);
    }

    void poorQualityIsLogged() {
        Monitor m;
        m.monitor.start(QStringLiteral("c"), &m.media);
        m.media.reports = audioCounts(0, 0);
        awaitSync(m.monitor._collectStats());
        m.media.reports = audioCounts(0, 50);  // everything lost
        // The expected message must be registered before the collection that logs it, and the test
        // fails if it never arrives. 50 lost and 0 received give 100 %, and the score of 1.1693 is
        // printed as 1.2.
        QTest::ignoreMessage(QtWarningMsg, "CallQualityMonitor: Poor quality - MOS: 1.2, jitter: 0ms, loss: 100.0%");
        awaitSync(m.monitor._collectStats());
    }

    void reports() {
        // Collects every 40 ms and reports every 100 ms, short enough to exercise the real timers.
        Monitor m({40ms, 100ms});
        m.media.reports = audioCounts(50, 0);

        // Ended before the first collection: nothing was measured, nothing is sent.
        m.monitor.start(QStringLiteral("early"), &m.media);
        m.monitor.stop();
        // 80 ms is longer than one collection interval, so a collection timer left running by
        // stop() would show up in samples.
        QTest::qWait(80);
        QVERIFY(m.api->quality.isEmpty());
        QVERIFY(m.samples.isEmpty());
        QVERIFY(!m.monitor.isMonitoring());

        // The timers: samples every collection interval, the latest reported every report interval.
        m.monitor.start(QStringLiteral("call-9"), &m.media);
        QTRY_VERIFY_WITH_TIMEOUT(!m.api->quality.isEmpty(), 2000);
        QVERIFY(m.samples.size() >= 1);
        QCOMPARE(m.api->quality.first().first, QStringLiteral("call-9"));
        QVERIFY(m.api->quality.first().second.mosScore > 4.0);

        // stop() sends the last sample once more, then forgets it.
        const int before = m.api->quality.size();
        // Takes a copy, since stop() resets the stored sample that the next checks compare
        // against.
        const QualityMetrics last = m.monitor.lastSample();
        m.monitor.stop();
        // Checked without returning to the event loop: the final report is handed to the API
        // within stop() itself.
        QCOMPARE(m.api->quality.size(), before + 1);
        QCOMPARE(m.api->quality.last().second, last);
        QCOMPARE(m.monitor.lastSample(), QualityMetrics{});
        QVERIFY(!m.monitor.callId());

        // A new start reports the previous call first.
        m.monitor.start(QStringLiteral("a"), &m.media);
        // Needed so that call "a" has a sample; without one, starting "b" would have nothing to
        // report, as in the "early" case above.
        awaitSync(m.monitor._collectStats());
        m.monitor.start(QStringLiteral("b"), &m.media);
        QCOMPARE(m.api->quality.last().first, QStringLiteral("a"));
        QCOMPARE(m.monitor.callId(), std::optional<QString>("b"));
        m.monitor.stop();
    }

    void reportBody() {
        QualityMetrics m;
        m.mosScore = 4.2;
        m.jitterMs = 3.5;
        m.latencyMs = 20;
        m.packetsReceived = 10;
        QJsonObject body = CallControlApi::qualityReportBody(m);
        // QJsonObject returns its keys sorted, so the order here is alphabetical. Fields left at
        // their defaults are still written, but codec is absent until it has a value.
        QCOMPARE(body.keys(), (QStringList{"bytes_received", "jitter_ms", "latency_ms", "mos_score", "packet_loss_percent",
                                           "packets_lost", "packets_received", "packets_sent"}));
        QCOMPARE(body.value("latency_ms").toInt(), 20);
        m.codec = QStringLiteral("OPUS");
        QCOMPARE(CallControlApi::qualityReportBody(m).value("codec").toString(), QStringLiteral("OPUS"));
    }

    // --- ringtones ---------------------------------------------------------------

    void lastPlayWins() {
        // The service owns the player through the unique_ptr; this plain pointer only inspects it
        // and is valid as long as ringtones exists.
        auto *player = new test::ScriptedPlayer;
        RingtoneService ringtones{std::unique_ptr<AudioPlayer>(player)};
        auto first = ringtones.play(RingtoneType::incoming);
        auto second = ringtones.play(RingtoneType::outgoing);
        QTRY_VERIFY(first.isReady() && second.isReady());
        // Each play() stops the player first, hence two stops. The first request then gives up
        // before loading its asset, so only the ringback file appears. QTRY_VERIFY above also
        // shows that the superseded task finishes instead of hanging.
        QCOMPARE(player->calls,
                 (QStringList{"stop", "stop", "asset:assets/audio/ringback.mp3", "loop:1", "play"}));
        QVERIFY(ringtones.isPlaying());
        QCOMPARE(ringtones.currentType(), std::optional(RingtoneType::outgoing));
    }

    void stopWhileLoadingStaysSilent() {
        test::AssetGate gate;
        gate.holding = true;
        auto *player = new test::ScriptedPlayer(&gate);
        RingtoneService ringtones{std::unique_ptr<AudioPlayer>(player)};
        auto playing = ringtones.play(RingtoneType::incoming);
        // Waits until play() is held inside the asset load. Calling stop() earlier would test a
        // request that had not begun loading.
        QTRY_COMPARE(gate.waiting, 1);
        awaitSync(ringtones.stop());
        gate.open();
        QTRY_VERIFY(playing.isReady());
        // Gives a late loop or play call time to appear before the call list is compared.
        QTest::qWait(20);
        QCOMPARE(player->calls, (QStringList{"stop", "asset:assets/audio/ringtone.mp3", "stop"}));
        QVERIFY(!ringtones.isPlaying());
        QVERIFY(!ringtones.currentType());
    }

    void playbackFailureIsLogged() {
        auto *player = new test::ScriptedPlayer;
        player->assetError = QStringLiteral("no such asset");
        RingtoneService ringtones{std::unique_ptr<AudioPlayer>(player)};
        QTest::ignoreMessage(QtWarningMsg, "Ringtone playback failed: no such asset");
        // A failed load is logged and the task still completes. The asset request stays the last
        // call, so neither looping nor playback was attempted.
        awaitSync(ringtones.play(RingtoneType::busy));
        QVERIFY(!ringtones.isPlaying());
        QCOMPARE(player->calls.last(), QStringLiteral("asset:assets/audio/busy.mp3"));

        player->assetError.reset();
        awaitSync(ringtones.play(RingtoneType::ended));
        // The same service recovers after the failure. The ended tone plays once (loop:0), unlike
        // the outgoing one above (loop:1).
        QCOMPARE(player->calls.mid(player->calls.size() - 2), (QStringList{"loop:0", "play"}));
        ringtones.dispose();
        QCOMPARE(player->calls.last(), QStringLiteral("release"));
    }
};

QTEST_GUILESS_MAIN(TestCallQuality)
#include "tst_telephony_call_quality.moc"
