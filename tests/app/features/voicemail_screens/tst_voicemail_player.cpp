// The voicemail player: against devpbx's audio endpoint (the WAV behind the
// token) it loads, reports the duration, plays at 1x and 2x, seeks, pauses
// and stops at the end; against a scripted server it plays before the whole
// file has arrived, resumes a dropped connection, and names what is wrong
// with a missing, refused, foreign, shortened or empty recording.

#include "../calls/DataTestSupport.h"

#include "features/voicemail_screens/presentation/VoicemailPlayerController.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <functional>

using namespace corvane;
using namespace corvane::test;
using Failure = VoicemailPlayerController::Failure;


namespace {

// 16-bit mono PCM at 8 kHz: a 440 Hz tone of `seconds` (0 gives the header
// alone).
QByteArray toneWav(double seconds) {
    // Two bytes a sample make 16000 bytes a second, the figure behind the byte offsets in the
    // tests: toneWav(2) is 32000 bytes of sound after a 44-byte header, 32044 in all.
    const int rate = 8000;
    const int samples = int(seconds * rate);
    // Left uninitialized because the loop writes each sample. The peak of 8000 stays well inside
    // the range of a qint16.
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)), data.data() + 2 * i);
    QByteArray wav;
    // WAV stores its numbers in little-endian order; converting explicitly gives the same bytes on
    // any host.
    auto u32 = [&wav](quint32 v) { char b[4]; qToLittleEndian(v, b); wav.append(b, 4); };
    auto u16 = [&wav](quint16 v) { char b[2]; qToLittleEndian(v, b); wav.append(b, 2); };
    wav.append("RIFF");
    // The RIFF size leaves out the 8 bytes up to and including itself: 36 bytes of header remain,
    // plus the data. For 2 seconds that is 32036 in a file of 32044 bytes.
    u32(quint32(36 + data.size()));
    wav.append("WAVEfmt ");
    // Length of the format block, followed by its fields in fixed order: PCM, one channel, sample
    // rate, bytes per second, bytes per sample frame and bits per sample.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(data.size()));
    return wav + data;
}

// Builds the status line and headers of an answer. The length is passed apart from the body, so a
// script can promise more bytes than it sends, and std::nullopt leaves the header out altogether.
// Text in extra has to bring its own line ends.
QByteArray head(int status, const QByteArray &type, std::optional<qint64> length, const QByteArray &extra = {}) {
    QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + type + "\r\n";
    if (length)
        text += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    return text + extra + "Connection: close\r\n\r\n";
}

// A server that answers each request with a script: the script writes on the
// socket (and may close it or keep it for later).
struct ScriptedServer {
    // The parts of a request the scripts and checks look at. A header that was not sent stays
    // empty, and the scripts take an empty range for a first request.
    struct Request {
        QByteArray path;
        QByteArray range;
        QByteArray authorization;
    };
    using Script = std::function<void(const Request &, QTcpSocket *)>;

    QTcpServer server;
    // Kept in order of arrival, so the request that resumes a download is at index 1.
    QList<Request> requests;
    // Called for each complete request, so it has to be set before a player starts. The tests'
    // scripts capture locals by reference and are valid only within the test that set them.
    Script script;

    bool listen() {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // none is left.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // Each connection has a buffer of its own, kept alive by the lambda and freed when
                // the socket and its connection go.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // A request may arrive in pieces. Nothing is answered until the blank line
                    // that ends the headers is in.
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0 || buffer->isEmpty())
                        return;
                    Request request;
                    const QList<QByteArray> lines = buffer->left(end).split('\n');
                    // The second word of the first line: "GET /a HTTP/1.1" gives "/a". value()
                    // returns an empty array instead of failing when a part is absent.
                    request.path = lines.value(0).split(' ').value(1);
                    for (const QByteArray &line : lines) {
                        // Header names may come in any case, so they are compared in lower case.
                        // The value is cut from the original line, since a token must keep its
                        // case, and trimming also drops the carriage return left by the split.
                        const QByteArray lower = line.toLower();
                        if (lower.startsWith("range:"))
                            request.range = line.mid(6).trimmed();
                        if (lower.startsWith("authorization:"))
                            request.authorization = line.mid(14).trimmed();
                    }
                    // Emptied before the script runs, so a later request on the same connection
                    // starts clean.
                    buffer->clear();
                    requests.append(request);
                    script(request, socket);
                });
            }
        });
        return server.listen(QHostAddress::LocalHost);
    }
    // The system picks the port in listen(), so the URL is usable only after that.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
};

// Closes the socket once all that was written has left it. bytesWritten can fire several times for
// one body, hence the check for a remainder. When the body is shorter than the promised length,
// the close looks to the client like a dropped connection.
void closeAfterWrite(QTcpSocket *socket) {
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            socket->disconnectFromHost();
    });
}

} // namespace

// Runs a real VoicemailPlayerController over HTTP, against the devpbx fixture or against a
// ScriptedServer whose answer each test writes for itself. makePlayer wires the player to an
// environment's services, start() loads the recording, and ready or failed tells how it ended. The
// scripts use toneWav, head and closeAfterWrite to decide how many bytes arrive and when the
// connection ends. Positions and durations are in milliseconds, so most playback checks allow some
// tolerance and wait with a timeout.
class TestVoicemailPlayer : public QObject {
    Q_OBJECT

    ScriptedServer m_scripted;
    // Made once, because the scripted server keeps its port for the whole run; only the script
    // changes between tests.
    DataTestEnv m_scriptedEnv;

    static std::unique_ptr<VoicemailPlayerController> makePlayer(DataTestEnv &env, qint64 id, qint64 seconds = 4,
                                                                 QString transcription = {}) {
        // The voicemail's duration is in seconds while the player's is in milliseconds: 8 here
        // matches a duration() near 8000.
        Voicemail voicemail;
        voicemail.id = id;
        voicemail.duration = seconds;
        // An empty argument leaves the field unset instead of storing an empty text.
        if (!transcription.isEmpty())
            voicemail.transcription = transcription;
        VoicemailPlayerController::Services services;
        // The services come from the environment's container, so the tests create the environment
        // before the player and thereby destroy it after.
        services.voicemails = env.container->read(voicemailsProvider);
        services.dio = env.container->read(dioClientProvider);
        services.outputDevice = [] { return QString(); };
        return std::make_unique<VoicemailPlayerController>(voicemail, services);
    }

    // Positions advanced per wall-clock millisecond over `ms` of playback.
    static double measureRate(VoicemailPlayerController &player, int ms) {
        // The player has to move 200 ms before the measuring starts. After 3 seconds the wait ends
        // anyway, so a stuck player gives a rate near 0 and not a hang.
        const qint64 before = player.position();
        QElapsedTimer waited;
        waited.start();
        // Measured once the sound is flowing (the speakers take a moment to
        // start).
        while (player.position() < before + 200 && waited.elapsed() < 3000)
            QTest::qWait(10);
        const qint64 p0 = player.position();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(ms);
        // Divides by the time that really passed, since qWait may take longer than asked. An
        // advance of 3000 ms in 1500 ms gives 2.0.
        return double(player.position() - p0) / double(clock.elapsed());
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_scripted.listen());
        m_scriptedEnv = makeDataTestEnv(m_scripted.baseUrl(), QStringLiteral("secret-token"));
    }

    // Clears the requests but not the script, so sizes and indexes count from the start of the
    // current test.
    void init() { m_scripted.requests.clear(); }

    void playsFromDevpbx() {
        const QString baseUrl = devpbxBaseUrl();
        QVERIFY2(!baseUrl.isEmpty(), "the devpbx fixture is not running");
        // Creates a recording for the same account that signs in below, so the test does not
        // depend on what the fixture already holds.
        const QJsonObject added = devControl(baseUrl, QStringLiteral("/voicemails"),
                                             {{"email", "diego@northwind.test"}, {"duration", 8}, {"caller_number", "1999"},
                                              {"transcription", "Call me back about the delivery."}});
        // An answer without the expected fields gives 0, which the next check turns into a clear
        // failure.
        const qint64 id = added.value("data").toObject().value("id").toInteger();
        QVERIFY(id > 0);
        DataTestEnv env = makeDataTestEnv(baseUrl, signIn(baseUrl, QStringLiteral("diego@northwind.test")));
        auto player = makePlayer(env, id, 8, QStringLiteral("Call me back about the delivery."));

        // Attached before start(), so the signal cannot be missed.
        QSignalSpy ready(player.get(), &VoicemailPlayerController::ready);
        player->start();
        QVERIFY(player->loading());
        QVERIFY(ready.wait(15000));
        QCOMPARE(player->failure(), Failure::none);
        // The duration is given time to settle after ready, and may differ from the nominal 8000
        // ms by less than 200.
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(player->duration() - 8000) < 200, 5000);
        QCOMPARE(player->totalText(), QStringLiteral("00:08"));
        QCOMPARE(player->transcription(), QStringLiteral("Call me back about the delivery."));

        // 1x, then 2x: the position moves about twice as fast.
        player->play();
        QTRY_VERIFY(player->playing());
        QTest::qWait(800);  // past the speakers' start
        const double normal = measureRate(*player, 1500);
        player->setSpeed(2.0);
        QCOMPARE(player->speedText(), QStringLiteral("2.0x"));
        QTest::qWait(200);
        // The rate change restarts the pipeline, which may pause the clock
        // for a moment: the better of two windows.
        const double doubled = std::max(measureRate(*player, 1000), measureRate(*player, 1000));
        const QString rates = QStringLiteral("1x: %1, 2x: %2").arg(normal).arg(doubled);
        QVERIFY2(normal > 0.6 && normal < 1.4, qPrintable(rates));
        // Compares the two rates with each other, so a machine that plays a little slow or fast
        // affects both sides. The exact answer would be 2.
        QVERIFY2(doubled / normal > 1.5 && doubled / normal < 2.8, qPrintable(rates));

        // Pause holds the position.
        player->pause();
        QTRY_VERIFY(!player->playing());
        const qint64 held = player->position();
        QTest::qWait(400);
        // Pausing may let a little buffered sound through, so a drift below 60 ms passes.
        QVERIFY(std::abs(player->position() - held) < 60);

        // The slider seeks; a seek past the end stops at the end.
        player->seekTo(0.25);
        // A quarter of 8000 ms is 2000 ms.
        QTRY_VERIFY(std::abs(player->position() - 2000) < 300);
        QCOMPARE(player->elapsedText(), QStringLiteral("00:02"));
        // Far past the 8-second end. The checks that follow do not wait, so the player has to
        // settle on its end state within this call.
        player->seekToPosition(60'000);
        QVERIFY(player->completed());
        QCOMPARE(player->position(), player->duration());
        QCOMPARE(player->sliderValue(), 1.0);
        // Play after the end starts over.
        player->togglePlay();
        QTRY_VERIFY(player->playing());
        // A position below 2000 shows that playback went back to the start and did not carry on
        // from the end at about 8000.
        QVERIFY(player->position() < 2000);
        QVERIFY(!player->completed());
        player->pause();
    }

    void refusedByDevpbx() {
        const QString baseUrl = devpbxBaseUrl();
        QVERIFY2(!baseUrl.isEmpty(), "the devpbx fixture is not running");
        DataTestEnv env = makeDataTestEnv(baseUrl, QStringLiteral("expired-or-forged-token"));
        auto player = makePlayer(env, 1);
        QSignalSpy failed(player.get(), &VoicemailPlayerController::failed);
        player->start();
        QVERIFY(failed.wait(10000));
        // The refusal has a failure kind of its own, while the text for the user is the same as
        // for the other load failures.
        QCOMPARE(player->failure(), Failure::unauthorized);
        QCOMPARE(player->errorText(), QStringLiteral("Failed to load audio"));
        QVERIFY(!player->loading());
    }

    void onePlaysAtATime() {
        const QByteArray wav = toneWav(3);
        m_scripted.script = [&wav](const ScriptedServer::Request &, QTcpSocket *socket) {
            closeAfterWrite(socket);
            socket->write(head(200, "audio/wav", wav.size()) + wav);
        };
        auto first = makePlayer(m_scriptedEnv, 1);
        auto second = makePlayer(m_scriptedEnv, 2);
        first->start();
        second->start();
        QTRY_VERIFY_WITH_TIMEOUT(!first->loading() && !second->loading(), 10000);
        first->play();
        QTRY_VERIFY(first->playing());
        // Nothing here links the two players, yet starting the second has to pause the first. Both
        // are loaded beforehand, so the first stops because of this call and not for lack of
        // sound.
        second->play();
        QTRY_VERIFY(second->playing());
        QTRY_VERIFY(!first->playing());
        QCOMPARE(m_scripted.requests.first().authorization, QByteArray("Bearer secret-token"));
        second->pause();
    }

    void playsBeforeTheWholeFileArrives() {
        const QByteArray wav = toneWav(4);
        // Keeps the socket so the test can send the rest later. closeAfterWrite is not attached in
        // the script, as it would close the connection right after the first part.
        QPointer<QTcpSocket> held;
        m_scripted.script = [&](const ScriptedServer::Request &, QTcpSocket *socket) {
            held = socket;
            // The header and the first second and a half.
            socket->write(head(200, "audio/wav", wav.size()) + wav.left(44 + 24000));
        };
        auto player = makePlayer(m_scriptedEnv, 3);
        player->start();
        QTRY_VERIFY_WITH_TIMEOUT(!player->loading(), 10000);
        QCOMPARE(player->failure(), Failure::none);
        QVERIFY(player->isStreaming());
        player->play();
        QTRY_VERIFY_WITH_TIMEOUT(player->position() > 300, 5000);
        // Playback has passed 300 ms while bytes are still outstanding, which shows it did not
        // wait for the whole file.
        QVERIFY(player->receivedBytes() < wav.size());
        // A seek waits for the rest of the file.
        player->seekTo(0.75);
        // The seek went to 3000 ms of 4000, but only 24000 bytes, or 1500 ms of sound, have
        // arrived. The target can be reached only after the rest is sent.
        QVERIFY(held);
        // Attached before the write, so the connection closes as soon as the last byte has left.
        closeAfterWrite(held);
        held->write(wav.mid(44 + 24000));
        QTRY_COMPARE(player->receivedBytes(), qint64(wav.size()));
        QTRY_VERIFY_WITH_TIMEOUT(player->position() >= 2900, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(player->completed(), 10000);
        QCOMPARE(player->failure(), Failure::none);
        // From the start again.
        player->togglePlay();
        QTRY_VERIFY_WITH_TIMEOUT(player->playing() && player->position() > 0, 5000);
        QVERIFY(player->position() < 2000);
        player->pause();
    }

    void resumesADroppedConnection() {
        const QByteArray wav = toneWav(2);
        // The header and half a second of sound: 8044 of 32044 bytes.
        const qint64 cut = 44 + 8000;
        m_scripted.script = [&](const ScriptedServer::Request &request, QTcpSocket *socket) {
            closeAfterWrite(socket);
            // The first request has no Range header. It gets the full length promised but only the
            // first part sent, and the close makes that a dropped connection.
            if (request.range.isEmpty()) {
                socket->write(head(200, "audio/wav", wav.size()) + wav.left(cut));
                return;
            }
            // The last position in Content-Range is inclusive, hence size - 1: bytes
            // 8044-32043/32044. The 206 answer then carries the remaining 24000 bytes.
            const QByteArray range = "Content-Range: bytes " + QByteArray::number(cut) + '-' +
                                     QByteArray::number(wav.size() - 1) + '/' + QByteArray::number(wav.size()) + "\r\n";
            socket->write(head(206, "audio/wav", wav.size() - cut, range) + wav.mid(cut));
        };
        auto player = makePlayer(m_scriptedEnv, 4);
        player->start();
        QTRY_COMPARE_WITH_TIMEOUT(player->receivedBytes(), qint64(wav.size()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!player->loading(), 10000);
        QCOMPARE(player->failure(), Failure::none);
        QCOMPARE(m_scripted.requests.size(), 2);
        // The player asks from the first byte it lacks, with an open end, and has to send the
        // token again.
        QCOMPARE(m_scripted.requests.at(1).range, "bytes=" + QByteArray::number(cut) + '-');
        QCOMPARE(m_scripted.requests.at(1).authorization, QByteArray("Bearer secret-token"));
        QTRY_VERIFY(std::abs(player->duration() - 2000) < 100);
    }

    // Each scenario names an answer of the script, the failure it has to lead to, and how many
    // requests with a Range header the player may make.
    void brokenRecordings_data() {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<int>("resumes");
        QTest::newRow("missing") << "404" << Failure::notFound << 0;
        QTest::newRow("refused token") << "401" << Failure::unauthorized << 0;
        QTest::newRow("server error") << "500" << Failure::server << 0;
        QTest::newRow("a web page") << "html" << Failure::notAudio << 0;
        QTest::newRow("no length") << "nolength" << Failure::noLength << 0;
        QTest::newRow("empty body") << "empty" << Failure::empty << 0;
        QTest::newRow("0-second recording") << "zero" << Failure::empty << 0;
        QTest::newRow("not a WAV inside") << "garbage" << Failure::decode << 0;
        // A 200 in reply to a Range request carries the whole file from its start, so its bytes
        // cannot be appended to what is there. The recording counts as truncated.
        QTest::newRow("cut short, the rest refused") << "cut-then-200" << Failure::truncated << 1;
        QTest::newRow("token expires mid-stream") << "cut-then-401" << Failure::unauthorized << 1;
    }
    void brokenRecordings() {
        QFETCH(QString, scenario);
        QFETCH(Failure, failure);
        QFETCH(int, resumes);
        const QByteArray wav = toneWav(2);
        // Picks the answer by scenario. Both cut scenarios end up in the last branch on their
        // first request, which promises 32044 bytes and sends 16022; their second request carries
        // a range and is answered further up.
        m_scripted.script = [&](const ScriptedServer::Request &request, QTcpSocket *socket) {
            closeAfterWrite(socket);
            const bool again = !request.range.isEmpty();
            if (scenario == "404")
                socket->write(head(404, "application/json", 34) + R"({"message":"Voicemail audio"}     )");
            else if (scenario == "401" || (scenario == "cut-then-401" && again))
                socket->write(head(401, "application/json", 30) + R"({"message":"Unauthenticated."})");
            else if (scenario == "500")
                socket->write(head(500, "text/plain", 4) + "oops");
            else if (scenario == "html")
                socket->write(head(200, "text/html", 13) + "<html></html>");
            else if (scenario == "nolength")
                socket->write(head(200, "audio/wav", std::nullopt) + wav);
            else if (scenario == "empty")
                socket->write(head(200, "audio/wav", 0));
            else if (scenario == "zero")
                socket->write(head(200, "audio/wav", 44) + toneWav(0));
            else if (scenario == "garbage")
                socket->write(head(200, "audio/wav", 6000) + QByteArray(6000, 'z'));
            else if (again)  // cut-then-200: the whole file again, not the rest
                socket->write(head(200, "audio/wav", wav.size()) + wav);
            else
                socket->write(head(200, "audio/wav", wav.size()) + wav.left(wav.size() / 2));
        };
        auto player = makePlayer(m_scriptedEnv, 5);
        QSignalSpy failed(player.get(), &VoicemailPlayerController::failed);
        player->start();
        QVERIFY(failed.wait(15000));
        QCOMPARE(player->failure(), failure);
        QCOMPARE(player->errorText(), QStringLiteral("Failed to load audio"));
        // The user's text is the same for each scenario, so the detail is what has to say more.
        QVERIFY(!player->errorDetail().isEmpty());
        QVERIFY(!player->loading());
        // Only a connection that dropped is asked for the rest.
        QCOMPARE(std::count_if(m_scripted.requests.cbegin(), m_scripted.requests.cend(),
                               [](const ScriptedServer::Request &r) { return !r.range.isEmpty(); }),
                 resumes);
        // The controls do nothing while the error shows; "Retry" asks again.
        player->play();
        QVERIFY(!player->playing());
        // start() clears the old failure and loads anew. The script is unchanged, so the second
        // attempt has to fail too, and wait() returns only for a new signal.
        player->start();
        QVERIFY(player->loading());
        QCOMPARE(player->failure(), Failure::none);
        QVERIFY(failed.wait(15000));
    }
};

QTEST_MAIN(TestVoicemailPlayer)
#include "tst_voicemail_player.moc"
