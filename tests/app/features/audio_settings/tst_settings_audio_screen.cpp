// What the audio settings screen shows for a devices state: drop-down
// entries and selection, test-card texts and level colours, and the
// notifier's life while the screen exists.

#include "AudioFakes.h"
#include "AwaitSync.h"

#include "features/audio_settings/AudioSettingsProviders.h"
#include "features/audio_settings/presentation/AudioSettingsController.h"
#include "shared/widgets/StatusColors.h"

#include <QTest>

using namespace corvane;
using namespace corvane::test;

// Checks the screen's plain rules against tables of devices and levels, then drives an
// AudioSettingsController over a container whose media devices and audio player are fakes. A
// controller test makes its own ScreenFixture, sets the fake's devices and then builds the
// controller, which reaches the fakes through the overridden providers. Much of what the
// controller does finishes on the event loop, so those results are polled with the QTRY macros,
// while values that must hold at once are compared directly. The metatype declarations let the
// test tables carry device lists and optional selections.
Q_DECLARE_METATYPE(QList<corvane::AudioDevice>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// The overrides are set in the constructor, before a test can build a controller, so the first
// read of either provider already finds the fakes. The media and player pointers are shared with
// the container: a test scripts devices and reads recorded calls on the same objects the notifier
// works with.
struct ScreenFixture {
    Container container;
    std::shared_ptr<FakeMediaDevices> media = std::make_shared<FakeMediaDevices>();
    std::shared_ptr<PlayerLog> player = std::make_shared<PlayerLog>();

    ScreenFixture() {
        container.overrideValue<MediaDevices>(mediaDevicesProvider, media);
        // Each call of the factory makes a new player, but all of them write to the one PlayerLog.
        // The lambda holds its own pointer to that log.
        container.overrideValue(audioPlayerFactoryProvider, std::make_shared<AudioPlayerFactory>([p = player] {
            return std::unique_ptr<AudioPlayer>(std::make_unique<FakeAudioPlayer>(p));
        }));
    }
    std::shared_ptr<AudioDevicesNotifier> notifier() { return container.read(audioDevicesProvider); }
};

// An entry without a "text" key yields an empty string, not a shorter list, so a missing key shows
// up as a failed comparison.
QStringList texts(const QVariantList &entries) {
    QStringList out;
    for (const QVariant &entry : entries)
        out.append(entry.toMap().value(QStringLiteral("text")).toString());
    return out;
}

} // namespace

class TestAudioSettingsScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void dropDownEntries_data() {
        QTest::addColumn<QList<AudioDevice>>("devices");
        QTest::addColumn<std::optional<QString>>("selected");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("index");
        // The second device has an empty label, which brings out the fallback text, while its id
        // stays "builtin" and can still be matched.
        const QList<AudioDevice> two{mic("usb", "USB Headset"), mic("builtin", "")};
        QTest::newRow("empty label reads Default Device") << two << std::optional<QString>("builtin")
                                                          << QStringList{"USB Headset", "Default Device"} << 1;
        // A selected id that is not in the list gives -1. The rule does not fall back to the first
        // device here.
        QTest::newRow("selection not listed shows none") << two << std::optional<QString>("gone")
                                                         << QStringList{"USB Headset", "Default Device"} << -1;
        QTest::newRow("no selection") << two << std::optional<QString>() << QStringList{"USB Headset", "Default Device"}
                                      << -1;
        // One row is shown although there is no device, yet the index is -1: the placeholder never
        // counts as the selection.
        QTest::newRow("no devices") << QList<AudioDevice>{} << std::optional<QString>("usb")
                                    << QStringList{"No devices found"} << -1;
    }

    void dropDownEntries() {
        QFETCH(QList<AudioDevice>, devices);
        QFETCH(std::optional<QString>, selected);
        QFETCH(QStringList, texts);
        QFETCH(int, index);
        const QList<DeviceEntry> entries = AudioSettingsRules::deviceEntries(devices);
        QStringList shown;
        for (const DeviceEntry &entry : entries)
            shown.append(entry.text);
        QCOMPARE(shown, texts);
        QCOMPARE(AudioSettingsRules::selectedIndex(devices, selected), index);
        // The placeholder must be disabled so that it cannot be picked as a device.
        if (devices.isEmpty()) {
            QVERIFY(!entries.first().enabled);
        } else {
            // The entries must keep the order of the devices, because a chosen row is passed on by
            // its index. The text comparison above has already proved that there is one entry per
            // device, so entries[i] exists.
            for (qsizetype i = 0; i < devices.size(); ++i)
                QCOMPARE(entries[i].value, devices[i].id);
        }
    }

    void levelColours_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<QColor>("icon");
        QTest::addColumn<QColor>("bar");
        // Both limits are exclusive: 0.1 still leaves the icon grey and 0.8 still leaves the bar
        // green. Icon and bar change at different limits, so at 0.81 the bar is red while the icon
        // stays green.
        QTest::newRow("silent") << 0.0 << StatusColors::grey() << StatusColors::green();
        QTest::newRow("at 0.1") << 0.1 << StatusColors::grey() << StatusColors::green();
        QTest::newRow("above 0.1") << 0.16 << StatusColors::green() << StatusColors::green();
        QTest::newRow("at 0.8") << 0.8 << StatusColors::green() << StatusColors::green();
        QTest::newRow("above 0.8") << 0.81 << StatusColors::green() << StatusColors::red();
    }

    void levelColours() {
        QFETCH(double, level);
        QFETCH(QColor, icon);
        QFETCH(QColor, bar);
        QCOMPARE(AudioSettingsRules::micIconColor(level), icon);
        QCOMPARE(AudioSettingsRules::levelBarColor(level), bar);
    }

    void controllerFollowsTheTestsAndChoices() {
        ScreenFixture f;
        // Microphones and the speaker go in as one list; the checks below expect them split by
        // kind, with the unnamed microphone shown as "Default Device".
        f.media->devices = {mic("a", "Mic A"), mic("b", ""), speaker("x", "Speakers")};
        AudioSettingsController controller(f.container);
        QCOMPARE(controller.micTestText(), QStringLiteral("Verify your microphone is working"));
        QCOMPARE(controller.micButtonText(), QStringLiteral("Test"));
        QCOMPARE(controller.speakerTestText(), QStringLiteral("Confirm you can hear audio"));
        QCOMPARE(controller.speakerButtonText(), QStringLiteral("Test"));
        QCOMPARE(controller.speakerButtonIcon(), QStringLiteral("play"));

        controller.refresh();
        QTRY_COMPARE(texts(controller.inputEntries()), (QStringList{"Mic A", "Default Device"}));
        // Nothing has been chosen yet, so index 0 comes from the listing, which selects the first
        // device.
        QCOMPARE(controller.inputIndex(), 0);
        QCOMPARE(texts(controller.outputEntries()), QStringList{"Speakers"});
        QCOMPARE(controller.outputIndex(), 0);

        controller.chooseInput(1);
        QTRY_COMPARE(controller.inputIndex(), 1);
        QCOMPARE(*controller.state().selectedInputId, QStringLiteral("b"));
        controller.chooseInput(7);  // out of range: nothing
        QCOMPARE(controller.inputIndex(), 1);

        controller.toggleMicTest();
        QTRY_VERIFY(controller.testingMic());
        QCOMPARE(controller.micTestText(), QStringLiteral("Checking input levels..."));
        QCOMPARE(controller.micButtonText(), QStringLiteral("Stop"));
        // The last stream is the one to look at, since the permission probe captures as well. It
        // has to be opened on "b", the microphone chosen above, not on the first in the list.
        QCOMPARE(f.media->log->deviceIdOf(int(f.media->log->streams.size() - 1)), QStringLiteral("b"));
        controller.toggleMicTest();
        // Stopping the microphone test shows at once, without the event loop; the end of the
        // speaker test below is polled for.
        QVERIFY(!controller.testingMic());

        controller.toggleSpeakerTest();
        QTRY_VERIFY(controller.testingSpeakers());
        QCOMPARE(controller.speakerTestText(), QStringLiteral("Playing sample sound..."));
        QCOMPARE(controller.speakerButtonText(), QStringLiteral("Stop"));
        QCOMPARE(controller.speakerButtonIcon(), QStringLiteral("stop"));
        controller.toggleSpeakerTest();
        QTRY_VERIFY(!controller.testingSpeakers());
    }

    void onlyTheProgressShowsWhileTheFirstListingLoads() {
        ScreenFixture f;
        f.media->holdCapture = true;  // the permission probe waits
        f.media->devices = {mic("a")};
        AudioSettingsController controller(f.container);
        QVERIFY(!controller.loadingOnly());
        controller.refresh();
        // With the capture held, the listing cannot finish and no microphone is known yet, so
        // progress is all there is to show. Before refresh() the lists were just as empty, but
        // nothing was loading.
        QVERIFY(controller.loadingOnly());
        Q_EMIT f.media->gate.opened();
        QTRY_VERIFY(!controller.state().isLoading);
        QVERIFY(!controller.loadingOnly());
        // A refresh with microphones known keeps the lists on screen.
        f.media->holdCapture = true;
        controller.refresh();
        QVERIFY(controller.state().isLoading);
        QVERIFY(!controller.loadingOnly());
        // Lets the held capture continue before the fixture goes away.
        Q_EMIT f.media->gate.opened();
    }

    void screenReleasesTheNotifierWhenItGoes() {
        ScreenFixture f;
        f.media->devices = {mic("a")};
        {
            // The controller is destroyed at the end of this block while its microphone test is
            // still running, so its destruction alone has to bring about the clean-up checked
            // below.
            AudioSettingsController controller(f.container);
            controller.toggleMicTest();
            QTRY_VERIFY(controller.testingMic());
        }
        // The container drops the notifier some time after the controller has gone, so this is
        // polled. Once it is gone, no capture stream may be live and the player must have been
        // released.
        QTRY_VERIFY(!f.container.exists(audioDevicesProvider));
        QCOMPARE(f.media->log->live(), 0);
        QVERIFY(f.player->calls.contains(QStringLiteral("release")));
    }
};

QTEST_GUILESS_MAIN(TestAudioSettingsScreen)
#include "tst_settings_audio_screen.moc"
