// Sessions on the device path (not test mode): default input and output with
// echo cancellation. The test environment ranks every sound server's elements
// out, so autoaudiosrc/autoaudiosink fall back to their stand-ins and no sound
// card is needed.

#include <corvane/media/WebRtcMediaSessionFactory.h>

#include <QTest>

using namespace corvane;
using sip::MediaDirection;
using sip::MediaSession;
using sip::SdpResult;

namespace {

SdpResult runSdp(const std::function<void(sip::SdpCallback)> &step)
{
    std::optional<SdpResult> result;
    step([&result](const SdpResult &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 5000))
        return SdpResult{false, {}, QStringLiteral("timed out")};
    return *result;
}

qint64 counter(MediaSession *session, const QString &type, const char *key)
{
    std::optional<QList<sip::StatsReport>> reports;
    session->getStats([&reports](const QList<sip::StatsReport> &r) { reports = r; });
    if (!QTest::qWaitFor([&] { return reports.has_value(); }, 3000))
        return 0;
    for (const sip::StatsReport &r : *reports) {
        if (r.type == type)
            return r.values.value(key).toLongLong();
    }
    return 0;
}

} // namespace

class TestMediaDevices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void callOnDefaultDevicesWithEchoCancellation()
    {
        media::MediaEngineOptions options;
        options.iceAddresses = {QStringLiteral("127.0.0.1")};
        options.echoCancellation = true;
        media::WebRtcMediaSessionFactory factory(options);
        QVERIFY(!factory.engineOptions().testMode);
        auto a = factory.createSession({});
        auto b = factory.createSession({});

        const SdpResult offer = runSdp([&](auto cb) { a->createOffer(MediaDirection::sendRecv, cb); });
        QVERIFY2(offer.ok, qPrintable(offer.error));
        const SdpResult answer = runSdp([&](auto cb) { b->createAnswer(offer.sdp, MediaDirection::sendRecv, cb); });
        QVERIFY2(answer.ok, qPrintable(answer.error));
        QVERIFY(runSdp([&](auto cb) { a->setRemoteAnswer(answer.sdp, cb); }).ok);

        QTRY_COMPARE_WITH_TIMEOUT(a->state(), MediaSession::State::connected, 10000);
        // Both captures run (the echo canceller found its probe) and the
        // peer's audio reaches each playback chain.
        QTRY_VERIFY_WITH_TIMEOUT(counter(b.get(), "inbound-rtp", "packetsReceived") > 20, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(counter(a.get(), "inbound-rtp", "packetsReceived") > 20, 10000);
        QCOMPARE(b->state(), MediaSession::State::connected);
    }
};

QTEST_GUILESS_MAIN(TestMediaDevices)
#include "tst_media_devices.moc"
