// Two media sessions in one process negotiate directly with each other over
// loopback: generated tones, fake sinks, ICE host candidates on 127.0.0.1.

#include "MediaTestSupport.h"

#include <corvane/media/WebRtcMediaSessionFactory.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace corvane;
using sip::MediaDirection;
using sip::MediaSession;
using sip::SdpResult;
using sip::StatsReport;
using test::bytesPerPacket;
using test::findReport;
using test::packetsReceived;
using test::runSdp;
using test::statsOf;

// Runs real calls between two sessions in one process by handing each side's SDP straight to the
// other, then judges them by state, signals, statistics and the negotiated text. Each test starts
// with a fresh pair from two long-lived factories; an exchange goes offer, answer, apply, and a
// call counts as up once both sides report connected. Media checks compare packet counters over
// time, or payload size per packet to tell sound from silence. Later tests close or destroy
// sessions at awkward moments and count threads and descriptors after calls end. The metatype
// declaration lets data tables hold directions.
Q_DECLARE_METATYPE(MediaDirection)

namespace {

constexpr int kConnectTimeoutMs = 10000;

// Restricting ICE to loopback keeps the tests independent of the machine's network. Callers choose
// the tone, so the two sides can send different ones.
media::MediaEngineOptions engineOptions(double toneHz)
{
    media::MediaEngineOptions options;
    options.testMode = true;
    options.testToneFrequencyHz = toneHz;
    options.iceAddresses = {QStringLiteral("127.0.0.1")};
    return options;
}

/// True when the count rises within `windowMs`.
bool packetsKeepArriving(MediaSession *session, int windowMs = 1000)
{
    // Returns as soon as the counter passes this snapshot, so only a silent line costs the full
    // window. A session without an inbound report counts as 0, which makes its first packets
    // register as a rise.
    const qint64 before = packetsReceived(session);
    return QTest::qWaitFor([&] { return packetsReceived(session) > before; }, windowMs);
}

/// Waits until no packet arrives for a whole window (or gives up).
bool packetsStopArriving(MediaSession *session)
{
    // Packets already under way may still arrive after a hold, so one busy window proves nothing;
    // a single quiet 600 ms is enough. A busy window ends at its first new packet, so a steady
    // stream uses up the ten attempts well before six seconds.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!packetsKeepArriving(session, 600))
            return true;
    }
    return false;
}

/// A mono 16-bit WAV file with one second of a 500 Hz tone.
bool writeToneWav(const QString &path)
{
    const int rate = 16000;
    QByteArray samples;
    for (int i = 0; i < rate; ++i) {
        // At 16000 samples a second, 500 Hz repeats every 32 samples and first peaks near 8000 at
        // sample 8, about a quarter of full scale. The next line stores the low byte first, as WAV
        // requires.
        const qint16 v = qint16(8000 * std::sin(2 * 3.14159265358979 * 500 * i / rate));
        samples.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    // Shifting writes the lowest byte first whatever the host's byte order: 16000 becomes 80 3E 00
    // 00. The explicit length matters because the array has no terminator and may contain zeros.
    auto le32 = [](quint32 v) {
        const char b[] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    };
    auto le16 = [](quint16 v) {
        const char b[] = {char(v), char(v >> 8)};
        return QByteArray(b, 2);
    };
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36, plus 32000 bytes of samples gives 32036. The format chunk says
    // PCM, one channel, 16000 samples and 32000 bytes a second, 2 bytes a frame, 16 bits.
    QByteArray wav = "RIFF" + le32(36 + samples.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate)
        + le32(rate * 2) + le16(2) + le16(16) + "data" + le32(samples.size()) + samples;
    QFile file(path);
    // A short write counts as failure, so a test never plays a truncated file. The file is closed
    // when the object goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size();
}

QStringList candidateAddresses(const QString &sdp)
{
    QStringList out;
    static const QRegularExpression re(QStringLiteral("a=candidate:\\S+ \\d+ \\S+ \\d+ (\\S+) "));
    for (auto it = re.globalMatch(sdp); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

/// Threads and open descriptors of this process (Linux only; -1 elsewhere).
std::pair<int, int> threadsAndDescriptors()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {-1, -1};
    int threads = -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            threads = line.mid(8).trimmed().toInt();
    }
    // The directory count includes "." and "..", hence the 2. The status file is still open at
    // this point and adds the same to each reading, so only differences between readings mean
    // something.
    return {threads, int(QDir(QStringLiteral("/proc/self/fd")).count()) - 2};
}

// Gives the rest of the first line that starts with the prefix, at session or media level:
// "a=setup:" on "a=setup:active" yields "active". A missing line gives an empty string.
QString attribute(const QString &sdp, const QString &prefix)
{
    for (const QString &line : sdp.split(QStringLiteral("\r\n"))) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

} // namespace

class TestMediaSession : public QObject {
    Q_OBJECT

    std::unique_ptr<media::WebRtcMediaSessionFactory> m_factoryA;
    // Declared ahead of the sessions, so on destruction the sessions go first and the factories
    // after them.
    std::unique_ptr<media::WebRtcMediaSessionFactory> m_factoryB;
    std::unique_ptr<MediaSession> a;  // the first offerer
    std::unique_ptr<MediaSession> b;  // the first answerer
    // The latest pair exchanged. Both are stored only after all three steps succeed and are not
    // cleared between tests, so read them only after a successful exchange.
    QString m_offer;
    QString m_answer;

    /// One offer/answer exchange: `offerer` offers `offered`, the other side
    /// wants `wanted`. Returns false (with a message) on failure.
    bool exchange(MediaSession *offerer, MediaSession *answerer, MediaDirection offered, MediaDirection wanted)
    {
        // Every step is waited for, since the next one needs its SDP. Both sessions must outlive
        // the call, and the same function serves first offers and re-offers, from either side.
        const SdpResult offer = runSdp([&](auto cb) { offerer->createOffer(offered, cb); });
        if (!offer.ok) {
            qWarning() << "offer failed:" << offer.error;
            return false;
        }
        const SdpResult answer = runSdp([&](auto cb) { answerer->createAnswer(offer.sdp, wanted, cb); });
        if (!answer.ok) {
            qWarning() << "answer failed:" << answer.error;
            return false;
        }
        const SdpResult applied = runSdp([&](auto cb) { offerer->setRemoteAnswer(answer.sdp, cb); });
        if (!applied.ok) {
            qWarning() << "applying the answer failed:" << applied.error;
            return false;
        }
        m_offer = offer.sdp;
        m_answer = answer.sdp;
        return true;
    }

    bool connectCall()
    {
        if (!exchange(a.get(), b.get(), MediaDirection::sendRecv, MediaDirection::sendRecv))
            return false;
        // Applying the answer only starts ICE and DTLS, so the states are polled afterwards. Both
        // must read connected in the same poll.
        return QTest::qWaitFor([&] {
            return a->state() == MediaSession::State::connected && b->state() == MediaSession::State::connected;
        }, kConnectTimeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Different tones, 440 and 660 Hz, keep the two directions distinct.
        m_factoryA = std::make_unique<media::WebRtcMediaSessionFactory>(engineOptions(440));
        m_factoryB = std::make_unique<media::WebRtcMediaSessionFactory>(engineOptions(660));
    }

    void init()
    {
        // Qt Test calls this before every data row as well, so rows do not inherit each other's
        // sessions.
        a = m_factoryA->createSession({});
        b = m_factoryB->createSession({});
        QCOMPARE(a->state(), MediaSession::State::initial);
    }

    void cleanup()
    {
        // Sessions are dropped without being closed first, so the destructor has to shut down a
        // running call by itself.
        a.reset();
        b.reset();
    }

    void callCarriesAudioBothWaysOnLoopback()
    {
        // The spies must exist before the call is set up, because they do not record signals
        // emitted earlier.
        QSignalSpy remoteA(a.get(), &MediaSession::remoteStreamAdded);
        QSignalSpy remoteB(b.get(), &MediaSession::remoteStreamAdded);
        QSignalSpy statesA(a.get(), &MediaSession::stateChanged);
        QVERIFY(connectCall());

        // Non-trickle: both descriptions carry candidates, loopback only.
        QVERIFY(!candidateAddresses(m_offer).isEmpty());
        QVERIFY(!candidateAddresses(m_answer).isEmpty());
        for (const QString &address : candidateAddresses(m_offer) + candidateAddresses(m_answer))
            QCOMPARE(address, QStringLiteral("127.0.0.1"));
        QVERIFY(!m_offer.contains(QStringLiteral("c=IN IP4 0.0.0.0")));
        // The offer announces telephone events under payload type 101, which is the number
        // answerFollowsTheOffer later rewrites.
        QCOMPARE(attribute(m_offer, QStringLiteral("a=fmtp:101 ")), QStringLiteral("0-16"));

        QTRY_VERIFY_WITH_TIMEOUT(packetsReceived(a.get()) > 20, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(packetsReceived(b.get()) > 20, 10000);
        QVERIFY(packetsKeepArriving(a.get()));
        QVERIFY(packetsKeepArriving(b.get()));
        QTRY_COMPARE(remoteA.count(), 1);
        QTRY_COMPARE(remoteB.count(), 1);
        // Only the first and last states are pinned down; whatever comes between them is left
        // open.
        QCOMPARE(statesA.first().first().value<MediaSession::State>(), MediaSession::State::connecting);
        QCOMPARE(statesA.last().first().value<MediaSession::State>(), MediaSession::State::connected);

        for (MediaSession *s : {a.get(), b.get()}) {
            const auto pair = findReport(statsOf(s), QStringLiteral("candidate-pair"));
            QVERIFY(pair);
            QCOMPARE(pair->values.value("localAddress").toString(), QStringLiteral("127.0.0.1"));
            QCOMPARE(pair->values.value("remoteAddress").toString(), QStringLiteral("127.0.0.1"));
        }
    }

    void statsHaveTheShapeQualityMonitoringReads()
    {
        QVERIFY(connectCall());
        QTRY_VERIFY_WITH_TIMEOUT(packetsReceived(a.get()) > 0, 10000);
        // remote-inbound-rtp needs the peer's first receiver report.
        QTRY_VERIFY_WITH_TIMEOUT(findReport(statsOf(a.get()), QStringLiteral("remote-inbound-rtp")), 15000);
        // One snapshot serves the remaining checks, taken after the slowest report has shown up.
        const QList<StatsReport> reports = statsOf(a.get());

        const auto inbound = findReport(reports, QStringLiteral("inbound-rtp"));
        QVERIFY(inbound);
        for (const char *key : {"packetsReceived", "packetsLost", "jitter", "bytesReceived"})
            QVERIFY2(inbound->values.contains(key), key);
        QVERIFY(inbound->values.value("bytesReceived").toLongLong() > 0);
        QVERIFY(inbound->values.value("jitter").toDouble() >= 0.0);

        const auto outbound = findReport(reports, QStringLiteral("outbound-rtp"));
        QVERIFY(outbound);
        QVERIFY(outbound->values.value("packetsSent").toLongLong() > 0);

        const auto remoteInbound = findReport(reports, QStringLiteral("remote-inbound-rtp"));
        QVERIFY(remoteInbound->values.contains("roundTripTime"));
        QVERIFY(remoteInbound->values.value("roundTripTime").toDouble() < 1.0);  // seconds, loopback

        const auto codec = findReport(reports, QStringLiteral("codec"));
        QVERIFY(codec);
        QCOMPARE(codec->values.value("mimeType").toString().toLower(), QStringLiteral("audio/opus"));
    }

    void holdStopsAndUnholdResumesMedia_data()
    {
        QTest::addColumn<bool>("offererHolds");
        QTest::newRow("first offerer holds") << true;
        // The answerer's re-offer makes the first offerer answer an actpass
        // offer: its DTLS role must stay what the connection runs with.
        QTest::newRow("first answerer holds") << false;
    }

    void holdStopsAndUnholdResumesMedia()
    {
        QFETCH(bool, offererHolds);
        QVERIFY(connectCall());
        MediaSession *holder = offererHolds ? a.get() : b.get();
        MediaSession *held = offererHolds ? b.get() : a.get();
        // The first answer fixed the DTLS roles; the first offer said actpass.
        const QString answererRole = attribute(m_answer, QStringLiteral("a=setup:"));
        // An actpass offer leaves the choice to the answerer, which takes active. The first
        // answerer is therefore active for the whole call and the first offerer passive.
        QCOMPARE(answererRole, QStringLiteral("active"));
        // The held side answers both re-offers and must repeat the role it already has: active
        // when the first offerer holds, passive when the first answerer does. A changed role would
        // tell the peer to set up a new DTLS association.
        const QString heldRole = offererHolds ? answererRole : QStringLiteral("passive");
        QTRY_VERIFY_WITH_TIMEOUT(packetsReceived(holder) > 0, 10000);

        // The held side still wants sendrecv; its answer becomes recvonly only because the offer
        // no longer receives.
        QVERIFY(exchange(holder, held, MediaDirection::sendOnly, MediaDirection::sendRecv));
        QVERIFY(m_offer.contains(QStringLiteral("a=sendonly\r\n")));
        QVERIFY(m_answer.contains(QStringLiteral("a=recvonly\r\n")));
        // Re-descriptions still point at real candidates (no 0.0.0.0 / port 9).
        for (const QString &sdp : {m_offer, m_answer}) {
            QVERIFY(!candidateAddresses(sdp).isEmpty());
            QVERIFY(!sdp.contains(QStringLiteral("c=IN IP4 0.0.0.0")));
            QVERIFY(!sdp.contains(QStringLiteral("m=audio 9 ")));
        }
        QCOMPARE(attribute(m_answer, QStringLiteral("a=setup:")), heldRole);

        // With the held side answering recvonly, it is the holder's inbound counter that has to
        // stand still.
        QVERIFY(packetsStopArriving(holder));
        QVERIFY(packetsKeepArriving(held));  // the holder still sends
        QCOMPARE(holder->state(), MediaSession::State::connected);

        QVERIFY(exchange(holder, held, MediaDirection::sendRecv, MediaDirection::sendRecv));
        QVERIFY(m_answer.contains(QStringLiteral("a=sendrecv\r\n")));
        // Allows five seconds instead of one, because the held side has to start sending again
        // after the pause.
        QVERIFY(packetsKeepArriving(holder, 5000));
        QVERIFY(packetsKeepArriving(held));
        QCOMPARE(attribute(m_answer, QStringLiteral("a=setup:")), heldRole);
        QCOMPARE(held->state(), MediaSession::State::connected);
    }

    void dtmfReachesTheFarEnd_data()
    {
        QTest::addColumn<bool>("offererSends");
        QTest::newRow("offerer sends") << true;
        QTest::newRow("answerer sends") << false;
    }

    void dtmfReachesTheFarEnd()
    {
        QFETCH(bool, offererSends);
        QVERIFY(connectCall());
        MediaSession *sender = offererSends ? a.get() : b.get();
        MediaSession *receiver = offererSends ? b.get() : a.get();
        QTRY_VERIFY_WITH_TIMEOUT(packetsReceived(receiver) > 0, 10000);
        QSignalSpy tones(receiver, &MediaSession::dtmfReceived);

        // The string is refused as a whole. Had its leading 1 been queued, the second tone to
        // arrive would be another 1 instead of #.
        QVERIFY(!sender->sendDtmf(QStringLiteral("1x")));  // invalid tone: nothing queued
        QVERIFY(sender->sendDtmf(QStringLiteral("1#")));
        QTRY_COMPARE_WITH_TIMEOUT(tones.count(), 2, 5000);
        QCOMPARE(tones.at(0).at(0).value<QChar>(), QChar('1'));
        QCOMPARE(tones.at(1).at(0).value<QChar>(), QChar('#'));
        QVERIFY(tones.at(0).at(1).toInt() >= 200);
        // The audio path survives the telephone events.
        QVERIFY(packetsKeepArriving(receiver));
    }

    void answerFollowsTheOffer_data()
    {
        QTest::addColumn<int>("opusPt");
        QTest::addColumn<int>("dtmfPt");
        QTest::addColumn<MediaDirection>("offered");
        QTest::addColumn<MediaDirection>("wanted");
        QTest::addColumn<QString>("expected");
        // A telephone-event type of -1 stands for an offer without one. The expected word combines
        // what we want with what the offer allows, as seen from the answerer.
        QTest::newRow("browser payload types") << 109 << 126 << MediaDirection::sendRecv << MediaDirection::sendRecv << "sendrecv";
        QTest::newRow("no telephone events") << 111 << -1 << MediaDirection::sendRecv << MediaDirection::sendRecv << "sendrecv";
        QTest::newRow("put on hold") << 111 << 101 << MediaDirection::sendOnly << MediaDirection::sendRecv << "recvonly";
        QTest::newRow("held while holding") << 111 << 101 << MediaDirection::sendOnly << MediaDirection::sendOnly << "inactive";
        QTest::newRow("peer inactive") << 109 << 101 << MediaDirection::inactive << MediaDirection::sendRecv << "inactive";
        QTest::newRow("local hold") << 111 << 101 << MediaDirection::sendRecv << MediaDirection::sendOnly << "sendonly";
    }

    void answerFollowsTheOffer()
    {
        QFETCH(int, opusPt);
        QFETCH(int, dtmfPt);
        QFETCH(MediaDirection, offered);
        QFETCH(MediaDirection, wanted);
        QFETCH(QString, expected);

        const SdpResult offer = runSdp([&](auto cb) { a->createOffer(offered, cb); });
        QVERIFY2(offer.ok, qPrintable(offer.error));
        // Re-number the codecs the way another WebRTC stack would.
        QString text = offer.sdp;
        // The trailing line break ties this match to the end of the format list. For 109 and 126
        // the list ends in " 109 126", and without telephone events in " 109" or " 111" alone.
        text.replace(QStringLiteral(" 111 101\r\n"), dtmfPt < 0 ? QStringLiteral(" %1\r\n").arg(opusPt)
                                                               : QStringLiteral(" %1 %2\r\n").arg(opusPt).arg(dtmfPt));
        // The colon and space catch the attributes that carry the Opus number, such as rtpmap and
        // rtcp-fb, in one pass.
        text.replace(QStringLiteral(":111 "), QStringLiteral(":%1 ").arg(opusPt));
        // The old telephone-event lines go in every row; rows that want the events get them back
        // under the new number, with arg() filling both places marked %1.
        text.remove(QRegularExpression(QStringLiteral("a=(rtpmap|fmtp):101 [^\r]*\r\n")));
        if (dtmfPt >= 0)
            text.replace(QStringLiteral("a=rtcp-fb"), QStringLiteral("a=rtpmap:%1 telephone-event/48000\r\na=fmtp:%1 0-16\r\na=rtcp-fb").arg(dtmfPt));
        // Checks the edit itself: if the offer's layout changed, the replacements would match
        // nothing and the 109 rows would test an offer that was never renumbered.
        QVERIFY(text.contains(QStringLiteral("rtpmap:%1 ").arg(opusPt)));

        const SdpResult answer = runSdp([&](auto cb) { b->createAnswer(text, wanted, cb); });
        QVERIFY2(answer.ok, qPrintable(answer.error));
        const QString mline = attribute(answer.sdp, QStringLiteral("m=audio "));
        // Comparing whole fields keeps 109 from matching inside a longer number such as a port.
        QVERIFY2(mline.split(' ').contains(QString::number(opusPt)), qPrintable(mline));
        QVERIFY(answer.sdp.contains(QStringLiteral("a=rtpmap:%1 OPUS/48000/2").arg(opusPt), Qt::CaseInsensitive));
        QVERIFY2(answer.sdp.contains(QStringLiteral("a=%1\r\n").arg(expected)), qPrintable(answer.sdp));
        if (dtmfPt >= 0) {
            QVERIFY(mline.split(' ').contains(QString::number(dtmfPt)));
            QCOMPARE(attribute(answer.sdp, QStringLiteral("a=rtpmap:%1 ").arg(dtmfPt)), QStringLiteral("telephone-event/48000"));
        } else {
            QVERIFY(!answer.sdp.contains(QStringLiteral("telephone-event")));
        }
        QCOMPARE(attribute(answer.sdp, QStringLiteral("a=setup:")), QStringLiteral("active"));
    }

    void badRemoteDescriptionsAreRefused_data()
    {
        QTest::addColumn<QString>("sdp");
        // The rows fail at different depths: no text at all, text that is not SDP, and a
        // well-formed offer whose only codec is PCMU.
        QTest::newRow("empty") << QString();
        QTest::newRow("not sdp") << QStringLiteral("hello\r\n");
        QTest::newRow("no opus") << QStringLiteral("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                                                   "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 127.0.0.1\r\na=rtpmap:0 PCMU/8000\r\n");
    }

    void badRemoteDescriptionsAreRefused()
    {
        QFETCH(QString, sdp);
        const SdpResult answer = runSdp([&](auto cb) { b->createAnswer(sdp, MediaDirection::sendRecv, cb); });
        QVERIFY(!answer.ok);
        QVERIFY(!answer.error.isEmpty());
        // The session stays usable for a proper exchange.
        QVERIFY(connectCall());
    }

    void farEndHearsTheChosenSource_data()
    {
        // Holds the enum as an int, which needs no metatype; the test body casts it back.
        QTest::addColumn<int>("source");  // media::AudioSource
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("audible");
        QTest::newRow("tone") << int(media::AudioSource::tone) << false << "" << true;
        QTest::newRow("muted tone") << int(media::AudioSource::tone) << true << "" << false;
        QTest::newRow("file") << int(media::AudioSource::file) << false << "tone.wav" << true;
        QTest::newRow("missing file: silence, the call goes on")
            << int(media::AudioSource::file) << false << "missing.wav" << false;
        // The second session sends back what it receives, so the first one hears its own 440 Hz
        // tone.
        QTest::newRow("echo of the far end's tone") << int(media::AudioSource::echo) << false << "" << true;
    }

    void farEndHearsTheChosenSource()
    {
        QFETCH(int, source);
        QFETCH(bool, muted);
        QFETCH(QString, file);
        QFETCH(bool, audible);
        QTemporaryDir dir;
        QVERIFY(writeToneWav(dir.filePath("tone.wav")));
        // The shared factory's options are fixed, so this test builds its own and replaces the
        // session made by init(). That factory is gone before cleanup() drops the session, which
        // therefore has to work without it.
        media::MediaEngineOptions options = engineOptions(660);
        options.source = media::AudioSource(source);
        options.audioFile = dir.filePath(file);
        media::WebRtcMediaSessionFactory factory(options);
        b = factory.createSession({});
        // Muted before negotiation, so no audible packet goes out ahead of the measurement.
        b->setMuted(muted);
        QVERIFY(connectCall());
        QTRY_VERIFY_WITH_TIMEOUT(packetsReceived(a.get()) > 25, 10000);
        // Divides the growth in bytes by the growth in packets: 2600 bytes over 26 packets gives
        // 100, clearly a tone. The limits of 40 and 20 leave a gap, and a value inside it fails
        // either way.
        const double perPacket = bytesPerPacket(a.get());
        if (audible)
            QVERIFY2(perPacket > 40, qPrintable(QString::number(perPacket)));
        else
            QVERIFY2(perPacket < 20, qPrintable(QString::number(perPacket)));
        if (muted) {
            b->setMuted(false);
            QVERIFY(b->isMuted() == false);
            // Retried because a measurement that begins at the moment of unmuting may still
            // include silent packets and average too low.
            QTRY_VERIFY_WITH_TIMEOUT(bytesPerPacket(a.get()) > 40, 5000);
        }
    }

    void iceServersDoNotHoldUpTheOffer()
    {
        // A STUN/TURN server that never answers (a bound loopback socket):
        // the offer still leaves after the gathering time-out, with the host
        // candidate; malformed entries are skipped.
        QUdpSocket silent;
        // Port 0 lets the system pick a free one. Because the port is bound but never read,
        // requests vanish without a reply or a port-unreachable error, so gathering has to run
        // into its time-out.
        QVERIFY(silent.bind(QHostAddress::LocalHost, 0));
        const QString at = QStringLiteral("127.0.0.1:%1").arg(silent.localPort());
        sip::MediaSessionOptions options;
        options.iceGatheringTimeoutMs = 500;
        // The TURN credentials contain characters that separate the parts of a URI, so they only
        // survive if they are escaped when joined into one. The last two entries have an
        // unsupported scheme and no host.
        options.iceServers = {{QStringLiteral("stun:") + at, {}, {}},
                              {QStringLiteral("turn:") + at + QStringLiteral("?transport=udp"),
                               QStringLiteral("user@example"), QStringLiteral("p:ss/word")},
                              {QStringLiteral("http://example.invalid"), {}, {}},
                              {QStringLiteral("stun:"), {}, {}}};
        auto session = m_factoryA->createSession(options);
        const SdpResult offer = runSdp([&](auto cb) { session->createOffer(MediaDirection::sendRecv, cb); });
        QVERIFY2(offer.ok, qPrintable(offer.error));
        QVERIFY(candidateAddresses(offer.sdp).contains(QStringLiteral("127.0.0.1")));
        QVERIFY(!offer.sdp.contains(QStringLiteral("c=IN IP4 0.0.0.0")));
    }

    void closingMidNegotiationIsSafe_data()
    {
        QTest::addColumn<int>("step");  // 0 offer, 1 answer, 2 applying the answer
        QTest::addColumn<bool>("destroy");
        QTest::newRow("close during offer") << 0 << false;
        QTest::newRow("destroy during offer") << 0 << true;
        QTest::newRow("close during answer") << 1 << false;
        QTest::newRow("destroy during answer") << 1 << true;
        QTest::newRow("close while connecting") << 2 << false;
    }

    void closingMidNegotiationIsSafe()
    {
        QFETCH(int, step);
        QFETCH(bool, destroy);
        // Must stay 0 to the end. The callbacks refer to this local, so it has to remain in scope
        // while a late one could still arrive.
        int callbacks = 0;
        auto count = [&callbacks](const SdpResult &) { ++callbacks; };
        // Only the close branch may use this pointer; after a destroy it dangles.
        MediaSession *victim = step == 1 ? b.get() : a.get();
        if (step == 0) {
            a->createOffer(MediaDirection::sendRecv, count);
        } else {
            // The earlier steps are completed normally, so only the step under test is still
            // pending when the session goes away.
            const SdpResult offer = runSdp([&](auto cb) { a->createOffer(MediaDirection::sendRecv, cb); });
            QVERIFY(offer.ok);
            if (step == 1) {
                b->createAnswer(offer.sdp, MediaDirection::sendRecv, count);
            } else {
                const SdpResult answer = runSdp([&](auto cb) { b->createAnswer(offer.sdp, MediaDirection::sendRecv, cb); });
                QVERIFY(answer.ok);
                a->setRemoteAnswer(answer.sdp, count);
            }
        }
        if (destroy) {
            (step == 1 ? b : a).reset();
        } else {
            victim->close();
            victim->close();  // idempotent
            QCOMPARE(victim->state(), MediaSession::State::closed);
            QVERIFY(!victim->sendDtmf(QStringLiteral("1")));
            // A closed session must refuse a new offer, just as it refuses the tone above.
            const SdpResult after = runSdp([&](auto cb) { victim->createOffer(MediaDirection::sendRecv, cb); });
            QVERIFY(!after.ok);
        }
        // A new call negotiates fully while the old pipeline's threads wind down.
        a = m_factoryA->createSession({});
        b = m_factoryB->createSession({});
        QVERIFY(connectCall());
        // Checked last, so that a leftover callback has the whole new negotiation in which to show
        // up. Closing or destroying must drop pending callbacks, not report them as failures.
        QCOMPARE(callbacks, 0);
    }

    void endedCallsReleaseTheirThreadsAndSockets_data()
    {
        QTest::addColumn<bool>("connect");
        QTest::newRow("connected calls") << true;
        QTest::newRow("calls closed before connecting") << false;
    }

    void endedCallsReleaseTheirThreadsAndSockets()
    {
        // Each call runs libnice's and webrtcbin's threads and opens sockets;
        // none of them may outlive the call, or a softphone that takes
        // hundreds of calls runs out of them.
        QFETCH(bool, connect);
        if (threadsAndDescriptors().first < 0)
            QSKIP("needs /proc");
        auto oneCall = [&] {
            // Assigning destroys the sessions left from init() or a previous round before counting
            // starts.
            a = m_factoryA->createSession({});
            b = m_factoryB->createSession({});
            if (connect) {
                if (!connectCall())
                    return false;
                // Waits for real media, so that the threads and sockets of a running call are in
                // use before it is torn down. The other row only gathers candidates for an offer,
                // and its second session is never used.
                if (!QTest::qWaitFor([&] { return packetsReceived(a.get()) > 5; }, 10000))
                    return false;
            } else if (!runSdp([&](auto cb) { a->createOffer(MediaDirection::sendRecv, cb); }).ok) {
                return false;
            }
            a.reset();
            b.reset();
            return true;
        };
        QVERIFY(oneCall());
        // The first call starts the threads that live as long as the process.
        const auto warm = threadsAndDescriptors();
        // Four more calls make a small leak visible: one thread lost per call would end four above
        // the baseline.
        for (int i = 0; i < 4; ++i)
            QVERIFY(oneCall());
        // Retried because threads may finish shortly after the sessions are destroyed. Fewer than
        // the baseline is fine, since the first call may still have been winding down when it was
        // taken.
        QTRY_VERIFY_WITH_TIMEOUT(threadsAndDescriptors().first <= warm.first, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(threadsAndDescriptors().second <= warm.second, 5000);
    }
};

// Provides an event loop without a GUI, which the waits and queued signals need and which works
// without a display.
QTEST_GUILESS_MAIN(TestMediaSession)
#include "tst_media_session.moc"
