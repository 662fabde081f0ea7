// What the application calls on the engine directly: capture streams,
// device enumeration, the speakerphone switch and the renderers.

#include <corvane/media/MediaEngine.h>
#include <corvane/media/MediaRenderer.h>
#include <corvane/media/MediaStream.h>

#include <QSignalSpy>
#include <QTest>

using namespace corvane::media;

// Drives the media engine through its direct calls and checks returned results, stream state and
// signals. One engine in test mode is built before the first test and shared by those that need
// it, so state left by one is seen by the next: the speakerphone test ends switched off and the
// renderer test ends initialised. Capture tests take a stream from a constraint map to a live
// track, then end it by stopping the track or disposing the stream. Data functions supply the
// maps, one run of the test body per row.
class TestMediaEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<MediaEngine> m_engine;

private Q_SLOTS:
    void initTestCase()
    {
        MediaEngineOptions options;
        options.testMode = true;
        m_engine = std::make_unique<MediaEngine>(options);
    }

    void environmentOverridesOptions()
    {
        // The test's environment sets both variables.
        const MediaEngineOptions options = MediaEngineOptions{}.withEnvironment();
        QVERIFY(options.testMode);
        QCOMPARE(options.iceAddresses, QStringList{QStringLiteral("127.0.0.1")});
        // Applying them twice adds nothing.
        QCOMPARE(options.withEnvironment().iceAddresses, options.iceAddresses);
    }

    void deviceEnumerationListsInputsThenOutputs()
    {
        // No sound server is needed: the list may be empty here.
        const QList<MediaDeviceInfo> devices = m_engine->enumerateDevices();
        // Set by the first output and not reset, so input, input, output passes while input,
        // output, input fails at the third entry. An empty list passes without entering the loop.
        bool seenOutput = false;
        for (const MediaDeviceInfo &device : devices) {
            QVERIFY2(device.kind == QLatin1String("audioinput") || device.kind == QLatin1String("audiooutput"),
                     qPrintable(device.kind));
            QVERIFY(!device.deviceId.isEmpty());
            if (device.kind == QLatin1String("audiooutput"))
                seenOutput = true;
            else
                QVERIFY2(!seenOutput, "an input listed after an output");
        }
    }

    void captureStreamOpensMeasuresAndStops_data()
    {
        QTest::addColumn<QVariantMap>("constraints");
        // Audio may be a plain bool, a map naming a device or a map with a null deviceId. In test
        // mode all three must open, even though "some-mic" names no real device.
        QTest::newRow("permission probe") << QVariantMap{{"audio", true}, {"video", false}};
        QTest::newRow("microphone test") << QVariantMap{{"audio", QVariantMap{{"deviceId", "some-mic"}}}, {"video", false}};
        QTest::newRow("no selected input") << QVariantMap{{"audio", QVariantMap{{"deviceId", QVariant()}}}, {"video", false}};
    }

    void captureStreamOpensMeasuresAndStops()
    {
        QFETCH(QVariantMap, constraints);
        UserMediaResult result = m_engine->getUserMedia(constraints);
        QVERIFY2(result.stream, qPrintable(result.error));
        MediaStream *stream = result.stream.get();
        QCOMPARE(stream->tracks().size(), 1);
        MediaStreamTrack *track = stream->tracks().first();
        QCOMPARE(track->kind(), QStringLiteral("audio"));
        QCOMPARE(toString(track->readyState()), QStringLiteral("live"));
        QVERIFY(stream->isActive());

        // The generated tone is measured, not made up.
        QSignalSpy levels(stream, &MediaStream::levelChanged);
        // The spy only sees levels emitted after it was created; two of them show that measuring
        // goes on rather than reporting once.
        QTRY_VERIFY_WITH_TIMEOUT(levels.count() >= 2, 3000);
        QVERIFY(stream->level() > 0.5);
        QVERIFY(stream->level() <= 1.0);

        QSignalSpy ended(track, &MediaStreamTrack::ended);
        // The count is read without returning to the event loop, so ended must be emitted before
        // stop() returns, and the second call must emit nothing.
        track->stop();
        track->stop();
        QCOMPARE(ended.count(), 1);
        QCOMPARE(toString(track->readyState()), QStringLiteral("ended"));
        QVERIFY(!stream->isActive());
        QCOMPARE(stream->level(), 0.0);
        // No level arrives from a released capture.
        levels.clear();
        // wait() gives false when 300 ms pass without a signal, which is the result wanted here.
        QVERIFY(!levels.wait(300));

        stream->dispose();
        stream->dispose();
        result.stream.reset();
    }

    void disposingALiveStreamEndsItsTracks()
    {
        UserMediaResult result = m_engine->getUserMedia({{"audio", true}});
        QVERIFY(result.stream);
        QSignalSpy ended(result.stream->tracks().first(), &MediaStreamTrack::ended);
        // Nothing waits after this call either: disposing has to end the track synchronously. The
        // object itself stays alive, so isActive() can still be asked.
        result.stream->dispose();
        QCOMPARE(ended.count(), 1);
        QVERIFY(!result.stream->isActive());
    }

    void unsupportedConstraintsAreRefused_data()
    {
        QTest::addColumn<QVariantMap>("constraints");
        // Video is refused even next to valid audio, and a missing audio key counts like false.
        QTest::newRow("video") << QVariantMap{{"audio", true}, {"video", true}};
        QTest::newRow("audio false") << QVariantMap{{"audio", false}};
        QTest::newRow("nothing") << QVariantMap{};
    }

    void unsupportedConstraintsAreRefused()
    {
        QFETCH(QVariantMap, constraints);
        const UserMediaResult result = m_engine->getUserMedia(constraints);
        QVERIFY(!result.stream);
        QVERIFY(!result.error.isEmpty());
    }

    void speakerphoneSwitchReportsChanges()
    {
        QSignalSpy changed(m_engine.get(), &MediaEngine::speakerphoneChanged);
        QVERIFY(m_engine->setSpeakerphoneOn(true).ok);
        // Repeating the current state succeeds but is silent: on, on, off gives two signals,
        // provided the switch starts off.
        QVERIFY(m_engine->setSpeakerphoneOn(true).ok);
        QVERIFY(m_engine->isSpeakerphoneOn());
        QVERIFY(m_engine->setSpeakerphoneOn(false).ok);
        QCOMPARE(changed.count(), 2);
    }

    void renderersShowTheLatestLiveStream()
    {
        MediaRenderer *remote = m_engine->remoteRenderer();
        QVERIFY(m_engine->localRenderer()->isInitialized());
        QVERIFY(remote->isInitialized());
        auto first = std::make_unique<QObject>();
        auto second = std::make_unique<QObject>();
        remote->attach(first.get());
        remote->attach(second.get());
        QCOMPARE(remote->stream(), second.get());
        second.reset();
        QCOMPARE(remote->stream(), nullptr);  // never a dangling stream
        remote->release();
        // This object is still alive, so the null stream below comes from the release and not from
        // a destroyed object.
        remote->attach(first.get());
        QCOMPARE(remote->stream(), nullptr);  // released until initialised again
        remote->initialize();
    }
};

QTEST_GUILESS_MAIN(TestMediaEngine)
#include "tst_media_engine.moc"
