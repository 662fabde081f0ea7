// The media engine on the real devices of a sound server: the "sound" fixture
// runs PulseAudio with two virtual speakers and two virtual microphones, one
// playing a 440 Hz tone and one silent. The server itself tells which device
// each of our streams opened.

#include "MediaTestSupport.h"

#include <corvane/media/MediaEngine.h>
#include <corvane/media/MediaStream.h>
#include <corvane/sip/MediaSession.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using media::MediaDeviceInfo;
using media::MediaEngine;
using media::MediaEngineOptions;
using media::MediaStream;
using test::bytesPerPacket;
using test::runSdp;

namespace {

const QString kToneMic = QStringLiteral("corvane_tone_mic");
const QString kQuietMic = QStringLiteral("corvane_quiet_mic");
const QString kSpeakers = QStringLiteral("corvane_speakers");
const QString kHeadset = QStringLiteral("corvane_headset");

// The sound server starts a new stream late on a loaded machine (CI saw the
// tone's level arrive after 7.8 s); every wait below ends as soon as it holds.
constexpr int kSoundWaitMs = 30000;

/// pactl's JSON answer, or an empty array.
QJsonArray pactl(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("-f"), QStringLiteral("json")} + arguments);
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).array();
}

bool pactlDo(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("pactl"), arguments) == 0;
}

/// Names of the sources (or sinks) this process has streams on right now.
QStringList devicesInUse(bool sources)
{
    QHash<int, QString> names;
    for (const QJsonValue &v : pactl({QStringLiteral("list"), QStringLiteral("short"),
                                      sources ? QStringLiteral("sources") : QStringLiteral("sinks")}))
        names.insert(v[QStringLiteral("index")].toInt(), v[QStringLiteral("name")].toString());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QString key = sources ? QStringLiteral("source") : QStringLiteral("sink");
    QStringList used;
    for (const QJsonValue &v : pactl({QStringLiteral("list"),
                                      sources ? QStringLiteral("source-outputs") : QStringLiteral("sink-inputs")})) {
        if (v[QStringLiteral("properties")][QStringLiteral("application.process.id")].toString() == pid)
            used << names.value(v[key].toInt());
    }
    used.sort();
    return used;
}

MediaEngineOptions realDevices()
{
    MediaEngineOptions options;
    options.iceAddresses = {QStringLiteral("127.0.0.1")};
    // The canceller's noise suppression would flatten the steady test tone.
    options.echoCancellation = false;
    return options;
}

MediaEngineOptions fakeDevices()
{
    MediaEngineOptions options;
    options.testMode = true;
    options.iceAddresses = {QStringLiteral("127.0.0.1")};
    return options;
}

/// A call between a session of `engine` and one on fake devices, connected.
struct Call {
    std::unique_ptr<sip::MediaSession> ours;
    std::unique_ptr<sip::MediaSession> peer;
};

std::optional<Call> connectCall(MediaEngine &engine, MediaEngine &peerEngine)
{
    Call call{engine.sessionFactory().createSession({}), peerEngine.sessionFactory().createSession({})};
    const sip::SdpResult offer = runSdp([&](auto cb) { call.ours->createOffer(sip::MediaDirection::sendRecv, cb); });
    if (!offer.ok)
        return std::nullopt;
    const sip::SdpResult answer =
        runSdp([&](auto cb) { call.peer->createAnswer(offer.sdp, sip::MediaDirection::sendRecv, cb); });
    if (!answer.ok || !runSdp([&](auto cb) { call.ours->setRemoteAnswer(answer.sdp, cb); }).ok)
        return std::nullopt;
    return call;
}

} // namespace

class TestSoundDevices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("PULSE_SERVER"), "the sound fixture is needed");
        QVERIFY2(pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}).size() >= 2,
                 "the sound server does not answer");
        // Every case starts with the tone audible and the fixture's defaults.
        QVERIFY(pactlDo({QStringLiteral("set-default-source"), kToneMic}));
        QVERIFY(pactlDo({QStringLiteral("set-default-sink"), kSpeakers}));
    }

    void init() { QVERIFY(pactlDo({QStringLiteral("set-source-mute"), kToneMic, QStringLiteral("0")})); }

    // Inputs, then outputs, each led by the server's default device (so a
    // first listing selects what the desktop uses); ids that open exactly
    // that device; labels from the server.
    void listsTheServersDevices_data()
    {
        QTest::addColumn<QString>("defaultSource");
        QTest::addColumn<QString>("defaultSink");
        QTest::newRow("the fixture's defaults") << kToneMic << kSpeakers;
        QTest::newRow("defaults changed on the server") << kQuietMic << kHeadset;
    }
    void listsTheServersDevices()
    {
        QFETCH(QString, defaultSource);
        QFETCH(QString, defaultSink);
        auto restore = qScopeGuard([] {
            pactlDo({QStringLiteral("set-default-source"), kToneMic});
            pactlDo({QStringLiteral("set-default-sink"), kSpeakers});
        });
        QVERIFY(pactlDo({QStringLiteral("set-default-source"), defaultSource}));
        QVERIFY(pactlDo({QStringLiteral("set-default-sink"), defaultSink}));

        MediaEngine engine(realDevices());
        const QList<MediaDeviceInfo> devices = engine.enumerateDevices();
        QStringList inputs, outputs;
        bool outputsStarted = false;
        for (const MediaDeviceInfo &d : devices) {
            QVERIFY2(d.kind == QLatin1String("audioinput") || d.kind == QLatin1String("audiooutput"), qPrintable(d.kind));
            if (d.kind == QLatin1String("audiooutput"))
                outputsStarted = true;
            else
                QVERIFY2(!outputsStarted, "an input listed after an output");
            (d.kind == QLatin1String("audioinput") ? inputs : outputs) << d.deviceId;
        }
        QVERIFY2(inputs.contains(kToneMic) && inputs.contains(kQuietMic), qPrintable(inputs.join(u',')));
        QVERIFY2(outputs.contains(kSpeakers) && outputs.contains(kHeadset), qPrintable(outputs.join(u',')));
        QVERIFY2(inputs.first() == defaultSource, qPrintable(inputs.join(u',')));
        QVERIFY2(outputs.first() == defaultSink, qPrintable(outputs.join(u',')));
        const auto label = [&](const QString &id) {
            for (const MediaDeviceInfo &d : devices) {
                if (d.deviceId == id)
                    return d.label;
            }
            return QString();
        };
        QCOMPARE(label(kToneMic), QStringLiteral("Corvane Tone Microphone"));
        QCOMPARE(label(kHeadset), QStringLiteral("Corvane Headset"));
    }

    // A capture stream opens the device asked for (an unknown id opens the
    // default, an exact unknown id fails), and its level follows the sound.
    void captureOpensTheChosenMicrophone_data()
    {
        QTest::addColumn<QVariant>("audio");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<bool>("tone");
        QTest::newRow("default") << QVariant(true) << kToneMic << true;
        QTest::newRow("tone microphone") << QVariant(QVariantMap{{"deviceId", kToneMic}}) << kToneMic << true;
        QTest::newRow("quiet microphone") << QVariant(QVariantMap{{"deviceId", kQuietMic}}) << kQuietMic << false;
        QTest::newRow("exact quiet microphone")
            << QVariant(QVariantMap{{"deviceId", QVariantMap{{"exact", kQuietMic}}}}) << kQuietMic << false;
        QTest::newRow("unknown: the default") << QVariant(QVariantMap{{"deviceId", "unplugged"}}) << kToneMic << true;
        QTest::newRow("exact unknown: refused")
            << QVariant(QVariantMap{{"deviceId", QVariantMap{{"exact", "unplugged"}}}}) << QString() << false;
    }
    void captureOpensTheChosenMicrophone()
    {
        QFETCH(QVariant, audio);
        QFETCH(QString, opened);
        QFETCH(bool, tone);
        MediaEngine engine(realDevices());
        media::UserMediaResult result = engine.getUserMedia({{"audio", audio}, {"video", false}});
        if (opened.isEmpty()) {
            QVERIFY(!result.stream);
            QVERIFY(!result.error.isEmpty());
            QCOMPARE(devicesInUse(true), QStringList());
            return;
        }
        QVERIFY2(result.stream, qPrintable(result.error));
        MediaStream *stream = result.stream.get();
        QTRY_COMPARE_WITH_TIMEOUT(devicesInUse(true), QStringList{opened}, kSoundWaitMs);
        QSignalSpy levels(stream, &MediaStream::levelChanged);
        QTRY_VERIFY_WITH_TIMEOUT(levels.count() >= 3, kSoundWaitMs);
        if (tone)
            QTRY_VERIFY2_WITH_TIMEOUT(stream->level() > 0.5, qPrintable(QString::number(stream->level())), kSoundWaitMs);
        else
            QVERIFY2(stream->level() < 0.1, qPrintable(QString::number(stream->level())));
        stream->dispose();
        QTRY_COMPARE_WITH_TIMEOUT(devicesInUse(true), QStringList(), kSoundWaitMs);
    }

    // The measured level rises with the tone and falls when the microphone
    // goes quiet (the server mutes it), then rises again.
    void levelFollowsTheSound()
    {
        MediaEngine engine(realDevices());
        media::UserMediaResult result = engine.getUserMedia({{"audio", QVariantMap{{"deviceId", kToneMic}}}});
        QVERIFY2(result.stream, qPrintable(result.error));
        MediaStream *stream = result.stream.get();
        QTRY_VERIFY_WITH_TIMEOUT(stream->level() > 0.5, kSoundWaitMs);
        QVERIFY(pactlDo({QStringLiteral("set-source-mute"), kToneMic, QStringLiteral("1")}));
        QTRY_VERIFY2_WITH_TIMEOUT(stream->level() < 0.1, qPrintable(QString::number(stream->level())), kSoundWaitMs);
        QVERIFY(pactlDo({QStringLiteral("set-source-mute"), kToneMic, QStringLiteral("0")}));
        QTRY_VERIFY_WITH_TIMEOUT(stream->level() > 0.5, kSoundWaitMs);
        stream->dispose();
    }

    // A call opens the microphone and speakers chosen for calls, and the far
    // end hears that microphone. A choice made during a call applies to the
    // next one; a chosen device that is gone leaves the call on the default.
    void callsUseTheChosenDevices_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("openedInput");
        QTest::addColumn<QString>("openedOutput");
        QTest::newRow("defaults") << QString() << QString() << kToneMic << kSpeakers;
        QTest::newRow("quiet microphone, headset") << kQuietMic << kHeadset << kQuietMic << kHeadset;
        QTest::newRow("tone microphone, speakers") << kToneMic << kSpeakers << kToneMic << kSpeakers;
        QTest::newRow("devices gone: the defaults") << QStringLiteral("unplugged-mic") << QStringLiteral("unplugged-out")
                                                    << kToneMic << kSpeakers;
    }
    void callsUseTheChosenDevices()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QString, openedInput);
        QFETCH(QString, openedOutput);
        MediaEngine engine(realDevices());
        MediaEngine peerEngine(fakeDevices());
        engine.setCallDevices(input, output);
        QCOMPARE(engine.options().inputDeviceId, input);
        QCOMPARE(engine.options().outputDeviceId, output);

        std::optional<Call> call = connectCall(engine, peerEngine);
        QVERIFY(call);
        QTRY_COMPARE_WITH_TIMEOUT(devicesInUse(true), QStringList{openedInput}, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(devicesInUse(false), QStringList{openedOutput}, 10000);
        // The far end hears the tone only from the tone microphone.
        const double perPacket = bytesPerPacket(call->peer.get(), kSoundWaitMs);
        if (openedInput == kToneMic)
            QVERIFY2(perPacket > 40, qPrintable(QString::number(perPacket)));
        else
            QVERIFY2(perPacket > 0 && perPacket < 20, qPrintable(QString::number(perPacket)));

        // Choosing other devices now leaves this call where it is.
        engine.setCallDevices(kQuietMic, kHeadset);
        QCOMPARE(devicesInUse(true), QStringList{openedInput});
        call->ours->close();
        call->peer->close();
        QTRY_COMPARE_WITH_TIMEOUT(devicesInUse(true), QStringList(), kSoundWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(devicesInUse(false), QStringList(), kSoundWaitMs);
    }
};

QTEST_GUILESS_MAIN(TestSoundDevices)
#include "tst_media_sound_devices.moc"
