// The real-time channel: the event handlers as one table of channel, event
// and data against what the three feeds publish; and the connection against a
// loopback REST server and devpbx's Pusher-protocol server (connect,
// authorise, subscribe, reconnect after a dropped socket, disconnect, a
// server that never confirms the connection).

#include "core/network/ApiEndpoints.h"
#include "core/network/DioClient.h"
#include "core/storage/SecureStorageService.h"
#include "features/messaging/data/MessagingWebSocketService.h"

#include "AwaitSync.h"
#include "FakeBackend.h"
#include "PusherServer.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace corvane;

namespace {

const QString kAppKey = QStringLiteral("test-key");
const QString kConfigPath = QStringLiteral("/api/v1/mobile/broadcasting/config");
const QString kAuthPath = QStringLiteral("/broadcasting/auth");

/// Keeps the warnings logged while it exists (and still prints them).
class WarningLog {
public:
    // Qt takes a plain function pointer as its handler, so the instance is reached through the
    // static s_current. One log can be active at a time. s_current is set before the handler is
    // installed, so that the first warning already finds its target.
    WarningLog() { s_current = this, s_previous = qInstallMessageHandler(handle); }
    // The earlier handler goes back in before s_current is cleared; later messages bypass this
    // class.
    ~WarningLog() { qInstallMessageHandler(s_previous), s_current = nullptr; }
    bool contains(const QString &text) const {
        return std::any_of(m_lines.cbegin(), m_lines.cend(), [&](const QString &l) { return l.contains(text); });
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        // Debug, info and critical messages are passed on without being kept, so contains()
        // searches warnings alone.
        if (type == QtWarningMsg && s_current)
            s_current->m_lines << message;
        s_previous(type, context, message);
    }
    static inline WarningLog *s_current = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
};
const QString kPhoneChannel = QStringLiteral("private-phone-number.3");
const QString kConversationChannel = QStringLiteral("private-conversation.7");

// The conversation id is fixed at 7 to match kConversationChannel. Callers vary the id, to
// recognise the message in a log, and the direction, by which the generic handler picks the feed.
QJsonObject messageJson(qint64 id, const char *direction) {
    return {{"id", id}, {"conversation_id", 7}, {"direction", direction}, {"created_at", "2024-05-01T12:00:00Z"}};
}

// Wraps an object as a JSON string value, because the Pusher protocol carries event data as
// encoded text: {"foo":1} arrives as a string holding those characters, not as a nested object.
QJsonValue text(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Everything the three feeds publish, in order, as short texts.
class FeedLog : public QObject {
public:
    // The log itself is the context object of the three connections, so they end when it goes out
    // of scope. The lambdas run directly inside the emit on the same thread, which lets a caller
    // read items as soon as a synchronous handler returns.
    explicit FeedLog(MessagingWebSocketService &service) {
        connect(&service, &MessagingWebSocketService::onMessageReceived, this,
                [this](const TimelineMessage &m) { items << QStringLiteral("received:%1").arg(m.id); });
        connect(&service, &MessagingWebSocketService::onMessageSent, this,
                [this](const TimelineMessage &m) { items << QStringLiteral("sent:%1").arg(m.id); });
        // The error text is left out of the entry, so rows that carry an error_message prove the
        // id and status but not the text.
        connect(&service, &MessagingWebSocketService::onMessageStatusUpdated, this,
                [this](const MessageStatusUpdate &u) { items << QStringLiteral("status:%1:%2").arg(u.messageId).arg(u.status); });
    }
    QStringList items;
};

} // namespace

// Runs each test against a fresh loopback backend, Pusher server and service. The REST side hands
// out the socket settings and signs channels; the socket side then accepts subscriptions and
// publishes events.
class TestMessagingWebSocket : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<devpbx::PusherServer> m_pusher;
    // Shared with the storage so that a test can swap the token after init() has built everything;
    // the next authorisation then goes out with the new value.
    std::shared_ptr<MemorySecretBackend> m_secrets;
    std::shared_ptr<SecureStorageService> m_storage;
    std::shared_ptr<DioClient> m_dio;
    std::unique_ptr<MessagingWebSocketService> m_service;

    // Registering the route again replaces the earlier answer, which is how tests point the
    // service at another server or repair a broken config. The port is sent as text, and
    // auth_endpoint is an absolute URL on the loopback backend.
    void serveConfig(quint16 pusherPort) {
        m_backend->on("GET", kConfigPath,
                      QJsonObject{{"data", QJsonObject{{"key", kAppKey},
                                                       {"host", "127.0.0.1"},
                                                       {"port", QString::number(pusherPort)},
                                                       {"scheme", "ws"},
                                                       {"auth_endpoint", m_backend->baseUrl() + kAuthPath}}}});
    }

    // Returns the JSON bodies in order of arrival, so index 0 belongs to the first channel
    // authorised. A body that is not a JSON object comes back as an empty one.
    QList<QJsonObject> authRequests() const {
        QList<QJsonObject> out;
        for (const auto &r : m_backend->requestsTo("POST", kAuthPath))
            out << QJsonDocument::fromJson(r.body).object();
        return out;
    }

    // connect() reports its outcome through state() and not through a result, hence the check
    // after the wait. A failed QCOMPARE returns from this helper, not from the test that called
    // it.
    void connectService() {
        test::awaitSync(m_service->connect());
        QCOMPARE(toString(m_service->state()), QStringLiteral("connected"));
    }

private Q_SLOTS:
    // QtTest calls this before each test function and each data row, so request counts start at
    // zero for every row.
    void init() {
        m_backend = std::make_unique<FakeBackend>();
        m_pusher = std::make_unique<devpbx::PusherServer>(kAppKey, QStringLiteral("secret"));
        // Port 0 lets the system choose a free port, so the config can be served only after
        // listen() has succeeded.
        QVERIFY(m_pusher->listen(QHostAddress::LocalHost, 0));
        serveConfig(m_pusher->port());
        // The auth endpoint signs only for the stored bearer token.
        m_backend->on("POST", kAuthPath, [this](const RecordedRequest &request) {
            // The two refusals lead to different behaviour: 401 makes the REST client refresh the
            // token and try again, while 403 is final for that channel.
            if (request.authorization == "Bearer expired")
                return FakeBackend::Answer{401, R"({"message":"Unauthenticated."})"};
            if (request.authorization != "Bearer user-token")
                return FakeBackend::Answer{403, R"({"message":"Forbidden"})"};
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            // The signature covers the socket id as well as the channel name, so it is good for
            // one connection and a reconnect has to ask for another.
            const QString auth = m_pusher->authSignature(body.value("socket_id").toString(), body.value("channel_name").toString());
            return FakeBackend::Answer{200, QJsonDocument(QJsonObject{{"auth", auth}}).toJson(QJsonDocument::Compact)};
        });
        m_secrets = std::make_shared<MemorySecretBackend>();
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("user-token"));
        m_storage = std::make_shared<SecureStorageService>(m_secrets);
        m_dio = std::make_shared<DioClient>(DioClientOptions{m_backend->baseUrl()}, m_storage);
        m_service = std::make_unique<MessagingWebSocketService>(m_dio, MessagingWebSocketOptions{m_backend->baseUrl()});
    }

    // The service goes first: if the server closed while the service was still alive, the dropped
    // socket would start a reconnect.
    void cleanup() {
        m_service.reset();
        m_pusher.reset();
    }

    // The published column holds the exact entries in order. On a conversation channel an event
    // passes a handler chosen by its name and then a generic one that looks at the data, so a row
    // may expect two entries, one or none.
    void eventHandlers_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("event");
        QTest::addColumn<QJsonValue>("data");
        QTest::addColumn<QStringList>("published");

        const QJsonObject inbound{{"message", messageJson(1, "inbound")}};
        const QJsonObject outbound{{"message", messageJson(2, "outbound")}};
        const QString phone = kPhoneChannel;
        const QString conv = kConversationChannel;

        QTest::newRow("number: received") << phone << "message.received" << text(inbound) << QStringList{"received:1"};
        QTest::newRow("number: NewMessage") << phone << "App\\Events\\NewMessage" << text(inbound) << QStringList{"received:1"};
        QTest::newRow("number: sent") << phone << "message.sent" << text(outbound) << QStringList{"sent:2"};
        // The same two event names do publish on a conversation channel; the number channel has no
        // generic handler to pick them up.
        QTest::newRow("number: status not routed")
            << phone << "message.status.updated" << text({{"message_id", 5}, {"status", "read"}}) << QStringList();
        QTest::newRow("number: created not routed") << phone << "message.created" << text(outbound) << QStringList();

        // Both handlers recognise this event, so one message reaches the feed twice. Whoever
        // listens has to cope with the duplicate id.
        QTest::newRow("conversation: received twice (specific and generic)")
            << conv << "message.received" << text(inbound) << QStringList{"received:1", "received:1"};
        QTest::newRow("conversation: data as an object")
            << conv << "message.sent" << QJsonValue(outbound) << QStringList{"sent:2", "sent:2"};
        // The two handlers disagree here: the event name sends message 1 to the sent feed, then
        // the generic handler reads direction "inbound" and sends it to the received feed.
        QTest::newRow("conversation: created goes to sent, generic by direction")
            << conv << "message.created" << text(inbound) << QStringList{"sent:1", "received:1"};
        QTest::newRow("conversation: MessageStatusChanged published twice")
            << conv << "App\\Events\\MessageStatusChanged" << text({{"message_id", 5}, {"status", "delivered"}})
            << QStringList{"status:5:delivered", "status:5:delivered"};
        QTest::newRow("conversation: SmsStatusUpdated with error text")
            << conv << "App\\Events\\SmsStatusUpdated"
            << text({{"message_id", 6}, {"status", "failed"}, {"error_message", "carrier"}})
            << QStringList{"status:6:failed", "status:6:failed"};
        // The status is taken from the event name, as the data has none. For the same reason the
        // generic handler finds nothing to add and there is a single entry.
        QTest::newRow("conversation: delivered with only message_id")
            << conv << "message.delivered" << text({{"message_id", 9}}) << QStringList{"status:9:delivered"};
        QTest::newRow("conversation: MessageDelivered")
            << conv << "App\\Events\\MessageDelivered" << text({{"message_id", 9}}) << QStringList{"status:9:delivered"};
        // No specific handler knows this name. The generic one accepts it because the name
        // contains "updated", and turns the text "17" into the number 17.
        QTest::newRow("generic: 'updated' with id text")
            << conv << "thing.updated" << text({{"id", "17"}, {"status", "read"}}) << QStringList{"status:17:read"};
        // An id that cannot be converted becomes 0 and is still published, not dropped.
        QTest::newRow("generic: 'updated' with non-numeric id")
            << conv << "thing.updated" << text({{"id", "abc"}, {"status", "read"}}) << QStringList{"status:0:read"};
        // One entry where a numeric id would give two: the specific handler wants a number, while
        // the generic one converts "5" to 5.
        QTest::newRow("generic: text id in a status event the specific handler refuses")
            << conv << "message.status.updated" << text({{"message_id", "5"}, {"status", "read"}})
            << QStringList{"status:5:read"};
        QTest::newRow("generic: wrong error_message type refused by the specific handler")
            << conv << "message.status.updated" << text({{"message_id", 5}, {"status", "read"}, {"error_message", 3}})
            << QStringList{"status:5:read"};
        QTest::newRow("generic: message object by direction") << conv << "custom" << text(outbound) << QStringList{"sent:2"};
        // Here the data is the message itself, without a "message" wrapper around it. The lambda
        // adds a content field to the usual test message.
        QTest::newRow("generic: bare message")
            << conv << "custom" << text([] { auto m = messageJson(3, "inbound"); m.insert("content", "hi"); return m; }())
            << QStringList{"received:3"};
        QTest::newRow("generic: id and status") << conv << "custom" << text({{"id", 4}, {"status", "read"}})
                                                << QStringList{"status:4:read"};
        // Compare the row above, where a numeric id passes under the same event name. A text id is
        // accepted when the name marks a status event, as with "thing.updated", but not under
        // "custom".
        QTest::newRow("generic: text id without a status name is dropped")
            << conv << "custom" << text({{"id", "4"}, {"status", "read"}}) << QStringList();
        QTest::newRow("generic: nothing usable") << conv << "custom" << text({{"foo", 1}}) << QStringList();
        // The data is a valid inbound message that would be published under another name, so the
        // empty result comes from the prefix alone.
        QTest::newRow("pusher: ignored") << conv << "pusher:whatever" << text(inbound) << QStringList();
        // Id 4 with a status and a name containing "Updated" would satisfy the generic handler, so
        // this row proves that the prefix test ignores case.
        QTest::newRow("PUSHER: ignored in any case") << conv << "PUSHER:Status.Updated"
                                                     << text({{"id", 4}, {"status", "read"}}) << QStringList();
        QTest::newRow("pusher_internal: ignored") << conv << "pusher_internal:subscription_succeeded"
                                                  << QJsonValue("{}") << QStringList();
        QTest::newRow("invalid JSON dropped") << conv << "message.received" << QJsonValue("{not json") << QStringList();
        QTest::newRow("JSON that is not an object") << conv << "message.received" << QJsonValue("[1,2]") << QStringList();
        QTest::newRow("empty text") << conv << "message.received" << QJsonValue("") << QStringList();
        QTest::newRow("no data") << conv << "message.received" << QJsonValue() << QStringList();
        QTest::newRow("message null") << conv << "message.received" << text({{"message", QJsonValue::Null}}) << QStringList();
        QTest::newRow("unreadable message")
            << conv << "message.received" << text({{"message", QJsonObject{{"id", 1}, {"direction", "sideways"}}}})
            << QStringList();
        // The message is valid, but the channel is neither a number nor a conversation, so not
        // even the generic handler sees it.
        QTest::newRow("unknown channel") << "private-other.1" << "message.received" << text(inbound) << QStringList();
    }
    void eventHandlers() {
        QFETCH(QString, channel);
        QFETCH(QString, event);
        QFETCH(QJsonValue, data);
        FeedLog log(*m_service);
        // Events are fed in directly, without a connection, and the feeds publish before the call
        // returns; no waiting is needed.
        m_service->handleChannelEvent(channel, event, data);
        QTEST(log.items, "published");
        // A bad event leaves the next one unaffected.
        m_service->handleChannelEvent(kConversationChannel, QStringLiteral("message.delivered"), text({{"message_id", 1}}));
        // Only the last entry is compared because the log still holds those of the row under test.
        QCOMPARE(log.items.last(), QStringLiteral("status:1:delivered"));
    }

    void connectAuthoriseAndReceive() {
        connectService();
        QVERIFY(m_service->config().has_value());

        // The spy has to exist before the subscribe calls, or an early confirmation would be
        // missed.
        QSignalSpy subscribed(m_pusher.get(), &devpbx::PusherServer::subscribed);
        m_service->subscribeToPhoneNumber(3);
        m_service->subscribeToConversation(7);
        QTRY_COMPARE(subscribed.size(), 2);

        // Each channel was authorised with the stored token and a JSON body.
        const auto auth = m_backend->requestsTo("POST", kAuthPath);
        QCOMPARE(auth.size(), 2);
        for (const auto &request : auth) {
            QCOMPARE(request.authorization, "Bearer user-token");
            QVERIFY(request.contentType.startsWith("application/json"));
        }
        // Requests arrive in the order of the subscribe calls: the number first, then the
        // conversation.
        QCOMPARE(authRequests().at(0).value("channel_name").toString(), kPhoneChannel);
        QCOMPARE(authRequests().at(1).value("channel_name").toString(), kConversationChannel);

        FeedLog log(*m_service);
        m_pusher->publish(kPhoneChannel, QStringLiteral("message.received"), {{"message", messageJson(11, "inbound")}});
        // A null error_message counts as absent: both handlers publish the update, unlike the
        // table row where the number 3 makes the specific handler refuse it.
        m_pusher->publish(kConversationChannel, QStringLiteral("message.status.updated"),
                          {{"message_id", 11}, {"status", "delivered"}, {"error_message", QJsonValue::Null}});
        QTRY_COMPARE(log.items, (QStringList{"received:11", "status:11:delivered", "status:11:delivered"}));
    }

    void connectAndSubscribeOnlyOnce() {
        connectService();
        test::awaitSync(m_service->connect());
        // The second connect() returns without fetching the settings again while the connection is
        // up.
        QCOMPARE(m_backend->count("GET", kConfigPath), 1);

        QSignalSpy subscribed(m_pusher.get(), &devpbx::PusherServer::subscribed);
        m_service->subscribeToConversation(7);
        m_service->subscribeToConversation(7);
        QTRY_COMPARE(subscribed.size(), 1);
        QCOMPARE(m_service->subscribedChannels(), QStringList{kConversationChannel});
        // A repeated subscribe stops before the authorisation step, so the server is asked for one
        // signature.
        QCOMPARE(m_backend->count("POST", kAuthPath), 1);
    }

    // A channel asked for before the connection (a timeline opened at
    // sign-in) is subscribed once the connection is up, not dropped.
    void subscribingBeforeConnectingWaitsForTheConnection() {
        m_service->subscribeToConversation(7);
        // The wish is remembered but not listed: subscribedChannels() stays empty until there is a
        // connection.
        QVERIFY(m_service->subscribedChannels().isEmpty());
        QCOMPARE(toString(m_service->state()), QStringLiteral("disconnected"));
        QSignalSpy subscribed(m_pusher.get(), &devpbx::PusherServer::subscribed);
        connectService();
        QTRY_COMPARE(subscribed.size(), 1);
        QCOMPARE(m_service->subscribedChannels(), QStringList{kConversationChannel});
    }

    void configFailureThenRetry_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"message":"boom"})");
        // The key and host are present but outside the "data" object, so even a 200 answer counts
        // as a failure.
        QTest::newRow("no data") << 200 << QByteArray(R"({"key":"k","host":"h"})");
        QTest::newRow("no key") << 200 << QByteArray(R"({"data":{"host":"h"}})");
    }
    void configFailureThenRetry() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // Replaces the good config that init() registered.
        m_backend->onRaw("GET", kConfigPath, body, status);
        test::awaitSync(m_service->connect());
        QCOMPARE(toString(m_service->state()), QStringLiteral("error"));

        // A later connect fetches the settings again.
        serveConfig(m_pusher->port());
        connectService();
        // One fetch for the failed attempt and one for the good one: a failure leaves no settings
        // behind to be reused.
        QCOMPARE(m_backend->count("GET", kConfigPath), 2);
    }

    void refusedAuthorisationLeavesChannelSilent() {
        // Any token other than the two that the auth route knows gets a 403, so no refresh is
        // tried.
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("stale"));
        connectService();
        QSignalSpy refused(m_pusher.get(), &devpbx::PusherServer::subscriptionRefused);
        QSignalSpy subscribed(m_pusher.get(), &devpbx::PusherServer::subscribed);
        WarningLog warnings;
        m_service->subscribeToConversation(7);
        QTRY_COMPARE(m_backend->count("POST", kAuthPath), 1);
        // The refused authorisation is taken as a refusal, and no subscribe
        // without a signature ever reaches the server.
        QTRY_VERIFY(warnings.contains(QStringLiteral("refused")));
        QCOMPARE(refused.size(), 0);
        QCOMPARE(subscribed.size(), 0);
        // A refusal affects this channel alone: it stays in the list and the connection stays up,
        // but no events arrive for it.
        QCOMPARE(m_service->subscribedChannels(), QStringList{kConversationChannel});
        QCOMPARE(toString(m_service->state()), QStringLiteral("connected"));
    }

    // The channel is authorised through the REST client: an expired token
    // is refreshed and the authorisation sent again with the new one.
    void authorisationRefreshesAnExpiredToken() {
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("expired"));
        m_secrets->values.insert(SecureStorageService::refreshTokenKey, QStringLiteral("refresh-1"));
        // The refresh hands out the one token that the auth route signs for, so the second attempt
        // succeeds.
        m_backend->on("POST", ApiEndpoints::refresh, [](const RecordedRequest &) {
            return FakeBackend::Answer{200, R"({"token":"user-token"})"};
        });
        connectService();
        QSignalSpy subscribed(m_pusher.get(), &devpbx::PusherServer::subscribed);
        m_service->subscribeToConversation(7);
        QTRY_COMPARE(subscribed.size(), 1);
        const auto auth = m_backend->requestsTo("POST", kAuthPath);
        // The first request is answered with 401, the second follows the refresh; the caller
        // subscribed once and sees neither step.
        QCOMPARE(auth.size(), 2);
        QCOMPARE(auth.at(0).authorization, "Bearer expired");
        QCOMPARE(auth.at(1).authorization, "Bearer user-token");
        // The new token is also written back to storage, so later requests start with it.
        QCOMPARE(m_secrets->values.value(SecureStorageService::authTokenKey), QStringLiteral("user-token"));
    }

    // A live server that is not up at sign-in is tried again with a growing
    // back-off until it answers; disconnect() stops the retries.
    void firstConnectIsRetriedUntilTheServerIsUp() {
        MessagingWebSocketOptions options{m_backend->baseUrl()};
        // Short waits keep the test quick: retries begin 50 ms apart and grow to at most 400 ms.
        options.connectWait = std::chrono::milliseconds(2000);
        options.retryMin = std::chrono::milliseconds(50);
        options.retryMax = std::chrono::milliseconds(400);
        m_service = std::make_unique<MessagingWebSocketService>(m_dio, options);
        // The port has to be read before close(), because the served config names it and the
        // server must come back on the same one.
        const quint16 port = m_pusher->port();
        m_pusher->close();
        test::awaitSync(m_service->connect());
        QCOMPARE(toString(m_service->state()), QStringLiteral("error"));
        // Each attempt fetches the config again, so three fetches mean the first connect and at
        // least two retries.
        QTRY_VERIFY(m_backend->count("GET", kConfigPath) >= 3);  // retried, more than once
        QVERIFY(m_pusher->listen(QHostAddress::LocalHost, port));
        QTRY_COMPARE_WITH_TIMEOUT(toString(m_service->state()), QStringLiteral("connected"), 10000);

        m_service->disconnect();
        const int fetched = m_backend->count("GET", kConfigPath);
        m_pusher->close();
        // 600 ms is longer than the largest back-off of 400 ms, so a retry still pending after
        // disconnect() would have fired and raised the fetch count.
        QTest::qWait(600);
        QCOMPARE(toString(m_service->state()), QStringLiteral("disconnected"));
        QCOMPARE(m_backend->count("GET", kConfigPath), fetched);
    }

    void reconnectsAfterDroppedSocket() {
        connectService();
        QSignalSpy subscribed(m_pusher.get(), &devpbx::PusherServer::subscribed);
        m_service->subscribeToPhoneNumber(3);
        QTRY_COMPARE(subscribed.size(), 1);

        QStringList states;
        // Ends the connection below when the test returns. The service lives on until cleanup()
        // and could otherwise write to the local states list after it is gone.
        QObject context;
        connect(m_service.get(), &MessagingWebSocketService::stateChanged, &context,
                [&states](WebSocketState s) { states << toString(s); });
        m_pusher->dropAllConnections();
        // Re-authorised with the new socket id and subscribed again.
        QTRY_COMPARE_WITH_TIMEOUT(subscribed.size(), 2, 15000);
        QCOMPARE(toString(m_service->state()), QStringLiteral("connected"));
        // "reconnecting" is passed through on the way back to "connected", so it is collected from
        // the signal; reading state() at the end would miss it.
        QVERIFY2(states.contains("reconnecting"), qPrintable(states.join(',')));
        const auto auth = authRequests();
        QCOMPARE(auth.size(), 2);
        // The server gives the new connection its own socket id, which shows that the first
        // signature was not reused.
        QVERIFY(auth[0].value("socket_id") != auth[1].value("socket_id"));
        QCOMPARE(m_service->subscribedChannels(), QStringList{kPhoneChannel});

        FeedLog log(*m_service);
        m_pusher->publish(kPhoneChannel, QStringLiteral("message.sent"), {{"message", messageJson(12, "outbound")}});
        QTRY_COMPARE(log.items, QStringList{"sent:12"});
    }

    void disconnectEndsEverything() {
        connectService();
        QSignalSpy subscribed(m_pusher.get(), &devpbx::PusherServer::subscribed);
        m_service->subscribeToConversation(7);
        QTRY_COMPARE(subscribed.size(), 1);

        m_service->disconnect();
        QCOMPARE(toString(m_service->state()), QStringLiteral("disconnected"));
        QVERIFY(m_service->subscribedChannels().isEmpty());
        // The server notices the closed socket a little later than the client, so this count is
        // waited for while the state above is checked at once.
        QTRY_COMPARE(m_pusher->connectionCount(), 0);

        // Subscribing now needs a new connect first.
        m_service->subscribeToConversation(7);
        QVERIFY(m_service->subscribedChannels().isEmpty());
        connectService();
        m_service->subscribeToConversation(7);
        // The spy still holds the subscription from before the disconnect, so 2 means one more,
        // although conversation 7 was asked for twice since then.
        QTRY_COMPARE(subscribed.size(), 2);
    }

    void disconnectDuringConnectWins() {
        // connect() has already moved to "connecting" when it returns, with the config request
        // still open; disconnect() therefore lands in the middle of the attempt.
        auto connecting = m_service->connect();
        QCOMPARE(toString(m_service->state()), QStringLiteral("connecting"));
        m_service->disconnect();
        // The abandoned attempt must still finish, not hang, and its late config answer must not
        // change the state or open a socket.
        test::awaitSync(std::move(connecting));
        QCOMPARE(toString(m_service->state()), QStringLiteral("disconnected"));
        QCOMPARE(m_pusher->connectionCount(), 0);
    }

    void unconfirmedConnectionTimesOut() {
        // Accepts the socket and never says "pusher:connection_established".
        QWebSocketServer silent(QStringLiteral("silent"), QWebSocketServer::NonSecureMode);
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QList<QWebSocket *> sockets;
        // The sockets are children of the server, which deletes them; the list merely counts them.
        connect(&silent, &QWebSocketServer::newConnection, this, [&] { sockets << silent.nextPendingConnection(); });
        serveConfig(silent.serverPort());

        QElapsedTimer elapsed;
        elapsed.start();
        // Runs with the default wait from init(), not a shortened one, so this test takes about
        // ten seconds.
        test::awaitSync(m_service->connect());
        QCOMPARE(toString(m_service->state()), QStringLiteral("error"));
        // About ten seconds: coarse timers may fire up to 5 % early.
        QVERIFY2(elapsed.elapsed() >= 9400, qPrintable(QString::number(elapsed.elapsed())));
        // The socket was really opened, once, so the error comes from the missing confirmation and
        // not from a failed connect.
        QCOMPARE(sockets.size(), 1);
    }
};

// Sockets, timers and the QTRY waits need an event loop but no display, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestMessagingWebSocket)
#include "tst_messaging_websocket.moc"
