// The call controller as the application builds it, against a devpbx of its
// own with the SIP proxy and the bot extension (1999), with real media on
// 127.0.0.1: registration from the served configuration, a call to the bot
// with its server uuid and quality report, a call from the bot answered once,
// blind transfers that succeed and that are refused; and, against a Kamailio
// of its own, the back-off while the proxy is down and the registration once
// it is back.

#include "AwaitSync.h"
#include "CallFakes.h"
#include "DevPbxClient.h"
#include "SipAgentProcess.h"
#include "SipTestSupport.h"
#include "StubMediaSession.h"

#include "core/CoreProviders.h"
#include "features/sip/SipProviders.h"

#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "DevPbxProcess.h"

#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using namespace std::chrono_literals;
using test::awaitSync;

namespace {

// Upper bound in milliseconds for the polled waits. A poll ends as soon as its condition holds, so
// the 20 seconds are spent only when something fails.
constexpr int kWaitMs = 20000;
const QString kBot = QStringLiteral("1999");

// Messages pile up for the whole run and are not cleared between cases, so a count taken from here
// covers everything logged so far, by any controller in the process.
QStringList g_log;
QtMessageHandler g_previous = nullptr;
// Keeps the text, then passes the message on to the handler that was installed before, so the
// usual test output still appears.
void keepLog(QtMsgType type, const QMessageLogContext &context, const QString &text) {
    g_log << text;
    if (g_previous)
        g_previous(type, context, text);
}

using corvane::test::DevPbxProcess;

// Answers the configuration fetch from constants and the given URL, without a request, so a
// controller can be pointed at a proxy that devpbx knows nothing about.
class FixedRepository : public WebrtcRepository {
public:
    explicit FixedRepository(QString wsUrl) : WebrtcRepository(nullptr), m_wsUrl(std::move(wsUrl)) {}
    QCoro::Task<TelephonyConfigResponse> fetchTelephonyConfig() override {
        // The user and password must match the line backOffWhileTheProxyIsDown writes to
        // users.txt; otherwise the proxy refuses the registration and that test times out.
        const QJsonObject sip{{"sip", QJsonObject{{"username", "1001"}, {"password", "pw-1001"}, {"domain", "127.0.0.1"}}},
                              {"websocket", QJsonObject{{"url", m_wsUrl}}},
                              {"ice", QJsonObject{{"servers", QJsonArray{}}}}};
        const QJsonObject body{{"message", "ok"}, {"sip_config", sip}};
        co_return TelephonyConfigResponse::fromJson(body);
    }

private:
    QString m_wsUrl;
};

} // namespace

// The devpbx, the container and the registered controller are built once in initTestCase and
// shared by the cases, which Qt Test runs in the order they are declared. A case that uses the
// shared controller must therefore end its call before it returns. The back-off case builds its
// own proxy, service and controller, and shares only the message log.
class TestSipDevpbx : public QObject {
    Q_OBJECT

    DevPbxProcess m_devpbx;
    std::unique_ptr<DevPbxClient> m_dev;
    std::unique_ptr<Container> m_container;
    std::shared_ptr<SipController> m_controller;
    std::shared_ptr<CallServerReports> m_reports;  ///< as the application keeps it
    QString m_benPassword;

    // The ready values are there only after m_devpbx.start() has succeeded, so nothing may ask for
    // the URL or the port before that.
    QString baseUrl() const { return m_devpbx.ready.value("base_url").toString(); }
    quint16 wsPort() const { return quint16(m_devpbx.ready.value("sip_ws_port").toInt()); }
    const SipState &state() const { return m_controller->state(); }
    // Gives "none" when there is no session, so a poll can run before a call exists or after it
    // has gone without dereferencing an empty optional, and a failed comparison prints readable
    // text.
    QString currentStatus() const {
        return state().currentSession ? toString(state().currentSession->status) : QStringLiteral("none");
    }
    QJsonObject botStatus() { return m_dev->get("/dev/state")["bot"].toObject(); }
    // The server filters by kind and call uuid, so reports left by earlier calls of the same run
    // do not satisfy a wait for this one.
    QJsonArray reports(const QString &kind, const QString &callUuid) {
        QUrlQuery q;
        q.addQueryItem("kind", kind);
        q.addQueryItem("call_uuid", callUuid);
        return m_dev->get("/dev/reports?" + q.toString(QUrl::FullyEncoded))["data"].toArray();
    }
    // Returns an empty object until the bot has posted a stats event, which lets the caller poll
    // for a non-empty result.
    QJsonObject lastBotStats() {
        const QJsonArray events = m_dev->get("/dev/bot/events?event=stats")["data"].toArray();
        return events.isEmpty() ? QJsonObject{} : events.last().toObject()["data"].toObject();
    }
    // Matches the start of the message only, so "SIP: Answer sent for call " counts whatever call
    // id follows it.
    int logged(const QString &text) const {
        return int(std::count_if(g_log.cbegin(), g_log.cend(), [&text](const QString &l) { return l.startsWith(text); }));
    }
    // Starts extension 1002 against the devpbx proxy. The caller owns the agent and has to wait
    // for its "registered" event before anything can reach Ben.
    std::unique_ptr<SipAgentProcess> ben(const QStringList &extra) {
        auto agent = std::make_unique<SipAgentProcess>(
            wsPort(), QStringLiteral("1002"), m_benPassword,
            QStringList{"--test-tone", "--ice-address", "127.0.0.1"} + extra);
        return agent;
    }
    // Our call to the bot, up to active.
    bool callTheBot() {
        // makeCall finishing does not mean the bot has answered, hence the second wait. The result
        // is a bool rather than a test failure, so the caller must wrap it in QVERIFY to stop
        // there.
        awaitSync(m_controller->makeCall(kBot));
        return QTest::qWaitFor([this] { return currentStatus() == u"active"; }, kWaitMs);
    }
    void endTheCall() {
        if (state().currentSession)
            m_controller->hangup(QStringLiteral("active_call_button"));
        // On a timeout this macro marks the test as failed but returns only from this helper; the
        // calling test carries on with its next line.
        QTRY_VERIFY_WITH_TIMEOUT(!state().currentSession, kWaitMs);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("kamailio")).isEmpty(),
                 "kamailio is needed (scripts/packages.txt)");
        QVERIFY2(!SipAgentProcess::program().isEmpty(), "corvane-sipcli is needed");
        if (!SipAgentProcess::hasMedia())
            QSKIP("corvane-sipcli was built without the media engine");
        g_previous = qInstallMessageHandler(keepLog);
        QString error;
        QVERIFY2(m_devpbx.start(&error), qPrintable(error));
        QVERIFY2(m_devpbx.ready.value("sip").toBool(), "devpbx runs without its SIP proxy");
        m_dev = std::make_unique<DevPbxClient>(QUrl(baseUrl()));
        // The bot registers on its own after devpbx reports ready. A call to 1999 before that
        // would find nobody.
        QTRY_VERIFY_WITH_TIMEOUT(botStatus().value("registered").toBool(), kWaitMs);

        // This sign-in only fetches the SIP password served to Ben; the agent processes started
        // later use it to register.
        DevPbxClient benClient{QUrl(baseUrl())};
        QVERIFY(!benClient.login("ben@northwind.test").isEmpty());
        m_benPassword = benClient.get("/api/v1/mobile/telephony/config")["sip_config"]
                            .toObject()["sip"].toObject()["password"].toString();
        QVERIFY(!m_benPassword.isEmpty());

        // The application's container, signed in as Alice (1001), with
        // silent ringtones and a quick quality monitor.
        DevPbxClient alice{QUrl(baseUrl())};
        const QString token = alice.login("alice@northwind.test");
        QVERIFY(!token.isEmpty());
        // Secrets stay in memory, so the run does not touch the machine's own secret store. Token
        // and device id are saved before the controller starts; the id comes back later in the
        // "answered" report.
        auto storage = std::make_shared<SecureStorageService>(std::make_shared<MemorySecretBackend>());
        awaitSync(storage->saveToken(token));
        awaitSync(storage->saveDeviceId(QStringLiteral("test-device-1")));
        m_container = std::make_unique<Container>();
        // The overrides have to be in place before the first read() below, because that is what
        // builds the controller and the things it depends on.
        m_container->overrideValue(envConfigProvider,
                                   std::make_shared<EnvConfig>(QMap<QString, QString>{{"API_BASE_URL", baseUrl()}}));
        m_container->overrideValue(secureStorageServiceProvider, storage);
        m_container->overrideValue(audioPlayerFactoryProvider, std::make_shared<AudioPlayerFactory>([] {
                                       return std::unique_ptr<AudioPlayer>(new test::ScriptedPlayer);
                                   }));
        m_container->overrideProvider(callQualityMonitorProvider, [](Ref &ref) {
            return makeQObject<CallQualityMonitor>(ref.read(callControlApiProvider), CallQualityMonitorOptions{300ms, 600ms});
        });
        m_controller = m_container->read(sipControllerProvider);
        m_reports = m_container->read(callServerReportsProvider);
        awaitSync(m_controller->initialize());
        // initialize() returning is not enough: the registration completes later, so the status is
        // polled.
        QTRY_COMPARE_WITH_TIMEOUT(toString(state().status), QStringLiteral("registered"), kWaitMs);
    }

    void cleanupTestCase() {
        // The controller is null when initTestCase stopped early. Otherwise it signs off first,
        // while the container still exists; then the shared pointers go before the container, and
        // the message handler is put back last so teardown messages are still recorded.
        if (m_controller)
            awaitSync(m_controller->disconnect());
        m_reports.reset();
        m_controller.reset();
        m_container.reset();
        qInstallMessageHandler(g_previous);
    }

    // Runs before each case, so a call left over by a case that failed halfway is ended here and
    // does not make the next one fail too.
    void init() {
        if (m_controller && state().currentSession)
            endTheCall();
    }

    void registersFromTheServedConfiguration() {
        // Registered in initTestCase with what devpbx served for Alice.
        auto service = m_container->read(sipServiceProvider);
        QCOMPARE(toString(state().status), QStringLiteral("registered"));
        QVERIFY(!state().errorMessage);
        QCOMPARE(service->sipSettings()->username, QStringLiteral("1001"));
        QCOMPARE(service->_buildIceServers().size(), 0);  // ICE held to 127.0.0.1: no public STUN server
    }

    void callToTheBotIsReportedToTheServer() {
        QVERIFY(callTheBot());
        QCOMPARE(state().currentSession->remoteNumber, kBot);
        QCOMPARE(toString(state().currentSession->direction), QStringLiteral("outbound"));

        // The uuid reaches the session separately from the active status. The session is tested
        // again in the condition because the call could end while polling.
        QTRY_VERIFY_WITH_TIMEOUT(state().currentSession && state().currentSession->serverCallUuid, kWaitMs);
        const QString uuid = *state().currentSession->serverCallUuid;
        const QJsonArray calls = m_dev->get("/dev/calls")["data"].toArray();
        QVERIFY2(std::any_of(calls.begin(), calls.end(),
                             [&uuid](const QJsonValue &c) { return c.toObject()["uuid"].toString() == uuid; }),
                 qPrintable(QJsonDocument(calls).toJson()));

        // Audio flows on loopback: the samples show packets and a sound MOS,
        // and the server receives them under the call's uuid.
        auto metrics = m_container->read(callQualityMetricsProvider);
        QTRY_VERIFY_WITH_TIMEOUT(metrics->state().packetsReceived > 0, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!reports("quality", uuid).isEmpty(), kWaitMs);
        const QJsonObject body = reports("quality", uuid).first().toObject()["body"].toObject();
        // MOS rates speech from 1 to 5. A bound of 3.0 separates audio that flows from a broken
        // stream without depending on an exact score.
        QVERIFY2(body["mos_score"].toDouble() > 3.0, qPrintable(QJsonDocument(body).toJson()));
        QVERIFY(body["packets_received"].toInt() > 0);
        // Checked once the quality report has arrived; right after the call became active an empty
        // list would prove little.
        QVERIFY(reports("answered", uuid).isEmpty());  // our own call is not "answered"

        // The media took the loopback pair.
        QJsonObject stats;
        // The assignment inside the condition keeps the object from the successful poll, so the
        // comparisons below read the same event.
        QTRY_VERIFY_WITH_TIMEOUT(!(stats = lastBotStats()).isEmpty(), kWaitMs);
        QCOMPARE(stats["local_address"].toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(stats["remote_address"].toString(), QStringLiteral("127.0.0.1"));

        endTheCall();
    }

    void callFromTheBotIsAnsweredOnce() {
        // The log is cumulative, so the test compares against the count before the call: with 0
        // earlier answers it expects 1, with 2 it expects 3.
        const int answersBefore = logged("SIP: Answer sent for call ");
        // Status 202 says the request was accepted, not that the call has arrived, so ringing is
        // polled for next.
        QCOMPARE(m_dev->post("/dev/bot/call", {{"extension", "1001"}}).status, 202);
        QTRY_COMPARE_WITH_TIMEOUT(currentStatus(), QStringLiteral("ringing"), kWaitMs);
        QCOMPARE(toString(state().currentSession->direction), QStringLiteral("inbound"));
        QCOMPARE(state().currentSession->remoteNumber, kBot);

        // Both calls run before the event loop turns, so the second comes while the first is still
        // in progress. It must not send another answer.
        m_controller->answer();
        m_controller->answer();
        QTRY_COMPARE_WITH_TIMEOUT(currentStatus(), QStringLiteral("active"), kWaitMs);
        QVERIFY(!state().isAnswering);
        QCOMPARE(logged("SIP: Answer sent for call "), answersBefore + 1);

        QTRY_VERIFY_WITH_TIMEOUT(state().currentSession && state().currentSession->serverCallUuid, kWaitMs);
        const QString uuid = *state().currentSession->serverCallUuid;
        QTRY_VERIFY_WITH_TIMEOUT(!reports("answered", uuid).isEmpty(), kWaitMs);
        QCOMPARE(reports("answered", uuid).first().toObject()["body"].toObject()["device_id"].toString(),
                 QStringLiteral("test-device-1"));
        endTheCall();
    }

    void blindTransfer() {
        auto agent = ben({"--auto-answer", "200"});
        QTRY_VERIFY_WITH_TIMEOUT(agent->has("registered"), kWaitMs);
        QVERIFY(callTheBot());

        // A true result only means the transfer was started: the refused case below gets true as
        // well. The outcome shows up later in isTransferring and transferStatus.
        QVERIFY(awaitSync(m_controller->blindTransfer(QStringLiteral("1002"))));
        // The bot follows the REFER: it calls Ben, who answers, and the transfer completes.
        QTRY_VERIFY_WITH_TIMEOUT(agent->has("call", "confirmed"), kWaitMs);
        // Ben sees the bot as the caller, not Alice, because the bot places the new call itself.
        QCOMPARE(agent->find("call", "confirmed")->value("remote").toString(), kBot);
        QTRY_VERIFY_WITH_TIMEOUT(!state().isTransferring && !state().transferStatus, kWaitMs);
        // Counts over the whole run, so this holds only while no earlier case has logged a failed
        // transfer.
        QVERIFY(logged("SIP: Transfer failed") == 0);
        // Once Ben answers, the bot ends our leg, as a PBX does.
        QTRY_VERIFY_WITH_TIMEOUT(!state().currentSession, kWaitMs);
        // Ben and the bot are still talking after our leg has ended. The short wait lets the
        // hang-up go out before the agent is destroyed.
        agent->command("hangup all");
        QTest::qWait(200);
    }

    void refusedBlindTransfer() {
        auto agent = ben({"--auto-answer", "200"});
        QTRY_VERIFY_WITH_TIMEOUT(agent->has("registered"), kWaitMs);
        // The agent would otherwise auto-answer the transferred call. Waiting for "rejectNext"
        // makes sure the refusal (486, Busy Here) is armed before the transfer starts.
        agent->command("reject-next 486");
        QTRY_VERIFY_WITH_TIMEOUT(agent->has("rejectNext"), kWaitMs);
        QVERIFY(callTheBot());

        QVERIFY(awaitSync(m_controller->blindTransfer(QStringLiteral("1002"))));
        QTRY_VERIFY_WITH_TIMEOUT(state().transferStatus && state().transferStatus->startsWith("Failed: "), kWaitMs);
        QVERIFY(!state().isTransferring);
        QCOMPARE(currentStatus(), QStringLiteral("active"));  // we still talk to the bot
        // The failure text goes after 3 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!state().transferStatus, 6000);
        endTheCall();
    }

    void backOffWhileTheProxyIsDown() {
        // A Kamailio of its own: the devpbx one serves the other cases.
        const QString script = qEnvironmentVariable("CORVANE_KAMAILIO_SH");
        QVERIFY(QFile::exists(script));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        {
            // The inner scope closes the file, which flushes it, before Kamailio is started and
            // reads it.
            QFile users(dir.filePath("users.txt"));
            QVERIFY(users.open(QIODevice::WriteOnly));
            users.write("1001 pw-1001\n");
        }
        const QString wsPort = QString::number(sip::test::freeTcpPort());
        // The same arguments serve both starts, so the proxy returns on the same port and the URL
        // held by the controller stays valid.
        const QStringList startArgs{"start", dir.path(), "--ws-port", wsPort, "--udp-port",
                                    QString::number(sip::test::freeUdpPort()), "--users", dir.filePath("users.txt")};
        const QStringList stopArgs{"stop", dir.path()};
        QCOMPARE(QProcess::execute(script, startArgs), 0);
        // Stops the proxy even when a check below returns early. The guard is declared after the
        // directory and before the service, so the service goes first, then the proxy, then its
        // files.
        auto stopProxy = qScopeGuard([&] { QProcess::execute(script, stopArgs); });

        sip::test::StubMediaFactory media;
        SipServiceOptions o;
        o.agentFactory = [&media]() -> std::unique_ptr<SipAgent> { return std::make_unique<UserAgentSipAgent>(&media); };
        // One second of the retry table lasts 150 ms here, so "in 2s" really waits 300 ms and "in
        // 4s" 600 ms, while the log keeps the nominal values.
        o.retrySecond = 150ms;
        o.defaultStunServer.clear();
        auto service = std::make_shared<SipService>(std::move(o));
        auto controller = std::make_shared<SipController>(
            service, std::make_shared<FixedRepository>(QStringLiteral("ws://127.0.0.1:") + wsPort));
        QStringList published;
        connect(controller.get(), &StateNotifierBase::stateChanged, this,
                [&] { published << toString(controller->state().status); });

        awaitSync(controller->initialize());
        QTRY_COMPARE_WITH_TIMEOUT(toString(controller->state().status), QStringLiteral("registered"), kWaitMs);

        // Proxy down: the transport drops and the retries walk the table.
        published.clear();
        QCOMPARE(QProcess::execute(script, stopArgs), 0);
        QTRY_VERIFY_WITH_TIMEOUT(service->retryCount() >= 2, kWaitMs);
        QVERIFY2(published.contains("disconnected") && published.contains("connecting"), qPrintable(published.join(',')));
        // Exactly one such line in the whole run: the shared controller writes to the same log and
        // must not have had to retry either.
        QCOMPARE(logged("SIP: Retry 1 in 2s"), 1);
        QCOMPARE(logged("SIP: Retry 2 in 4s"), 1);
        QVERIFY(!published.contains("registered"));

        // Proxy back: the next attempt registers and the table starts over.
        QCOMPARE(QProcess::execute(script, startArgs), 0);
        // The test does not call the controller again; its own pending retry has to find the
        // proxy.
        QTRY_COMPARE_WITH_TIMEOUT(toString(controller->state().status), QStringLiteral("registered"), kWaitMs);
        QCOMPARE(service->retryCount(), 0);
        awaitSync(service->dispose());
    }
};

QTEST_GUILESS_MAIN(TestSipDevpbx)
#include "tst_telephony_sip_devpbx.moc"
