// The devices notifier against a scripted media engine and a silent player:
// listing and selection, failures, the speaker and microphone tests, and its
// release when the container lets go of it.

#include "AudioFakes.h"
#include "AwaitSync.h"

#include "features/audio_settings/AudioSettingsProviders.h"

#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

// Puts one notifier between the two fakes and checks both ends: the state it publishes and what
// the fakes were asked to do. awaitSync finishes a task before the next check, while QTRY_ macros
// wait for work driven by timers. Each listing also opens a capture stream as a permission probe,
// so tests that look at later streams clear the log after load(). The last test replaces the
// fixture with a container, to cover the notifier's lifetime as well.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The test and the notifier share the media fake, and the player log is shared with the fake
// player the notifier owns, so a test can script and inspect both at any time. The notifier is
// declared last and is therefore destroyed first.
struct Fixture {
    std::shared_ptr<FakeMediaDevices> media = std::make_shared<FakeMediaDevices>();
    std::shared_ptr<PlayerLog> player = std::make_shared<PlayerLog>();
    std::unique_ptr<AudioDevicesNotifier> notifier;

    // With the default of -1 the tests count on no listing except their own;
    // permissionProbeStreamIsStoppedAtOnce, for one, expects exactly one stream after one load().
    explicit Fixture(int initialLoadDelayMs = -1) {
        AudioDevicesOptions options;
        options.initialLoadDelayMs = initialLoadDelayMs;
        // Short, so that the fixed waits of 40 and 50 ms further down span several level readings.
        options.micLevelIntervalMs = 10;
        notifier = std::make_unique<AudioDevicesNotifier>(media, std::make_unique<FakeAudioPlayer>(player), options);
    }
    const AudioDevicesState &state() const { return notifier->state(); }
    void load() { awaitSync(notifier->loadDevices()); }
};

// Gives a missing selection a visible text, so that QCOMPARE can compare it and print it on
// failure.
QString text(const std::optional<QString> &value) { return value.value_or(QStringLiteral("<none>")); }

} // namespace

class TestAudioDevices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is played as: list "before", choose "chosen" if there is one, list "after", then
    // compare the selection with "expected".
    void refreshKeepsOrFixesTheSelection_data() {
        QTest::addColumn<QStringList>("before");   // devices of the first listing
        QTest::addColumn<std::optional<QString>>("chosen");  // chosen after it
        QTest::addColumn<QStringList>("after");    // devices of the refresh
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("first listing picks the first") << QStringList{} << none << QStringList{"a", "b"}
                                                        << std::optional<QString>("a");
        QTest::newRow("chosen device still there") << QStringList{"a", "b"} << std::optional<QString>("b")
                                                   << QStringList{"a", "b", "c"} << std::optional<QString>("b");
        // The fallback is the first device in the new order: b is gone from {c, a}, so c is taken
        // and not a, although a stood first before.
        QTest::newRow("chosen device unplugged") << QStringList{"a", "b", "c"} << std::optional<QString>("b")
                                                 << QStringList{"c", "a"} << std::optional<QString>("c");
        // An empty listing does not clear the choice, so the selected id can name a device that is
        // not in the list. Code that looks the id up must allow for that.
        QTest::newRow("no device at all keeps the choice") << QStringList{"a", "b"} << std::optional<QString>("b")
                                                           << QStringList{} << std::optional<QString>("b");
        QTest::newRow("nothing listed, nothing chosen") << QStringList{} << none << QStringList{} << none;
    }

    void refreshKeepsOrFixesTheSelection() {
        QFETCH(QStringList, before);
        QFETCH(std::optional<QString>, chosen);
        QFETCH(QStringList, after);
        QFETCH(std::optional<QString>, expected);

        // Inputs and outputs follow the same rule, each on its own list; a
        // device of another kind is left out.
        auto devicesOf = [](const QStringList &ids) {
            // The camera stands first on purpose: if it were not filtered out, both the list sizes
            // and the id at index 0 would be wrong.
            QList<AudioDevice> devices{{QStringLiteral("cam"), QStringLiteral("Camera"), QStringLiteral("videoinput")}};
            for (const QString &id : ids)
                devices.append(mic(id));
            // The prefix keeps output ids apart from input ids, so a mix-up of the two lists or
            // selections would show.
            for (const QString &id : ids)
                devices.append(speaker(QStringLiteral("out-") + id));
            return devices;
        };
        Fixture f;
        f.media->devices = devicesOf(before);
        f.load();
        // Rows without a choice leave the selection to the listing itself.
        if (chosen) {
            awaitSync(f.notifier->setInputDevice(*chosen));
            awaitSync(f.notifier->setOutputDevice(QStringLiteral("out-") + *chosen));
        }
        f.media->devices = devicesOf(after);
        f.load();

        QCOMPARE(f.state().inputDevices.size(), after.size());
        for (qsizetype i = 0; i < after.size(); ++i)
            QCOMPARE(f.state().inputDevices[i].id, after[i]);
        QCOMPARE(f.state().outputDevices.size(), after.size());
        QCOMPARE(text(f.state().selectedInputId), text(expected));
        QCOMPARE(text(f.state().selectedOutputId),
                 expected ? QStringLiteral("out-") + *expected : text(expected));
        QVERIFY(!f.state().isLoading);
        QVERIFY(!f.state().error);
    }

    void failedListingShowsItsErrorUntilTheNextSuccess() {
        Fixture f;
        f.media->devices = {mic(QStringLiteral("a")), speaker(QStringLiteral("s"))};
        f.load();

        // Holds a copy of the state at every change, because the loading state in between is gone
        // by the time load() returns.
        QList<AudioDevicesState> published;
        connect(f.notifier.get(), &StateNotifierBase::stateChanged, this,
                [&] { published.append(f.notifier->state()); });
        f.media->enumerateError = QStringLiteral("device monitor unavailable");
        f.load();
        // Exactly two changes are allowed: one when loading starts and one that carries the error
        // and ends the loading together.
        QCOMPARE(published.size(), 2);
        QVERIFY(published[0].isLoading);
        QVERIFY(!published[1].isLoading);
        QVERIFY(f.state().error);
        QVERIFY2(f.state().error->contains(QStringLiteral("device monitor unavailable")), qPrintable(*f.state().error));
        // What was listed before stays listed and chosen.
        QCOMPARE(f.state().inputDevices.size(), 1);
        QCOMPARE(text(f.state().selectedInputId), QStringLiteral("a"));

        // Loading again clears the error at once, and the success keeps it clear.
        f.media->enumerateError.reset();
        // Emptied so that first() below is the opening state of the second attempt.
        published.clear();
        f.load();
        QVERIFY(!published.first().error);
        QVERIFY(published.first().isLoading);
        QVERIFY(!f.state().error);
        QVERIFY(!f.state().isLoading);
    }

    void failedPermissionProbeStillListsTheDevices() {
        Fixture f;
        f.media->devices = {mic(QStringLiteral("a"))};
        // Fails only the capture. The listing has its own error switch in the fake and still
        // succeeds.
        f.media->captureError = QStringLiteral("NotAllowedError");
        f.load();
        QCOMPARE(f.media->refused.size(), 1);
        // The probe asks for plain audio, with no device map, unlike the microphone test, which
        // names a device.
        QCOMPARE(f.media->refused.first(), (QVariantMap{{"audio", true}, {"video", false}}));
        QCOMPARE(f.state().inputDevices.size(), 1);
        QVERIFY(!f.state().error);
    }

    void permissionProbeStreamIsStoppedAtOnce() {
        Fixture f;
        f.media->devices = {mic(QStringLiteral("a"))};
        f.load();
        QCOMPARE(f.media->log->streams.size(), 1);
        QVERIFY(f.media->log->streams.first().tracksStopped);
        // live() counts streams that are neither stopped nor disposed, so stopping the tracks is
        // enough to bring it to 0.
        QCOMPARE(f.media->log->live(), 0);
    }

    void listsOnItsOwnShortlyAfterBeingBuilt() {
        Fixture f(50);
        f.media->devices = {mic(QStringLiteral("a"))};
        // The constructor must not list at once: the devices are scripted only after the fixture
        // is built, and the 50 ms delay needs the event loop to run.
        QCOMPARE(f.media->enumerations, 0);
        QTRY_COMPARE(f.state().inputDevices.size(), 1);
        QCOMPARE(f.media->enumerations, 1);
    }

    void micTestOpensTheSelectedInputAndMovesTheLevel() {
        Fixture f;
        f.media->devices = {mic(QStringLiteral("a")), mic(QStringLiteral("b"))};
        f.load();
        awaitSync(f.notifier->setInputDevice(QStringLiteral("b")));
        // Drops the probe's entry so that index 0 is the microphone test's stream. Clear the log
        // only while no fake stream is in use, since each one finds its entry by index.
        f.media->log->streams.clear();

        awaitSync(f.notifier->startMicTest());
        QVERIFY(f.state().isTestingMic);
        QCOMPARE(f.media->log->streams.size(), 1);
        QCOMPARE(f.media->log->streams.first().constraints,
                 (QVariantMap{{"audio", QVariantMap{{"deviceId", "b"}}}, {"video", false}}));
        // The bar shows what the stream measures, kept within 0 and 1.
        for (const auto &[measured, shown] : {std::pair(0.52, 0.52), std::pair(0.0, 0.0), std::pair(1.7, 1.0),
                                              std::pair(-0.2, 0.0), std::pair(0.9, 0.9)}) {
            // The fake stream reads its level from the log, so the new value shows at the next
            // timer tick. The neighbouring expected values differ except for none that repeat in a
            // row: 1.7 must rise from 0.0 to 1.0, then -0.2 must fall back to 0.0.
            f.media->log->streams[0].level = measured;
            QTRY_COMPARE(f.state().micLevel, shown);
        }

        // A second start while it runs opens nothing.
        awaitSync(f.notifier->startMicTest());
        QCOMPARE(f.media->log->streams.size(), 1);

        // Stopping is synchronous: state and streams are checked at once, with no task to wait
        // for.
        f.notifier->stopMicTest();
        QVERIFY(!f.state().isTestingMic);
        QCOMPARE(f.state().micLevel, 0.0);
        QCOMPARE(f.media->log->live(), 0);
        QVERIFY(f.media->log->streams.first().tracksStopped);
        QVERIFY(f.media->log->streams.first().disposed);
        // The timer is gone: the level stays at rest.
        f.media->log->streams[0].level = 0.7;
        // About five intervals of 10 ms, long enough for a timer still running to pick up the 0.7.
        QTest::qWait(50);
        QCOMPARE(f.state().micLevel, 0.0);
    }

    void micTestWithoutSelectionAsksForNoDevice() {
        Fixture f;
        awaitSync(f.notifier->startMicTest());
        QCOMPARE(f.media->log->streams.size(), 1);
        // Nothing was listed, so there is no selection. The deviceId key is still present with an
        // invalid QVariant, which differs from leaving the key out, hence the comparison of the
        // whole map.
        QCOMPARE(f.media->log->streams.first().constraints,
                 (QVariantMap{{"audio", QVariantMap{{"deviceId", QVariant()}}}, {"video", false}}));
    }

    void switchingMicrophoneRestartsOnlyARunningTest_data() {
        QTest::addColumn<bool>("testing");
        QTest::addColumn<QStringList>("openedOn");
        // The first listing selects a, so the test opens on a and then again on b after the
        // switch.
        QTest::newRow("test running") << true << QStringList{"a", "b"};
        QTest::newRow("no test") << false << QStringList{};
    }

    void switchingMicrophoneRestartsOnlyARunningTest() {
        QFETCH(bool, testing);
        QFETCH(QStringList, openedOn);
        Fixture f;
        f.media->devices = {mic(QStringLiteral("a")), mic(QStringLiteral("b"))};
        f.load();
        // Removes the probe's stream, so "opened" below holds only streams of the microphone test.
        f.media->log->streams.clear();
        if (testing)
            awaitSync(f.notifier->startMicTest());

        awaitSync(f.notifier->setInputDevice(QStringLiteral("b")));
        QCOMPARE(text(f.state().selectedInputId), QStringLiteral("b"));
        QStringList opened;
        for (int i = 0; i < f.media->log->streams.size(); ++i)
            opened.append(f.media->log->deviceIdOf(i));
        QCOMPARE(opened, openedOn);
        QCOMPARE(f.state().isTestingMic, testing);
        // Two streams were opened in the running case, so one live stream means that the one on a
        // was closed during the switch.
        QCOMPARE(f.media->log->live(), testing ? 1 : 0);

        // Choosing the same device again changes nothing.
        awaitSync(f.notifier->setInputDevice(QStringLiteral("b")));
        QCOMPARE(f.media->log->streams.size(), openedOn.size());
    }

    void micTestThatCannotOpenReturnsToIdle() {
        Fixture f;
        // No listing is done here, so the refused capture is the microphone test's own and not the
        // probe's.
        f.media->captureError = QStringLiteral("NotReadableError");
        awaitSync(f.notifier->startMicTest());
        QVERIFY(!f.state().isTestingMic);
        // Four intervals of 10 ms, so a timer left behind by the failed start would have had time
        // to run.
        QTest::qWait(40);
        QCOMPARE(f.state().micLevel, 0.0);
        // The failure is only logged: the screen does not show it.
        QVERIFY(!f.state().error);
    }

    void micTestStoppedWhileOpeningNeverStarts() {
        Fixture f;
        f.media->holdCapture = true;
        // A QCoro task starts running when it is called, so this goes as far as the gate and waits
        // there. The gate may be opened only after that, because a signal nobody is waiting for is
        // lost.
        auto starting = f.notifier->startMicTest();
        f.notifier->stopMicTest();
        Q_EMIT f.media->gate.opened();
        awaitSync(std::move(starting));
        QVERIFY(!f.state().isTestingMic);
        // The stream is still handed out once the gate opens, after the stop. The notifier has to
        // notice that the test was cancelled and release the late stream itself.
        QCOMPARE(f.media->log->streams.size(), 1);
        QCOMPARE(f.media->log->live(), 0);
        QVERIFY(f.media->log->streams.first().disposed);
    }

    void speakerTestLoopsTheRingtoneUntilStopped() {
        Fixture f;
        awaitSync(f.notifier->startSpeakerTest());
        QVERIFY(f.state().isTestingSpeakers);
        // The order matters: the sound is loaded and set to loop before it is played.
        QCOMPARE(f.player->calls, (QStringList{"asset:assets/audio/ringtone.mp3", "loop:1", "play"}));
        awaitSync(f.notifier->startSpeakerTest());
        QCOMPARE(f.player->calls.count(QStringLiteral("play")), 1);

        awaitSync(f.notifier->stopSpeakerTest());
        QVERIFY(!f.state().isTestingSpeakers);
        QVERIFY(!f.player->playing);
        // The last call is "stop" and not "release", so the player is kept and can serve another
        // test.
        QCOMPARE(f.player->calls.last(), QStringLiteral("stop"));
    }

    void speakerTestThatCannotLoadReturnsToIdle() {
        Fixture f;
        // The fake logs the "asset:" call before it throws, so the test looks for a missing "play"
        // and not for an empty log.
        f.player->assetError = QStringLiteral("no such asset");
        awaitSync(f.notifier->startSpeakerTest());
        QVERIFY(!f.state().isTestingSpeakers);
        QVERIFY(!f.player->calls.contains(QStringLiteral("play")));
    }

    void switchingSpeakersRestartsOnlyARunningTest_data() {
        QTest::addColumn<bool>("testing");
        QTest::addColumn<QStringList>("calls");
        const QStringList start{"asset:assets/audio/ringtone.mp3", "loop:1", "play"};
        // A restart goes through the whole start again, loading included: three calls, one stop,
        // then the same three calls.
        QTest::newRow("test running") << true << (start + QStringList{"stop"} + start);
        QTest::newRow("no test") << false << QStringList{};
    }

    void switchingSpeakersRestartsOnlyARunningTest() {
        QFETCH(bool, testing);
        QFETCH(QStringList, calls);
        Fixture f;
        f.media->devices = {speaker(QStringLiteral("x")), speaker(QStringLiteral("y"))};
        f.load();
        if (testing)
            awaitSync(f.notifier->startSpeakerTest());
        awaitSync(f.notifier->setOutputDevice(QStringLiteral("y")));
        QCOMPARE(text(f.state().selectedOutputId), QStringLiteral("y"));
        // Compares the complete log, so with no test running the switch may not touch the player
        // at all.
        QCOMPARE(f.player->calls, calls);
        QCOMPARE(f.state().isTestingSpeakers, testing);
    }

    void droppedByTheContainerItStopsAndReleases() {
        Container container;
        // The test keeps its own reference to the fake and to the player log, so both can still be
        // examined after the notifier is gone.
        auto media = std::make_shared<FakeMediaDevices>();
        media->devices = {mic(QStringLiteral("a"))};
        auto player = std::make_shared<PlayerLog>();
        container.overrideValue<MediaDevices>(mediaDevicesProvider, media);
        container.overrideValue(audioPlayerFactoryProvider, std::make_shared<AudioPlayerFactory>([player] {
            return std::unique_ptr<AudioPlayer>(std::make_unique<FakeAudioPlayer>(player));
        }));

        {
            // The subscription plays the part of an open screen and keeps the entry alive. Both it
            // and the notifier reference end with this scope, or the entry could not be dropped.
            Subscription screen = container.listen(audioDevicesProvider, [](const auto &) {});
            auto notifier = container.read(audioDevicesProvider);
            QTRY_COMPARE(notifier->state().inputDevices.size(), 1);  // the first listing runs on its own
            awaitSync(notifier->startMicTest());
            awaitSync(notifier->startSpeakerTest());
            // The probe's stream is already stopped, so the one live stream belongs to the
            // microphone test.
            QCOMPARE(media->log->live(), 1);
        }
        // Nobody listens any more: the entry goes on the next turn.
        QTRY_VERIFY(!container.exists(audioDevicesProvider));
        // Neither test was stopped by hand, so closing the stream and silencing the player are the
        // work of the notifier's own release.
        QCOMPARE(media->log->live(), 0);
        QVERIFY(player->calls.contains(QStringLiteral("release")));
        QVERIFY(!player->playing);
    }
};

// Timers and tasks need an event loop but no window here, so the tests run without a display.
QTEST_GUILESS_MAIN(TestAudioDevices)
#include "tst_settings_audio_devices.moc"
