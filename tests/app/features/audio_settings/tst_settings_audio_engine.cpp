// The devices notifier over the real media engine and the devices of a sound
// server (the "sound" fixture: speakers and a headset, a microphone playing a
// 440 Hz tone and a silent one): the listing, the selection rules, a
// microphone test whose level follows the captured sound, and the choice
// handed to the engine for calls.

#include "AudioFakes.h"
#include "AwaitSync.h"

#include "features/audio_settings/domain/AudioDevicesNotifier.h"

#include <corvane/media/MediaEngine.h>

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

const QString kToneMic = QStringLiteral("corvane_tone_mic");
const QString kQuietMic = QStringLiteral("corvane_quiet_mic");
const QString kSpeakers = QStringLiteral("corvane_speakers");
const QString kHeadset = QStringLiteral("corvane_headset");

QString pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QStringLiteral("<failed>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

/// The sources that capture streams are open on now.
QStringList sourcesInUse()
{
    QHash<QString, QString> names;
    for (const QString &line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).split(u'\n'))
        names.insert(line.section(u'\t', 0, 0), line.section(u'\t', 1, 1));
    QStringList used;
    for (const QString &line : pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")}).split(u'\n')) {
        if (!line.isEmpty())
            used << names.value(line.section(u'\t', 1, 1));
    }
    return used;
}

QStringList idsOf(const QList<AudioDevice> &devices)
{
    QStringList ids;
    for (const AudioDevice &d : devices)
        ids << d.id;
    return ids;
}

std::unique_ptr<AudioDevicesNotifier> makeNotifier(const std::shared_ptr<MediaDevices> &devices)
{
    AudioDevicesOptions options;
    options.initialLoadDelayMs = -1;
    return std::make_unique<AudioDevicesNotifier>(devices, std::make_unique<FakeAudioPlayer>(std::make_shared<PlayerLog>()),
                                                  options);
}

} // namespace

class TestAudioEngine : public QObject {
    Q_OBJECT
    std::shared_ptr<media::MediaEngine> m_engine;
    std::shared_ptr<EngineMediaDevices> m_devices;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "the sound fixture is needed");
        QVERIFY(pactl({QStringLiteral("set-default-source"), kToneMic}) != u"<failed>");
        QVERIFY(pactl({QStringLiteral("set-default-sink"), kSpeakers}) != u"<failed>");
        media::MediaEngineOptions options;
        options.echoCancellation = false;  // its noise suppression flattens the steady test tone
        m_engine = std::make_shared<media::MediaEngine>(options);
        m_devices = std::make_shared<EngineMediaDevices>(m_engine);
    }

    // The first listing selects the first device of each kind, and calls use them.
    void listsTheServersDevices() {
        auto notifier = makeNotifier(m_devices);
        awaitSync(notifier->loadDevices());
        const AudioDevicesState &s = notifier->state();
        QVERIFY2(!s.error, qPrintable(s.error.value_or(QString())));
        QVERIFY(!s.isLoading);
        const QStringList inputs = idsOf(s.inputDevices);
        const QStringList outputs = idsOf(s.outputDevices);
        QVERIFY2(inputs.contains(kQuietMic) && !inputs.contains(kSpeakers), qPrintable(inputs.join(u',')));
        QVERIFY2(outputs.contains(kHeadset) && !outputs.contains(kToneMic), qPrintable(outputs.join(u',')));
        // The server's defaults lead the lists.
        QCOMPARE(inputs.first(), kToneMic);
        QCOMPARE(outputs.first(), kSpeakers);
        // Nothing chosen yet: the first of each list, and calls use them.
        QCOMPARE(s.selectedInputId, std::optional(inputs.first()));
        QCOMPARE(s.selectedOutputId, std::optional(outputs.first()));
        QCOMPARE(m_devices->callDevices(), (CallDevices{inputs.first(), outputs.first()}));
        notifier->dispose();
    }

    // The microphone test shows the level of the chosen microphone: high on
    // the tone, low on the silent one, and the choice moves a running test.
    void micTestFollowsTheChosenMicrophone() {
        auto notifier = makeNotifier(m_devices);
        awaitSync(notifier->loadDevices());
        awaitSync(notifier->setInputDevice(kQuietMic));
        awaitSync(notifier->startMicTest());
        QVERIFY(notifier->state().isTestingMic);
        // The server has our stream on the silent microphone, and the bar is low.
        QTRY_COMPARE_WITH_TIMEOUT(sourcesInUse(), QStringList{kQuietMic}, 15000);
        QVERIFY2(notifier->state().micLevel < 0.1, qPrintable(QString::number(notifier->state().micLevel)));

        awaitSync(notifier->setInputDevice(kToneMic));
        QVERIFY(notifier->state().isTestingMic);
        QTRY_VERIFY2_WITH_TIMEOUT(notifier->state().micLevel > 0.5, qPrintable(QString::number(notifier->state().micLevel)), 15000);

        // The tone stops (the server mutes the microphone): the level falls.
        auto unmute = qScopeGuard([] { pactl({QStringLiteral("set-source-mute"), kToneMic, QStringLiteral("0")}); });
        QCOMPARE(pactl({QStringLiteral("set-source-mute"), kToneMic, QStringLiteral("1")}), QString());
        QTRY_VERIFY2_WITH_TIMEOUT(notifier->state().micLevel < 0.1, qPrintable(QString::number(notifier->state().micLevel)), 5000);

        notifier->stopMicTest();
        QVERIFY(!notifier->state().isTestingMic);
        QCOMPARE(notifier->state().micLevel, 0.0);
        notifier->dispose();
    }

    // Unplugging the chosen microphone and refreshing selects the first one
    // left; the calls follow. A notifier made later (the screen opened again)
    // starts from what the calls use instead of resetting it.
    void selectionRules() {
        const QString module = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                      QStringLiteral("source_name=corvane_usb_mic")});
        QVERIFY(module != u"<failed>");
        auto unload = qScopeGuard([&] { pactl({QStringLiteral("unload-module"), module}); });

        auto notifier = makeNotifier(m_devices);
        awaitSync(notifier->loadDevices());
        QVERIFY(idsOf(notifier->state().inputDevices).contains(QStringLiteral("corvane_usb_mic")));
        awaitSync(notifier->setInputDevice(QStringLiteral("corvane_usb_mic")));
        awaitSync(notifier->setOutputDevice(kHeadset));
        QCOMPARE(m_devices->callDevices(), (CallDevices{QStringLiteral("corvane_usb_mic"), kHeadset}));
        QCOMPARE(m_engine->options().inputDeviceId, QStringLiteral("corvane_usb_mic"));

        notifier->dispose();
        notifier.reset();
        auto reopened = makeNotifier(m_devices);
        QCOMPARE(reopened->state().selectedInputId, std::optional(QStringLiteral("corvane_usb_mic")));
        awaitSync(reopened->loadDevices());
        QCOMPARE(reopened->state().selectedInputId, std::optional(QStringLiteral("corvane_usb_mic")));
        QCOMPARE(reopened->state().selectedOutputId, std::optional(kHeadset));

        QCOMPARE(pactl({QStringLiteral("unload-module"), module}), QString());
        unload.dismiss();
        awaitSync(reopened->loadDevices());
        QVERIFY(!idsOf(reopened->state().inputDevices).contains(QStringLiteral("corvane_usb_mic")));
        const QString first = reopened->state().inputDevices.first().id;
        QCOMPARE(first, kToneMic);  // the server's default leads the list
        QCOMPARE(reopened->state().selectedInputId, std::optional(first));
        QCOMPARE(reopened->state().selectedOutputId, std::optional(kHeadset));
        QCOMPARE(m_devices->callDevices(), (CallDevices{first, kHeadset}));
        reopened->dispose();
    }

    void captureStreamOpensAndCloses() {
        std::unique_ptr<CaptureStream> stream =
            awaitSync(m_devices->getUserMedia(QVariantMap{{"audio", true}, {"video", false}}));
        QVERIFY(stream);
        QTRY_VERIFY_WITH_TIMEOUT(stream->level() > 0.5, 15000);
        stream->stopTracks();
        stream->dispose();
        stream->dispose();
        QCOMPARE(stream->level(), 0.0);
        // Refused constraints come back as an error, not a crash.
        QVERIFY_THROWS_EXCEPTION(AppException, awaitSync(m_devices->getUserMedia(QVariantMap{{"video", true}})));
    }
};

QTEST_GUILESS_MAIN(TestAudioEngine)
#include "tst_settings_audio_engine.moc"
