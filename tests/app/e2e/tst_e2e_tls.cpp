// The real client against devpbx over TLS only, as a hosted PBX is reached:
// HTTPS for the REST API, WSS for the live channel and SIP over secure
// WebSocket through Kamailio's TLS listener, trusting the test CA named as
// EXTRA_CA_FILE. With a certificate from another CA, for another host or expired,
// sign-in fails with the secure-connection error before any request reaches
// the server, and the SIP and live-channel sockets refuse to connect.

#include "ClientRun.h"
#include "DevPbxClient.h"
#include "DevPbxProcess.h"
#include "core/network/TlsTrust.h"
#include "features/messaging/data/MessagingWebSocketService.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/sip/SipProviders.h"
#include "shared/widgets/MessageBarController.h"

#include "AwaitSync.h"
#include "FakeBackend.h"
#include "WarningCapture.h"

#include <corvane/pusher/PusherClient.h>
#include <corvane/sip/UserAgent.h>

#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace corvane;
using corvane::test::DevPbxProcess;
using ::test::ClientRun;

namespace {

// Upper limit in milliseconds for the slow steps. The QTRY macros go on as soon as their condition
// holds, so a generous limit costs time only when a step fails.
constexpr int kWaitMs = 20000;

// Path of a fixture file in the directory named by CORVANE_TLS_CERTS_DIR. With the variable unset
// the path is relative to the working directory, and the ca.pem check in initTestCase is there to
// end the run early.
QString certFile(const QString &name) { return QDir(qEnvironmentVariable("CORVANE_TLS_CERTS_DIR")).filePath(name); }

} // namespace

// Each test starts its own devpbx process with a certificate chosen by name and points a full
// client at it that trusts the test CA. The certificate alone decides between trustedServer and
// untrustedServer: the client's settings are the same. The keyring outlives a ClientRun and is
// shared by the tests, so each of them clears it before building the client, while m_dir holds
// their preference files.
class TestE2eTls : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The same map goes to ClientRun and, through TlsTrust::fromEnv, to the helper clients and
    // bare sockets, so all of them judge devpbx's certificate by the same CA.
    QMap<QString, QString> trustTestCa() const { return {{TlsTrust::extraCaFileKey, certFile(QStringLiteral("ca.pem"))}}; }

    // Has to run before a ClientRun is built: a session left in the keyring would be restored and
    // the client would not stop at /login, where signIn waits for it. clearAll returns a task, and
    // the QTRY macro keeps the event loop running until it is ready.
    static void clearKeyring() {
        SecureStorageService store(std::make_shared<KeychainSecretBackend>());
        auto task = store.clearAll();
        QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 10000);
    }

    // certName is a base name without suffix: "server" picks server.pem as the certificate and
    // server.key as its key. The checks after the start read what devpbx reported about itself, so
    // a wrong setup shows here and not as a timeout in the client.
    static void startDevPbx(DevPbxProcess &devpbx, const QString &certName) {
        QString error;
        QVERIFY2(devpbx.start(&error, {QStringLiteral("--tls-cert"), certFile(certName + QStringLiteral(".pem")),
                                       QStringLiteral("--tls-key"), certFile(certName + QStringLiteral(".key"))}),
                 qPrintable(error));
        // SIP has its own entry in the ready data, so a running REST API does not imply it. On
        // failure devpbx's log is printed as the reason.
        QVERIFY2(devpbx.ready.value(QStringLiteral("sip")).toBool(), devpbx.log().constData());
        // Proves that TLS is really on. The prefix stops before the port, which callers take from
        // the same base_url.
        QVERIFY(devpbx.ready.value(QStringLiteral("base_url")).toString().startsWith(QLatin1String("https://127.0.0.1:")));
        // toInt gives 0 for a missing value, so this covers both an absent and an unusable port.
        QVERIFY(devpbx.ready.value(QStringLiteral("sip_wss_port")).toInt() > 0);
    }

    // Returns right after the click without waiting for a result, because the callers expect
    // different ones: /phone with a trusted certificate, an error on /login otherwise.
    static void signIn(ClientRun &run) {
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 10000);
        QTRY_VERIFY(run.item("emailField"));
        run.type("emailField", QStringLiteral("alice@northwind.test"));
        run.type("passwordField", QStringLiteral("corvane-demo"));
        run.click("signInButton");
    }

    // Gives an invalid QVariant while the phone screen or its controller does not exist. toBool()
    // on that is false, so a caller can poll this from before the screen is built.
    static QVariant phoneProperty(ClientRun &run, const char *name) {
        QQuickItem *screen = run.item("phoneScreen");
        QObject *controller = screen ? screen->property("controller").value<QObject *>() : nullptr;
        return controller ? controller->property(name) : QVariant();
    }

private Q_SLOTS:
    // Qt Test runs this slot first and runs none of the tests if it fails, so a missing fixture or
    // a missing kamailio is reported once, by name.
    void initTestCase() {
        QVERIFY2(QFile::exists(certFile(QStringLiteral("ca.pem"))), "tls_certs fixture missing (CORVANE_TLS_CERTS_DIR)");
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("kamailio")).isEmpty(),
                 "kamailio is needed (scripts/packages.txt)");
    }

    // Sign in, register over wss:// through Kamailio, call the bot with audio
    // both ways, and receive an SMS on the live channel.
    void trustedServer() {
        DevPbxProcess devpbx;
        startDevPbx(devpbx, QStringLiteral("server"));
        const QString baseUrl = devpbx.ready.value(QStringLiteral("base_url")).toString();
        DevPbxClient dev{QUrl(baseUrl)};
        // This helper talks to the /dev endpoints at the https base URL, so it needs the test CA
        // just as the client does.
        dev.setSslConfiguration(TlsTrust::fromEnv(EnvConfig(trustTestCa())).sslConfiguration());

        // What devpbx hands out over TLS: only secure addresses.
        {
            // A second client with a login of its own as ben, apart from dev and from alice, whom
            // the form signs in further down.
            DevPbxClient api{QUrl(baseUrl)};
            api.setSslConfiguration(TlsTrust::fromEnv(EnvConfig(trustTestCa())).sslConfiguration());
            QVERIFY(!api.login(QStringLiteral("ben@northwind.test")).isEmpty());
            const ApiReply telephony = api.get(QStringLiteral("/api/v1/mobile/telephony/config"));
            QCOMPARE(telephony.status, 200);
            const QJsonObject sipConfig = telephony[QStringLiteral("sip_config")].toObject();
            QCOMPARE(sipConfig.value(QStringLiteral("websocket")).toObject().value(QStringLiteral("url")).toString(),
                     QStringLiteral("wss://127.0.0.1:%1").arg(devpbx.ready.value(QStringLiteral("sip_wss_port")).toInt()));
            QCOMPARE(sipConfig.value(QStringLiteral("sip")).toObject().value(QStringLiteral("transport")).toString(),
                     QStringLiteral("wss"));
            const QJsonObject broadcasting = api.get(QStringLiteral("/api/v1/mobile/broadcasting/config"))[QStringLiteral("data")].toObject();
            QCOMPARE(broadcasting.value(QStringLiteral("scheme")).toString(), QStringLiteral("wss"));
            QCOMPARE(broadcasting.value(QStringLiteral("encrypted")).toBool(), true);
            QVERIFY(broadcasting.value(QStringLiteral("auth_endpoint")).toString().startsWith(QLatin1String("https://")));
        }

        clearKeyring();
        ClientRun run(baseUrl, m_dir.filePath(QStringLiteral("trusted.ini")), trustTestCa());
        QVERIFY(run.window());
        signIn(run);
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/phone"), 10000);
        // Counterpart of the check in untrustedServer that this path is absent from the log. It
        // shows that devpbx does log a sign-in, which gives the absence there its meaning.
        QVERIFY(devpbx.log().contains("/auth/login"));

        // Registered over secure WebSocket: the call button turns green.
        QTRY_VERIFY_WITH_TIMEOUT(phoneProperty(run, "canCall").toBool(), kWaitMs);

        // The bot answers a call; audio reaches it and comes back.
        QTRY_VERIFY2_WITH_TIMEOUT(
            dev.get(QStringLiteral("/dev/state"))[QStringLiteral("bot")].toObject().value(QStringLiteral("registered")).toBool(),
            "the bot extension did not register", kWaitMs);
        {
            const QJsonArray before = dev.get(QStringLiteral("/dev/bot/events"))[QStringLiteral("data")].toArray();
            // Sequence number of the newest bot event before the call, or 0 if there is none.
            // botReceived passes it as after_seq, so packets counted in an earlier call do not
            // satisfy the check. JSON numbers are read as doubles, hence the cast.
            const qint64 after = before.isEmpty() ? 0 : qint64(before.last().toObject().value(QStringLiteral("seq")).toDouble());
            // Dials 1999, the bot's extension, one key at a time.
            for (const char *key : {"dialKey_1", "dialKey_9", "dialKey_9", "dialKey_9"}) {
                QQuickItem *button = nullptr;
                // The assignment is part of the polled condition: the lookup is repeated until it
                // finds the key, and button then holds the item to click.
                QTRY_VERIFY_WITH_TIMEOUT((button = ::test::findVisible(run.window()->contentItem(), QLatin1String(key))), kWaitMs);
                run.clickItem(button);
            }
            run.clickItem(::test::findVisible(run.window()->contentItem(), QStringLiteral("callButton")));
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/call"), kWaitMs);
            // Asks devpbx anew on each poll and reads the counter of the latest stats event. It is
            // 0 until the first such event arrives, so the wait simply goes on.
            const auto botReceived = [&] {
                const QJsonArray stats = dev.get(QStringLiteral("/dev/bot/events?after_seq=%1&event=stats").arg(after))
                                             [QStringLiteral("data")].toArray();
                return stats.isEmpty() ? 0
                                       : stats.last().toObject().value(QStringLiteral("data")).toObject()
                                             .value(QStringLiteral("packets_received")).toInteger();
            };
            // The two waits cover the two directions: the bot's counter shows audio from the
            // client arriving, the client's own metrics show audio coming back. Asking for more
            // than 25 packets rules out a few stray ones.
            QTRY_VERIFY_WITH_TIMEOUT(botReceived() > 25, kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(run.container.read(callQualityMetricsProvider)->state().packetsReceived > 25, kWaitMs);
            QQuickItem *hangup = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((hangup = ::test::findVisible(run.window()->contentItem(), QStringLiteral("hangupButton"))), kWaitMs);
            run.clickItem(hangup);
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/phone"), kWaitMs);
        }

        // A live SMS over the wss:// channel.
        auto conversations = run.container.read(conversationsProvider);
        auto webSocket = run.container.read(messagingWebSocketProvider);
        // Awaited because the phone numbers it loads drive the rest: the loop below checks a
        // channel for each of them, and the first one receives the SMS.
        corvane::test::awaitSync(conversations->loadPhoneNumbers());
        QVERIFY2(!conversations->state().error, qPrintable(conversations->state().error.value_or(QString())));
        QTRY_COMPARE_WITH_TIMEOUT(toString(webSocket->state()), QStringLiteral("connected"), kWaitMs);
        // The subscriptions must stand before the SMS is posted, as a live event is delivered only
        // to those subscribed when it is sent.
        for (const auto &number : conversations->state().phoneNumbers)
            QTRY_VERIFY(webSocket->isChannelSubscribed(MessagingWebSocketService::phoneNumberChannel(number.id)));
        const qint64 numberId = conversations->state().phoneNumbers.first().id;
        const ApiReply inbound = dev.post(QStringLiteral("/dev/sms/inbound"),
                                          {{"phone_number_id", numberId}, {"from", "+15550177001"}, {"content", "Sent over TLS"}});
        QCOMPARE(inbound.status, 201);
        // The text is optional, so it is compared with an optional: a conversation without a last
        // message counts as unequal and the polling goes on.
        QTRY_VERIFY_WITH_TIMEOUT(!conversations->state().conversations.isEmpty()
                                     && conversations->state().conversations.first().lastMessageText()
                                            == std::optional<QString>(QStringLiteral("Sent over TLS")),
                                 kWaitMs);
    }

    // The REST API is trusted but the live channel's socket is not: the
    // messages section shows the channel's error over its list.
    void liveChannelFailureShownInMessages() {
        DevPbxProcess devpbx;
        startDevPbx(devpbx, QStringLiteral("server"));
        const QString baseUrl = devpbx.ready.value(QStringLiteral("base_url")).toString();
        // The channel reads its settings from a plain stand-in and trusts
        // only the system, so devpbx's wss:// certificate (test CA) is refused.
        FakeBackend settings;
        settings.on("GET", QStringLiteral("/api/v1/mobile/broadcasting/config"),
                    QJsonObject{{"data", QJsonObject{{"key", devpbx.ready.value(QStringLiteral("pusher_key")).toString()},
                                                     {"host", "127.0.0.1"},
                                                     {"port", devpbx.ready.value(QStringLiteral("pusher_port")).toInt()},
                                                     {"scheme", "https"}}}});
        clearKeyring();
        ClientRun run(baseUrl, m_dir.filePath(QStringLiteral("live-channel.ini")), trustTestCa());
        QVERIFY(run.window());
        // The replacement service shares the secure storage of this run, so its client reads the
        // session from the same place as the rest of the app.
        auto storage = run.container.read(secureStorageServiceProvider);
        MessagingWebSocketOptions options;
        options.apiBaseUrl = settings.baseUrl();
        // Well below kWaitMs, so that the banner has time to appear within the test's own wait.
        options.connectWait = std::chrono::milliseconds(3000);
        // Replaced before signing in, so that code reading the provider from then on gets this
        // service. Its DioClient and options are given no TLS settings, which leaves the test CA
        // out of its trust.
        run.container.overrideValue(messagingWebSocketProvider,
                                    makeQObject<MessagingWebSocketService>(
                                        makeQObject<DioClient>(DioClientOptions{settings.baseUrl()}, storage), options));
        signIn(run);
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/phone"), kWaitMs);
        // A fixed size makes the layout and the optional screenshot independent of the window's
        // default size.
        run.window()->resize(1280, 800);
        run.app->router()->go(QStringLiteral("/messages"));

        QQuickItem *banner = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((banner = ::test::findVisible(run.window()->contentItem(),
                                                               QStringLiteral("messagesChannelBanner"))) != nullptr,
                                 kWaitMs);
        QQuickItem *text = nullptr;
        // Matched by prefix because the reason after the colon comes from the TLS layer and its
        // wording can vary.
        for (QQuickItem *candidate : run.visibleItems()) {
            if (candidate->property("text").toString().startsWith(QLatin1String("Secure connection to 127.0.0.1 failed: ")))
                text = candidate;
        }
        QVERIFY2(text, "the banner does not name the failed secure connection");
        // Ties the text to the banner: the same words shown elsewhere in the window would not do.
        QVERIFY(banner->isAncestorOf(text));
        // The REST API still works: the conversations are listed under it.
        auto conversations = run.container.read(conversationsProvider);
        QTRY_VERIFY_WITH_TIMEOUT(!conversations->state().conversations.isEmpty(), kWaitMs);
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            run.window()->grabWindow().save(QDir(dir).filePath(QStringLiteral("messages-channel-error.png")));
    }

    // Qt Test runs untrustedServer once per row, each time with a new devpbx. certName selects the
    // .pem and .key pair. reason is looked for, ignoring case, in the socket errors and the log,
    // but not in the sign-in message, which is the same for all rows.
    void untrustedServer_data() {
        QTest::addColumn<QString>("certName");
        QTest::addColumn<QString>("reason");  // part of the logged reason
        QTest::newRow("certificate from another CA") << "other-ca-server" << "issuer";
        QTest::newRow("certificate for another host") << "wrong-host" << "host name";
        QTest::newRow("expired certificate") << "expired" << "expired";
    }

    void untrustedServer() {
        QFETCH(QString, certName);
        QFETCH(QString, reason);
        DevPbxProcess devpbx;
        startDevPbx(devpbx, certName);
        const QString baseUrl = devpbx.ready.value(QStringLiteral("base_url")).toString();
        // The bare sockets below get the client's trust settings, so a refusal comes from the
        // server's certificate and not from a CA left out here.
        const QSslConfiguration trust = TlsTrust::fromEnv(EnvConfig(trustTestCa())).sslConfiguration();

        // Has to exist before the first connection attempt, because the end of the test counts the
        // warnings of all three connections in it.
        const corvane::test::WarningCapture capture;

        // Sign-in shows the secure-connection error and stays on the form.
        {
            clearKeyring();
            ClientRun run(baseUrl, m_dir.filePath(QStringLiteral("untrusted.ini")), trustTestCa());
            QVERIFY(run.window());
            auto *bar = run.window()->property("messageBar").value<MessageBarController *>();
            QVERIFY(bar);
            // The serial goes up with each message shown. Waiting for exactly before + 1 catches
            // the new message even if the bar already held some text.
            const int before = bar->serial();
            signIn(run);
            QTRY_COMPARE_WITH_TIMEOUT(bar->serial(), before + 1, kWaitMs);
            QCOMPARE(bar->text(), QStringLiteral("Secure connection to 127.0.0.1 failed: invalid SSL certificate"));
            QVERIFY(bar->isError());
            QCOMPARE(run.location(), QStringLiteral("/login"));
        }
        // No request reached the server: nothing was sent before the handshake failed.
        QVERIFY2(!devpbx.log().contains("/auth/login"), devpbx.log().constData());

        // The SIP socket does not connect to Kamailio's TLS listener.
        sip::UserAgent agent;
        bool sipConnected = false;
        QString sipLoss;
        connect(&agent, &sip::UserAgent::transportConnected, this, [&] { sipConnected = true; });
        connect(&agent, &sip::UserAgent::transportDisconnected, this, [&](const QString &why) { sipLoss = why; });
        sip::UserAgentSettings settings;
        settings.webSocketUrl = QUrl(QStringLiteral("wss://127.0.0.1:%1").arg(devpbx.ready.value(QStringLiteral("sip_wss_port")).toInt()));
        settings.sipUri = QStringLiteral("sip:1001@127.0.0.1");
        // Not a real credential: the handshake fails before any registration could use it.
        settings.password = QStringLiteral("unused");
        // Keeps the SIP side to one attempt, so that retries do not add to the warnings counted at
        // the end.
        settings.autoReconnect = false;
        settings.sslConfiguration = trust;
        // ok only says that the attempt was started. The TLS failure comes later, through
        // transportDisconnected, and is awaited on the next line.
        QVERIFY(agent.start(settings).ok);
        QTRY_VERIFY_WITH_TIMEOUT(!sipLoss.isEmpty(), kWaitMs);
        QVERIFY(!sipConnected);
        QVERIFY(!agent.isRegistered());
        QVERIFY2(sipLoss.startsWith(QLatin1String("secure connection to 127.0.0.1 failed: ")), qPrintable(sipLoss));
        QVERIFY2(sipLoss.contains(reason, Qt::CaseInsensitive), qPrintable(sipLoss));
        agent.stop();

        // The live channel does not connect either.
        pusher::PusherOptions options;
        options.key = devpbx.ready.value(QStringLiteral("pusher_key")).toString();
        options.host = QStringLiteral("127.0.0.1");
        options.port = quint16(devpbx.ready.value(QStringLiteral("pusher_port")).toInt());
        options.useTls = true;
        options.sslConfiguration = trust;
        pusher::PusherClient live(options);
        bool liveConnected = false;
        QString liveError;
        connect(&live, &pusher::PusherClient::connected, this, [&] { liveConnected = true; });
        connect(&live, &pusher::PusherClient::errorOccurred, this, [&](const QString &why) { liveError = why; });
        // Called after the signals are connected, so that an early failure is not missed.
        live.connectToServer();
        QTRY_VERIFY_WITH_TIMEOUT(!liveError.isEmpty(), kWaitMs);
        QVERIFY(!liveConnected);
        // The channel's error names the host and why, as the SIP socket's does.
        QVERIFY2(liveError.startsWith(QLatin1String("secure connection to 127.0.0.1 failed: ")), qPrintable(liveError));
        // The row's reason must appear here too, which shows that the socket failed for the
        // intended defect of the certificate and not for some other TLS error.
        QVERIFY2(liveError.contains(reason, Qt::CaseInsensitive), qPrintable(liveError));
        QCOMPARE(live.errorText(), liveError);  // what the messages section shows

        // The log names the host and why, for each of the three connections.
        const QString warnings = capture.text();
        // One warning each for the sign-in, the SIP socket and the live channel. The check is "at
        // least" because a connection may log its failure more than once.
        QVERIFY2(warnings.count(QLatin1String("secure connection to 127.0.0.1 failed: ")) >= 3, qPrintable(warnings));
        QVERIFY2(warnings.contains(reason, Qt::CaseInsensitive), qPrintable(warnings));
    }
};

// Creates the application object and runs the slots. The moc file is included below because the
// Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestE2eTls)
#include "tst_e2e_tls.moc"
