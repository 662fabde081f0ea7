// The call controller's connection side: starting the engine from the fetched
// configuration, publishing failures, and the silent reconnect on return to
// the foreground.

#include "AwaitSync.h"
#include "FakeSipAgent.h"

#include "core/error/AppException.h"
#include "features/sip/data/SipService.h"
#include "features/sip/SipProviders.h"
#include "features/app_shell/presentation/CallStateFeedBinding.h"
#include "features/sip/presentation/SipController.h"
#include "features/webrtc_config/data/WebrtcRepository.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

using namespace corvane;
using namespace std::chrono_literals;
using test::awaitSync;
using test::FakeSipAgent;

namespace {

// Replaces only the configuration fetch, so no request is made and the base class can be given a
// null pointer.
class FakeRepository : public WebrtcRepository {
public:
    FakeRepository() : WebrtcRepository(nullptr) {}
    std::optional<QString> failure;
    // Counts attempts, failed ones included, because it is raised before the failure check.
    int fetches = 0;
    QString wsUrl = QStringLiteral("ws://127.0.0.1:9/ws");

    QCoro::Task<TelephonyConfigResponse> fetchTelephonyConfig() override {
        ++fetches;
        // This is a coroutine, so the exception is kept in the task and reaches the caller when it
        // awaits the result.
        if (failure)
            throw NetworkException(*failure, std::nullopt, 500);
        QByteArray json = R"({"message":"ok","sip_config":{
            "sip":{"username":"1001","password":"pw","domain":"pbx.test"},
            "websocket":{"url":"WS_URL"},"ice":{"servers":[{"urls":"stun:s.test"}]}}})";
        // Fills in the URL at fetch time, so a test can change wsUrl after constructing the
        // repository. Parsing goes through the real fromJson().
        json.replace("WS_URL", wsUrl.toUtf8());
        co_return TelephonyConfigResponse::fromJson(QJsonDocument::fromJson(json).object());
    }
};

// Joins a real service and a real controller to fake engines and a fake repository. Tests emit
// engine signals by hand and read the resulting states from published. The lambdas capture this,
// so a Harness must not be copied or moved.
struct Harness {
    // The factory gives ownership of each agent away, so these are QPointers, which turn null when
    // the agent is destroyed instead of dangling.
    QList<QPointer<FakeSipAgent>> agents;
    std::shared_ptr<SipService> service;
    std::shared_ptr<FakeRepository> repository = std::make_shared<FakeRepository>();
    std::shared_ptr<SipController> controller;
    QStringList published;  // status of every published state
    int notificationServiceMade = 0;

    Harness() {
        SipServiceOptions o;
        o.agentFactory = [this]() -> std::unique_ptr<SipAgent> {
            auto agent = std::make_unique<FakeSipAgent>();
            // Recorded before the return, which moves the agent out of this function.
            agents << agent.get();
            return agent;
        };
        o.retrySecond = 1ms;
        service = std::make_shared<SipService>(std::move(o));
        SipControllerOptions c;
        c.ensureNotificationService = [this] { ++notificationServiceMade; };
        controller = std::make_shared<SipController>(service, repository, std::move(c));
        // Each entry is the status, followed by a slash and the error message if the state has
        // one, for example "error/Forbidden" or plain "registered".
        QObject::connect(controller.get(), &StateNotifierBase::stateChanged, controller.get(), [this] {
            published << toString(controller->state().status) + (controller->state().errorMessage
                                                                       ? QLatin1Char('/') + *controller->state().errorMessage
                                                                       : QString());
        });
    }
    // The newest engine, or null if none was made or it has since been destroyed. Call it again
    // after a reconnect rather than keeping the result, as the engine may be a different one.
    FakeSipAgent *agent() const { return agents.isEmpty() ? nullptr : agents.last().data(); }
};

} // namespace

// Most tests start from a fresh Harness, so no engine or published state carries over from one to
// the next. containerEntries() goes through the provider container instead, and callStateView()
// needs neither.
class TestSipController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initializeStartsTheEngine() {
        Harness h;
        awaitSync(h.controller->initialize());
        QCOMPARE(h.notificationServiceMade, 1);
        QVERIFY(h.agent() && h.agent()->started);
        // The address is put together from the username and domain of the fetched configuration:
        // 1001 and pbx.test.
        QCOMPARE(h.agent()->started->sipUri, QStringLiteral("sip:1001@pbx.test"));
        QCOMPARE(h.agent()->started->iceServers.first().url, QStringLiteral("stun:s.test"));
        Q_EMIT h.agent()->transportConnected();
        Q_EMIT h.agent()->registered();
        // "connecting" comes from initialize() itself; the two signals emitted above add one state
        // each, and nothing is published twice.
        QCOMPARE(h.published, (QStringList{"connecting", "connected", "registered"}));
    }

    void initializeFailureIsPublished() {
        Harness h;
        h.repository->failure = QStringLiteral("Server unavailable");
        QTest::ignoreMessage(QtWarningMsg, "Failed to initialize SIP: Server unavailable");
        // The fetch error does not escape from initialize(); it is logged and becomes the
        // published state.
        awaitSync(h.controller->initialize());
        // A single entry: the fetch comes before "connecting" is published, so a failed fetch goes
        // straight to the error.
        QCOMPARE(h.published, QStringList{"error/Server unavailable"});
        QVERIFY(!h.controller->state().isAnswering);
        // No engine is created and the notification service is not requested, since both steps
        // wait for a successful fetch.
        QVERIFY(h.agents.isEmpty());
        QCOMPARE(h.notificationServiceMade, 0);
    }

    // A fetch stands for a restart of the connection. An engine that is registered, connected or
    // still connecting is left alone; one that is disconnected or failed is started again.
    void ensureConnected_data() {
        QTest::addColumn<QString>("engine");  // how the engine is left before the check
        QTest::addColumn<int>("fetches");     // configuration fetches by the check
        QTest::newRow("registered") << "registered" << 0;
        QTest::newRow("connecting") << "connecting" << 0;
        QTest::newRow("connected") << "connected" << 0;
        QTest::newRow("disconnected") << "disconnected" << 1;
        QTest::newRow("error") << "error" << 1;
    }
    void ensureConnected() {
        QFETCH(QString, engine);
        QFETCH(int, fetches);
        Harness h;
        awaitSync(h.controller->initialize());
        FakeSipAgent *a = h.agent();
        // The "connecting" row matches no branch on purpose: initialize() has already left the
        // engine in that state.
        if (engine == "registered") Q_EMIT a->registered();
        else if (engine == "connected") Q_EMIT a->transportConnected();
        else if (engine == "disconnected") Q_EMIT a->unregistered();
        else if (engine == "error") Q_EMIT a->registrationFailed(QStringLiteral("Forbidden"));
        // initialize() has fetched once already, so only the difference belongs to
        // ensureConnected().
        const int before = h.repository->fetches;
        awaitSync(h.controller->ensureConnected());
        QCOMPARE(h.repository->fetches - before, fetches);
    }

    // While a silent reconnect runs, the intermediate states are held back and only the final one,
    // success or failure, is published.
    void silentReconnectPublishesOnlyTheOutcome_data() {
        QTest::addColumn<bool>("registers");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("registered") << true << "registered";
        QTest::newRow("refused") << false << "error/Forbidden";
    }
    void silentReconnectPublishesOnlyTheOutcome() {
        QFETCH(bool, registers);
        QFETCH(QString, outcome);
        Harness h;
        awaitSync(h.controller->initialize());
        Q_EMIT h.agent()->registered();
        // Brings a registered engine down, so that ensureConnected() has a reason to reconnect.
        // The list is cleared afterwards to drop the states published up to here.
        awaitSync(h.service->disconnect());
        h.published.clear();

        awaitSync(h.controller->ensureConnected());
        QVERIFY(h.controller->silentReconnect());
        // These two signals would normally publish "connecting" and "connected", as in
        // initializeStartsTheEngine(); here they must leave no entry.
        Q_EMIT h.agent()->transportConnecting();
        Q_EMIT h.agent()->transportConnected();
        if (registers)
            Q_EMIT h.agent()->registered();
        else
            Q_EMIT h.agent()->registrationFailed(QStringLiteral("Forbidden"));
        QCOMPARE(h.published, QStringList{outcome});
        // The silent mode ends with either outcome, so that later state changes are published
        // again.
        QVERIFY(!h.controller->silentReconnect());
    }

    void registeredEngineRepublished() {
        Harness h;
        awaitSync(h.controller->initialize());
        Q_EMIT h.agent()->registered();
        // A later configuration fetch fails while the engine stays registered.
        h.repository->failure = QStringLiteral("Timeout");
        QTest::ignoreMessage(QtWarningMsg, "Failed to initialize SIP: Timeout");
        // The second initialize() fails at the fetch, before it touches the engine. The published
        // state now says error although the engine is still registered.
        awaitSync(h.controller->initialize());
        QCOMPARE(h.published.last(), QStringLiteral("error/Timeout"));
        const int fetches = h.repository->fetches;

        awaitSync(h.controller->ensureConnected());
        // ensureConnected() goes by the engine's status, not the published one, and publishes
        // "registered" again without a fetch. The old message stays in the state, hence the
        // "/Timeout" suffix.
        QCOMPARE(h.published.last(), QStringLiteral("registered/Timeout"));
        QCOMPARE(h.repository->fetches, fetches);
        // Neither the failed initialize() nor the check replaced the running engine.
        QCOMPARE(h.agents.size(), 1);
    }

    void containerEntries() {
        Container container;
        auto repository = std::make_shared<FakeRepository>();
        {
            // Port 0 lets the system choose a free port. The URL has to be built inside this
            // block, because the number is lost once the probe closes.
            QTcpServer probe;  // a loopback port nobody listens on once the probe closes
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            repository->wsUrl = QStringLiteral("ws://127.0.0.1:%1/ws").arg(probe.serverPort());
        }
        // The override is set before the first read, so that the controller is built with the fake
        // repository.
        container.overrideValue<WebrtcRepository>(webrtcRepositoryProvider, repository);
        auto controller = container.read(sipControllerProvider);
        auto service = container.read(sipServiceProvider);
        // Reading an entry twice gives the same object: the container keeps what it has created.
        QCOMPARE(container.read(sipControllerProvider), controller);

        // Nothing listens on the configured loopback address: the transport is
        // lost and a retry is scheduled.
        awaitSync(controller->initialize());
        QCOMPARE(repository->fetches, 1);
        QVERIFY(service->agent());
        // The connection attempt fails asynchronously, so this runs the event loop until a retry
        // is pending.
        QTRY_VERIFY(service->pendingRetrySeconds());
        QCOMPARE(toString(controller->state().status), QStringLiteral("disconnected"));

        // Dropping the engine's entry disposes it: stopped, no retry left.
        QStringList statuses;
        // Connected only now, so the list holds just what the disposal emits. The shared pointer
        // held here keeps the service alive for inspection after the container drops it.
        QObject::connect(service.get(), &SipService::statusChanged, service.get(),
                         [&statuses](SipConnectionStatus s, std::optional<QString>) { statuses << toString(s); });
        // The pending retry has to be cancelled too; otherwise it could start the connection again
        // after the disposal.
        container.invalidate(sipServiceProvider);
        QCOMPARE(statuses, QStringList{"disconnected"});
        QVERIFY(!service->pendingRetrySeconds());
    }

    // Enum values travel as int columns and are cast back in the test, which spares registering
    // them with the meta-type system.
    void callStateView_data() {
        QTest::addColumn<bool>("withCall");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("answering");
        QTest::addColumn<bool>("active");
        // Direction and status are placeholders in this row; the test ignores them when there is
        // no call.
        QTest::newRow("no call") << false << 0 << 0 << false << false;
        // A ringing call is present in the view but not active, even while it is being answered.
        // Held and transferring calls do count as active.
        QTest::newRow("ringing inbound, answering") << true << int(CallDirection::inbound) << int(CallStatus::ringing) << true << false;
        QTest::newRow("held outbound") << true << int(CallDirection::outbound) << int(CallStatus::held) << false << true;
        QTest::newRow("transferring") << true << int(CallDirection::outbound) << int(CallStatus::transferring) << false << true;
        // An ended call still shows up as the current session, so the presence of a session alone
        // does not mean an active call.
        QTest::newRow("ended") << true << int(CallDirection::inbound) << int(CallStatus::ended) << false << false;
    }
    void callStateView() {
        QFETCH(bool, withCall);
        QFETCH(int, direction);
        QFETCH(int, status);
        QFETCH(bool, answering);
        QFETCH(bool, active);
        SipState state;
        state.isAnswering = answering;
        if (withCall) {
            CallSession call;
            call.id = QStringLiteral("c1");
            call.direction = CallDirection(direction);
            call.status = CallStatus(status);
            state.currentSession = call;
        }
        // toCallStateView() is a plain conversion of the state, so this test needs no controller,
        // service or event loop.
        const CallStateView view = toCallStateView(state);
        QCOMPARE(view.isAnswering, answering);
        QCOMPARE(view.hasActiveCall, active);
        QCOMPARE(view.currentSession.has_value(), withCall);
        if (withCall) {
            QCOMPARE(view.currentSession->id, QStringLiteral("c1"));
            // The view carries the direction as a bool and the status as text, so both are
            // compared in converted form.
            QCOMPARE(view.currentSession->inbound, CallDirection(direction) == CallDirection::inbound);
            QCOMPARE(view.currentSession->status, toString(CallStatus(status)));
        }
    }
};

QTEST_GUILESS_MAIN(TestSipController)
#include "tst_telephony_sip_controller.moc"
