// The devices notifier over the real media engine in its test mode (the
// microphone is a generated tone, no sound card is opened): listing, the
// permission probe and the microphone test open and release real capture
// pipelines.

#include "AudioFakes.h"
#include "AwaitSync.h"

#include "features/audio_settings/domain/AudioDevicesNotifier.h"

#include <corvane/media/MediaEngine.h>

#include <QTest>

using namespace corvane;
using namespace corvane::test;

class TestAudioEngine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsDevicesAndRunsTheMicTest() {
        auto devices = std::make_shared<EngineMediaDevices>(std::make_shared<media::MediaEngine>());
        auto player = std::make_shared<PlayerLog>();
        AudioDevicesOptions options;
        options.initialLoadDelayMs = -1;
        AudioDevicesNotifier notifier(devices, std::make_unique<FakeAudioPlayer>(player), options);

        awaitSync(notifier.loadDevices());
        QVERIFY2(!notifier.state().error, qPrintable(notifier.state().error.value_or(QString())));
        QVERIFY(!notifier.state().isLoading);
        // Without a sound server the lists may be empty; whatever is listed is sorted by kind.
        for (const AudioDevice &device : notifier.state().inputDevices)
            QCOMPARE(device.kind, QStringLiteral("audioinput"));
        for (const AudioDevice &device : notifier.state().outputDevices)
            QCOMPARE(device.kind, QStringLiteral("audiooutput"));

        for (int round = 0; round < 2; ++round) {
            awaitSync(notifier.startMicTest());
            QVERIFY(notifier.state().isTestingMic);
            QTRY_VERIFY(notifier.state().micLevel >= 0.1);
            notifier.stopMicTest();
            QVERIFY(!notifier.state().isTestingMic);
            QCOMPARE(notifier.state().micLevel, 0.0);
        }

        // Restarting on another (here unknown) device falls back to the default input.
        awaitSync(notifier.startMicTest());
        awaitSync(notifier.setInputDevice(QStringLiteral("no-such-device")));
        QVERIFY(notifier.state().isTestingMic);
        notifier.dispose();
    }

    void captureStreamOpensAndCloses() {
        EngineMediaDevices devices(std::make_shared<media::MediaEngine>());
        std::unique_ptr<CaptureStream> stream =
            awaitSync(devices.getUserMedia(QVariantMap{{"audio", true}, {"video", false}}));
        QVERIFY(stream);
        stream->stopTracks();
        stream->dispose();
        stream->dispose();
        // Refused constraints come back as an error, not a crash.
        QVERIFY_THROWS_EXCEPTION(AppException, awaitSync(devices.getUserMedia(QVariantMap{{"video", true}})));
    }
};

QTEST_GUILESS_MAIN(TestAudioEngine)
#include "tst_settings_audio_engine.moc"
