// corvane-sipcli as scripts use it: two processes through the test Kamailio,
// read back through their JSON lines.

#include "SipTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <algorithm>

using namespace corvane::sip::test;

namespace {
// Runs the command-line client as child processes against a live proxy and asserts on the JSON
// objects it prints, one per line. CliProcess collects those objects in `lines`, and the tests
// poll that list with QTRY macros, which also run the event loop that delivers the child's output.
// In each test the callee must report "registered" before the caller is started, since the caller
// gets its dial order on the command line. The audio tests boil the same lines down to a packet
// count and an address pair through mediaSeen(). The timeout here is the upper limit of a single
// wait, not a fixed delay.
constexpr int kWaitMs = 15000;

// One child process and what it has reported so far. Objects are only appended, so has() answers
// "did this ever happen", not "is this the state now". The output handler captures `this`, so the
// object has to stay where it was built; the QProcess member already rules out copying.
class CliProcess {
public:
    /// `wsUrl`: another proxy than the shared test Kamailio.
    CliProcess(const QString &user, const QStringList &extra, const QString &wsUrl = QString())
    {
        const auto endpoint = kamailioEndpoint();
        auto env = QProcessEnvironment::systemEnvironment();
        // Set on a copy of this process's environment, so the child still inherits all other
        // variables. Deriving the password from the user name means a test only has to name the
        // user.
        env.insert(QStringLiteral("CORVANE_SIP_PASSWORD"), user + QStringLiteral("-secret"));
        process.setProcessEnvironment(env);
        // Connected before start(). The lambda runs only while Qt processes events or blocks in a
        // wait, so `lines` does not grow during plain test code.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            // One signal can bring several lines or only part of one. canReadLine() leaves an
            // unfinished line in the buffer until its newline arrives.
            while (process.canReadLine()) {
                // Output that is not a JSON object fails isObject() below and is dropped without
                // an error.
                const auto doc = QJsonDocument::fromJson(process.readLine());
                if (doc.isObject())
                    lines.append(doc.object());
            }
        });
        // start() returns at once, so a program that cannot be launched shows up as a timeout in
        // the test's first wait.
        process.start(qEnvironmentVariable("CORVANE_SIPCLI"),
                      QStringList{QStringLiteral("--ws"),
                                  wsUrl.isEmpty() ? endpoint.value(QStringLiteral("KAMAILIO_WS_URL")) : wsUrl,
                                  QStringLiteral("--user"), user}
                          + extra
                          // Signalling only unless the test asks for audio.
                          + (extra.contains(QStringLiteral("--test-tone")) ? QStringList{}
                                                                          : QStringList{QStringLiteral("--stub-media")}));
    }
    // Also runs when a failed check returns early from a test, so no child is left behind. It
    // blocks for about four seconds at worst: three for a polite quit, one after the kill.
    ~CliProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.write("quit\n");
            // The wait also pushes out the queued "quit", so no event loop has to run here.
            if (!process.waitForFinished(3000))
                process.kill();
            // Collects a child that was just killed; returns at once if it had already finished.
            process.waitForFinished(1000);
        }
    }
    bool has(const QString &event, const QString &type = QString()) const { return find(event, type).has_value(); }
    // Shows repeats, which find() cannot, because that stops at the first match.
    int count(const QString &event) const
    {
        return int(std::count_if(lines.cbegin(), lines.cend(), [&event](const QJsonObject &o) {
            return o.value(QStringLiteral("event")).toString() == event;
        }));
    }
    void command(const QByteArray &line) { process.write(line + '\n'); }
    // Returns a copy of the oldest match, or nullopt. An empty `type` matches objects of any type
    // or none; find("call", "ended") passes over an earlier "confirmed" object.
    std::optional<QJsonObject> find(const QString &event, const QString &type = QString()) const
    {
        for (const auto &o : lines) {
            if (o.value(QStringLiteral("event")).toString() == event
                && (type.isEmpty() || o.value(QStringLiteral("type")).toString() == type))
                return o;
        }
        return std::nullopt;
    }

    QProcess process;
    // In order of arrival and never trimmed.
    QList<QJsonObject> lines;
};
} // namespace

class TstSipCli : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void callThroughTheProxy_data();
    void callThroughTheProxy();
    void audioFlowsBothWays();
    void audioSurvivesASocketCut();
};

// QtTest runs this first, and a failure here keeps the other tests from running.
void TstSipCli::initTestCase()
{
    QVERIFY2(!kamailioEndpoint().isEmpty(), "the Kamailio fixture did not start");
    // An unset variable gives an empty path, for which exists() is false, so that case is caught
    // too.
    QVERIFY(QFile::exists(qEnvironmentVariable("CORVANE_SIPCLI")));
}

// `callerEnd` is the type of the caller's last "call" event and `callerStatus` its status.
void TstSipCli::callThroughTheProxy_data()
{
    QTest::addColumn<QStringList>("calleeArgs");
    QTest::addColumn<QString>("callerEnd");
    QTest::addColumn<int>("callerStatus");

    QTest::newRow("auto-answer, caller hangs up")
        << QStringList{QStringLiteral("--auto-answer"), QStringLiteral("100")} << "ended" << 0;
    QTest::newRow("reject with 603") << QStringList{QStringLiteral("--reject"), QStringLiteral("603")} << "failed"
                                     << 603;
}

void TstSipCli::callThroughTheProxy()
{
    QFETCH(QStringList, calleeArgs);
    CliProcess callee(QStringLiteral("dave"), calleeArgs);
    QTRY_VERIFY_WITH_TIMEOUT(callee.has(QStringLiteral("registered")), kWaitMs);
    CliProcess caller(QStringLiteral("carol"),
                      {QStringLiteral("--call"), QStringLiteral("dave"), QStringLiteral("--hangup-after"),
                       QStringLiteral("300"), QStringLiteral("--exit-after-call")});
    QFETCH(QString, callerEnd);
    QTRY_VERIFY_WITH_TIMEOUT(caller.has(QStringLiteral("call"), callerEnd), kWaitMs);
    // Safe to dereference: the wait above has seen this event, and a timeout would have left the
    // test.
    const auto end = caller.find(QStringLiteral("call"), callerEnd);
    // toInt() gives 0 for a missing status as well, which is what the "ended" row expects.
    QTEST(end->value(QStringLiteral("status")).toInt(), "callerStatus");
    if (callerEnd == u"ended") {
        // Needs no wait: "ended" has been read from the same stream, so anything printed earlier
        // is in the list.
        QVERIFY(caller.has(QStringLiteral("call"), QStringLiteral("confirmed")));
        // The callee is a separate process with its own output, so its end has to be waited for
        // separately.
        QTRY_VERIFY_WITH_TIMEOUT(callee.has(QStringLiteral("call"), QStringLiteral("ended")), kWaitMs);
        QCOMPARE(callee.find(QStringLiteral("call"), QStringLiteral("ended"))->value(QStringLiteral("originator")).toString(),
                 QStringLiteral("remote"));
    }
    QCOMPARE(callee.find(QStringLiteral("call"), QStringLiteral("call initiation"))->value(QStringLiteral("remote")).toString(),
             QStringLiteral("carol"));
    // --exit-after-call: the caller quits by itself.
    QTRY_COMPARE_WITH_TIMEOUT(caller.process.state(), QProcess::NotRunning, kWaitMs);
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(caller.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(caller.process.exitCode(), 0);
}

namespace {
// Highest inbound-rtp packetsReceived and the selected pair's addresses seen in stats lines.
struct MediaSeen {
    // Stays 0 until a stats line reports inbound audio.
    qint64 packetsReceived = 0;
    // Local address first, then remote; empty until a selected pair has been reported.
    QStringList pairAddresses;
};

// Rebuilt from all lines on each call, so a QTRY loop picks up new reports by itself. The packet
// count is a maximum and the addresses come from the latest line with a selected pair: counts of
// 10, 30 and then none give 30.
MediaSeen mediaSeen(const CliProcess &cli)
{
    MediaSeen seen;
    for (const auto &line : cli.lines) {
        if (line.value(QStringLiteral("event")).toString() != u"stats")
            continue;
        // Fresh for each stats line, so ids are matched only within one report.
        QHash<QString, QString> candidates;
        QString localId;
        QString remoteId;
        for (const auto &v : line.value(QStringLiteral("reports")).toArray()) {
            const QJsonObject r = v.toObject();
            const QString type = r.value(QStringLiteral("type")).toString();
            if (type == u"inbound-rtp" && r.value(QStringLiteral("kind")).toString() == u"audio")
                seen.packetsReceived = qMax(seen.packetsReceived, qint64(r.value(QStringLiteral("packetsReceived")).toDouble()));
            if (type == u"local-candidate" || type == u"remote-candidate")
                candidates.insert(r.value(QStringLiteral("id")).toString(), r.value(QStringLiteral("address")).toString());
            if (type == u"candidate-pair" && r.value(QStringLiteral("selected")).toBool()) {
                localId = r.value(QStringLiteral("localCandidateId")).toString();
                remoteId = r.value(QStringLiteral("remoteCandidateId")).toString();
            }
        }
        // Resolved after the loop because a pair may be listed before its candidates. An id
        // without a candidate gives an empty string, which then fails the address comparison.
        if (!localId.isEmpty())
            seen.pairAddresses = {candidates.value(localId), candidates.value(remoteId)};
    }
    return seen;
}
} // namespace

void TstSipCli::audioFlowsBothWays()
{
    if (qEnvironmentVariable("CORVANE_SIPCLI_MEDIA") != u"1")
        QSKIP("corvane-sipcli was built without the media engine");
    // "--test-tone" also makes CliProcess leave out "--stub-media", so both sides run real audio.
    const QStringList media = {QStringLiteral("--test-tone"), QStringLiteral("--ice-address"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--stats"), QStringLiteral("500")};
    CliProcess callee(QStringLiteral("dave"), QStringList{QStringLiteral("--auto-answer"), QStringLiteral("0")} + media);
    QTRY_VERIFY_WITH_TIMEOUT(callee.has(QStringLiteral("registered")), kWaitMs);
    // No hang-up option is given, so the call stays up until the destructors send "quit".
    CliProcess caller(QStringLiteral("carol"),
                      QStringList{QStringLiteral("--call"), QStringLiteral("dave"), QStringLiteral("--dtmf"), QStringLiteral("7")}
                          + media);
    QTRY_VERIFY_WITH_TIMEOUT(caller.has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);

    // Packets arrive on both sides, over loopback only, and the tone reaches the far end.
    QTRY_VERIFY_WITH_TIMEOUT(mediaSeen(caller).packetsReceived > 25 && mediaSeen(callee).packetsReceived > 25, kWaitMs);
    QCOMPARE(mediaSeen(caller).pairAddresses, (QStringList{"127.0.0.1", "127.0.0.1"}));
    QCOMPARE(mediaSeen(callee).pairAddresses, (QStringList{"127.0.0.1", "127.0.0.1"}));
    QTRY_VERIFY_WITH_TIMEOUT(callee.has(QStringLiteral("dtmf")), kWaitMs);
    QCOMPARE(callee.find(QStringLiteral("dtmf"))->value(QStringLiteral("tone")).toString(), QStringLiteral("7"));
}

// The caller's signalling socket is cut in the middle of a call with audio
// both ways (a relay in front of the proxy drops it, as a NAT or a network
// change does): the audio never stops, the caller reconnects, registers
// again and refreshes the dialog, and the call is hung up normally
// afterwards (the BYE reaches the far end through the new connection).
void TstSipCli::audioSurvivesASocketCut()
{
    if (qEnvironmentVariable("CORVANE_SIPCLI_MEDIA") != u"1")
        QSKIP("corvane-sipcli was built without the media engine");
    const auto endpoint = kamailioEndpoint();
    // Declared before both processes, so it is destroyed after them. Only the caller is routed
    // through it; the callee keeps its direct connection.
    TcpRelay relay(quint16(endpoint.value(QStringLiteral("KAMAILIO_WS_PORT")).toUInt()));
    const QString relayed = QStringLiteral("ws://127.0.0.1:%1").arg(relay.port());

    const QStringList media = {QStringLiteral("--test-tone"), QStringLiteral("--ice-address"), QStringLiteral("127.0.0.1"),
                               QStringLiteral("--stats"), QStringLiteral("250")};
    CliProcess callee(QStringLiteral("dave"), QStringList{QStringLiteral("--auto-answer"), QStringLiteral("0")} + media);
    QTRY_VERIFY_WITH_TIMEOUT(callee.has(QStringLiteral("registered")), kWaitMs);
    CliProcess caller(QStringLiteral("carol"),
                      QStringList{QStringLiteral("--call"), QStringLiteral("dave"), QStringLiteral("--domain"),
                                  endpoint.value(QStringLiteral("KAMAILIO_DOMAIN"))}
                          + media,
                      relayed);
    QTRY_VERIFY_WITH_TIMEOUT(caller.has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(mediaSeen(caller).packetsReceived > 25 && mediaSeen(callee).packetsReceived > 25, kWaitMs);

    relay.cutAll();
    // find() filters on `type`, while transport events carry their value in `state`, hence a
    // search of its own.
    const auto lostProxy = [](const CliProcess &cli) {
        return std::any_of(cli.lines.cbegin(), cli.lines.cend(), [](const QJsonObject &o) {
            return o.value(QStringLiteral("event")).toString() == u"transport"
                   && o.value(QStringLiteral("state")).toString() == u"disconnected";
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(lostProxy(caller), kWaitMs);
    // While the signalling is away the audio goes on: it never passed through it.
    qint64 callerSeen = mediaSeen(caller).packetsReceived;
    // Baselines taken after the loss was reported. With 400 packets here the count must pass 450,
    // which old stats lines cannot satisfy.
    qint64 calleeSeen = mediaSeen(callee).packetsReceived;
    QTRY_VERIFY_WITH_TIMEOUT(mediaSeen(caller).packetsReceived > callerSeen + 50
                                 && mediaSeen(callee).packetsReceived > calleeSeen + 50,
                             kWaitMs);

    // The first "registered" dates from before the cut, so the second one proves the new
    // registration.
    QTRY_VERIFY_WITH_TIMEOUT(caller.count(QStringLiteral("registered")) >= 2, kWaitMs);
    // The caller refreshes the dialog's target with a re-INVITE on its new connection.
    QTRY_VERIFY_WITH_TIMEOUT(callee.has(QStringLiteral("reinvite")), kWaitMs);
    // New baselines, to show that audio also continues after the dialog was refreshed.
    callerSeen = mediaSeen(caller).packetsReceived;
    calleeSeen = mediaSeen(callee).packetsReceived;
    QTRY_VERIFY_WITH_TIMEOUT(mediaSeen(caller).packetsReceived > callerSeen + 50
                                 && mediaSeen(callee).packetsReceived > calleeSeen + 50,
                             kWaitMs);
    // Has to come before the hang-up below, after which "ended" is expected on both sides.
    QVERIFY(!caller.has(QStringLiteral("call"), QStringLiteral("ended")));
    QVERIFY(!callee.has(QStringLiteral("call"), QStringLiteral("ended")));
    QCOMPARE(mediaSeen(caller).pairAddresses, (QStringList{"127.0.0.1", "127.0.0.1"}));

    caller.command("hangup");
    QTRY_VERIFY_WITH_TIMEOUT(callee.has(QStringLiteral("call"), QStringLiteral("ended")), kWaitMs);
    // "remote" shows that the far end's hang-up ended the call, not the callee itself.
    QCOMPARE(callee.find(QStringLiteral("call"), QStringLiteral("ended"))->value(QStringLiteral("originator")).toString(),
             QStringLiteral("remote"));
    QTRY_VERIFY_WITH_TIMEOUT(caller.has(QStringLiteral("call"), QStringLiteral("ended")), kWaitMs);
}

QTEST_GUILESS_MAIN(TstSipCli)
#include "tst_cli.moc"
