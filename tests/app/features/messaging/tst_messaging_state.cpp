// The conversations and timeline state holders against a loopback REST
// server and devpbx's Pusher-protocol server; live events are fed through
// the real-time channel's feeds.

#include "core/CoreProviders.h"
#include "core/network/ApiEndpoints.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging/domain/MessagingListModels.h"
#include "features/messaging/domain/TimelineNotifier.h"
#include "features/notifications/data/NotificationService.h"

#include "AwaitSync.h"
#include "FakeBackend.h"
#include "PusherServer.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

// Request paths as the backend double sees them. The same string registers an answer, counts
// requests and finds an entry in the log, so the tests take paths from here or from the helpers
// below.
const QString kNumbers = QStringLiteral("/api/v1/mobile/sms/phone-numbers");
const QString kConfig = QStringLiteral("/api/v1/mobile/broadcasting/config");
QString conversationsOf(qint64 number) { return QStringLiteral("/api/v1/mobile/sms/phone-numbers/%1/conversations").arg(number); }
QString messagesOf(qint64 conversation) { return QStringLiteral("/api/v1/mobile/sms/conversations/%1/messages").arg(conversation); }
QString readOf(qint64 conversation) { return QStringLiteral("/api/v1/mobile/sms/conversations/%1/read").arg(conversation); }

// One entry of the phone number list. For id 1 it gives +15550001, shown as "(555) 1". An unread
// count is left out, and a test that needs one adds it to the object.
QJsonObject number(qint64 id) {
    return {{"id", id}, {"number", QStringLiteral("+1555000%1").arg(id)}, {"formatted_number", QStringLiteral("(555) %1").arg(id)}};
}

// One conversation row as the server lists it. The activity time is a JSON value so that a test
// can pass null for a conversation without messages. The external number is +1999 followed by the
// id, which is why the notifications expected for conversation 10 carry +199910. There is no
// last_message here, so a row has no preview until a live event or withPreview supplies one.
QJsonObject conversation(qint64 id, const QString &name, const QJsonValue &lastMessageAt, qint64 unread = 0) {
    return {{"id", id}, {"name", name}, {"external_number", QStringLiteral("+1999%1").arg(id)},
            {"last_message_at", lastMessageAt}, {"unread_count", unread}};
}

// A live message as the real-time feeds hand it over. A sender is set only when senderId is given
// and is then called "User" and the id, such as "User 8". The default time lies in 2025, after the
// 2024 activity times that the tests serve, so such a message brings its conversation to the front
// of the list.
TimelineMessage message(qint64 id, std::optional<qint64> conversationId, MessageDirection direction,
                        std::optional<qint64> senderId = std::nullopt, const QString &createdAt = "2025-01-01T10:00:00Z") {
    TimelineMessage m;
    m.id = id;
    m.conversationId = conversationId;
    m.direction = direction;
    m.content = QStringLiteral("text %1").arg(id);
    if (senderId)
        m.sender = MessageSender{*senderId, QStringLiteral("User %1").arg(*senderId), std::nullopt};
    m.createdAt = QDateTime::fromString(createdAt, Qt::ISODate);
    return m;
}

// Message JSON passed through TimelineMessage and back, so answers and pushed events have the
// shape that toJson writes. The conversation is fixed at 7; a test that needs another one
// overwrites conversation_id in the result.
QJsonObject messageJson(qint64 id, const char *direction = "inbound") {
    return TimelineMessage::fromJson(
               {{"id", id}, {"conversation_id", 7}, {"direction", direction}, {"content", QStringLiteral("m%1").arg(id)},
                {"created_at", "2024-05-01T12:00:00Z"}})
        .toJson();
}

// Adds a preview to a conversation row. The row's own last_message_at stays as it was, so a caller
// that wants both times to agree has to pass the same value twice, as the row helper in
// mergeConversations_data does.
QJsonObject withPreview(QJsonObject conversation, qint64 messageId, const QString &at = "2024-05-01T12:00:00Z") {
    conversation["last_message"] = QJsonObject{{"id", messageId}, {"content", QStringLiteral("m%1").arg(messageId)},
                                               {"created_at", at}, {"direction", "inbound"}};
    return conversation;
}

// One page of messages in the order of the ids given. The cursor is a JSON value because tests
// pass a number, a numeric string, a string that is no number, or the default null for no further
// cursor.
QJsonObject page(QList<qint64> ids, const QJsonValue &hasMore = false, const QJsonValue &cursor = QJsonValue::Null) {
    QJsonArray data;
    for (qint64 id : ids)
        data.append(messageJson(id));
    return {{"data", data}, {"pagination", QJsonObject{{"has_more", hasMore}, {"next_cursor", cursor}}}};
}

// The list comparisons work on ids alone: a failure prints a short list, and order, duplicates and
// missing rows all show up in one check.
QList<qint64> idsOf(const QList<TimelineMessage> &messages) {
    QList<qint64> ids;
    for (const auto &m : messages)
        ids << m.id;
    return ids;
}
QList<qint64> idsOf(const QList<Conversation> &conversations) {
    QList<qint64> ids;
    for (const auto &c : conversations)
        ids << c.id;
    return ids;
}

// Stands in for the notification service and notes each request to show a message instead of
// showing it. Only this one method is replaced, so setting and clearing the active conversation
// still run the base class code.
class RecordingNotifications : public NotificationService {
public:
    QCoro::Task<> showIncomingMessageFromWebSocket(QString conversationId, QString senderName, QString externalNumber) override {
        // A QCoro task starts running when it is called, so the entry is already in the list when
        // the call returns, even if the caller does not await it.
        shown << QStringList{conversationId, senderName, externalNumber};
        // Makes the body a coroutine. Without it the function would have to return a task object
        // itself.
        co_return;
    }
    QList<QStringList> shown;
};

} // namespace

// Tests the conversations and timeline holders as the application wires them: providers in a
// Container, REST calls to the fake backend and live events from the Pusher server. Events reach a
// holder in two ways: published by the server, which needs an established subscription, or emitted
// directly on the service's feeds. A test registers its answers first, then loads the holders and
// compares their state. Registering a path again replaces its answer for later requests, which is
// how a test changes the server's data halfway.
class TestMessagingState : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<devpbx::PusherServer> m_pusher;
    std::unique_ptr<Container> m_container;
    std::shared_ptr<RecordingNotifications> m_notifications;
    // Lives as long as the test object, so files from writeFile stay on disk across the tests and
    // are removed together at the end.
    QTemporaryDir m_files;

    // These three read from the container at each call and do not cache, so after a provider is
    // invalidated they return the new holder, while a pointer taken earlier still refers to the
    // old one.
    std::shared_ptr<MessagingWebSocketService> webSocket() { return m_container->read(messagingWebSocketProvider); }
    std::shared_ptr<ConversationsNotifier> conversations() { return m_container->read(conversationsProvider); }
    std::shared_ptr<TimelineNotifier> timeline(qint64 id) { return m_container->read(timelineProvider(id)); }

    // Conversations of number 1: 10 (oldest), 11, 12 (newest).
    void serveTenant() {
        // Two numbers, so a loaded list subscribes to two channels. The first becomes the selected
        // one. No conversations are registered for number 2; tests that select it add their own
        // answer.
        m_backend->on("GET", kNumbers, QJsonObject{{"data", QJsonArray{number(1), number(2)}}});
        // Listed oldest first, the reverse of the order the holder has to show, so the comparison
        // with 12, 11, 10 proves that it sorts. Only 11 starts with unread messages.
        m_backend->on("GET", conversationsOf(1),
                      QJsonObject{{"data", QJsonArray{conversation(10, "Ann", "2024-01-01T00:00:00Z"),
                                                      conversation(11, "Bob", "2024-02-01T00:00:00Z", 2),
                                                      conversation(12, "Cy", "2024-03-01T00:00:00Z")}}});
        // The timeline tests use conversation 7, which is not in the list above. A test that wants
        // the list and the timeline to take the same message registers a list with 7 in it.
        m_backend->on("GET", messagesOf(7), page({1, 2, 3}, true, 1));
        m_backend->onRaw("POST", readOf(7), "");
    }

    // Loads the list and waits until live events can reach it. The awaited load ends before the
    // channel is up, so a test that emitted an event straight after loadPhoneNumbers could find
    // nobody listening.
    void loadConversations(ConversationsNotifier &holder) {
        test::awaitSync(holder.loadPhoneNumbers());
        QCOMPARE(idsOf(holder.state().conversations), (QList<qint64>{12, 11, 10}));
        // The listeners are attached once the channel's connect has ended.
        QTRY_VERIFY(webSocket()->state() == WebSocketState::connected);
        // One channel for each phone number, not only for the selected one.
        QTRY_COMPARE(webSocket()->subscribedChannels().size(), 2);
    }

    // Creates a real file for an upload, with its own name as content, and returns its path.
    // Writing the same name again replaces the content.
    QString writeFile(const QString &name) {
        QFile file(m_files.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(name.toUtf8());
        return file.fileName();
    }

private Q_SLOTS:
    // Runs before each test and before each data row, so no answers, request counts, notifications
    // or holders carry over from one to the next.
    void init() {
        m_backend = std::make_unique<FakeBackend>();
        m_pusher = std::make_unique<devpbx::PusherServer>(QStringLiteral("key"), QStringLiteral("secret"));
        // Port 0 lets the system pick a free port. Listening has to come before the settings
        // answer below, which copies the port the server was given.
        QVERIFY(m_pusher->listen(QHostAddress::LocalHost, 0));
        m_backend->on("GET", kConfig,
                      QJsonObject{{"data", QJsonObject{{"key", "key"}, {"host", "127.0.0.1"}, {"port", m_pusher->port()}}}});
        // Signs private channel subscriptions in place of the real backend. The signature comes
        // from the Pusher server itself, so it matches the key and secret that server checks
        // against, and it covers the socket id and channel name the client sent.
        m_backend->on("POST", ApiEndpoints::broadcastingAuth, [this](const RecordedRequest &request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            const QString auth = m_pusher->authSignature(body.value("socket_id").toString(), body.value("channel_name").toString());
            return FakeBackend::Answer{200, QJsonDocument(QJsonObject{{"auth", auth}}).toJson()};
        });

        m_container = std::make_unique<Container>();
        auto secrets = std::make_shared<MemorySecretBackend>();
        secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("token"));
        auto storage = std::make_shared<SecureStorageService>(secrets);
        // The overrides go in before anything is read from the new container, so services built
        // later from these providers get the test versions. The environment and the HTTP client
        // both point at the fake backend.
        m_container->overrideValue(secureStorageServiceProvider, storage);
        m_container->overrideValue(envConfigProvider,
                                   std::make_shared<EnvConfig>(QMap<QString, QString>{{EnvConfig::apiBaseUrlKey, m_backend->baseUrl()}}));
        m_container->overrideValue(dioClientProvider, makeQObject<DioClient>(DioClientOptions{m_backend->baseUrl()}, storage));
        // Kept under its own type so that tests can read what was shown, and registered under the
        // base type, which is the value type of the provider.
        m_notifications = std::make_shared<RecordingNotifications>();
        m_container->overrideValue(notificationServiceProvider, std::shared_ptr<NotificationService>(m_notifications));
    }

    // Runs after the test's local holders are gone. The container goes first so that the services
    // in it end before the two servers they talk to.
    void cleanup() {
        m_container.reset();
        m_pusher.reset();
        m_backend.reset();
    }

    void loadSelectsFirstNumberBeforeConnecting() {
        serveTenant();
        auto holder = conversations();
        QSignalSpy changes(holder.get(), &StateNotifierBase::stateChanged);
        loadConversations(*holder);
        QCOMPARE(holder->state().selectedPhoneNumberId, std::optional<qint64>(1));
        QCOMPARE(holder->state().selectedPhoneNumber()->formattedNumber, QStringLiteral("(555) 1"));
        QVERIFY(!holder->state().isLoading);
        QVERIFY(!holder->state().isLoadingConversations);
        QVERIFY(!holder->state().error);
        // Conversations of the first number came before the channel settings.
        const QStringList log = m_backend->log();
        QVERIFY(log.indexOf("GET " + conversationsOf(1)) < log.indexOf("GET " + kConfig));
        QCOMPARE(webSocket()->subscribedChannels().size(), 2);
        // Number 2 is subscribed although number 1 is selected. Its messages have to arrive too,
        // because they raise its badge, as messageForAnotherNumber checks.
        QVERIFY(webSocket()->subscribedChannels().contains("private-phone-number.2"));
    }

    // Without numbers there is nothing to select and no conversation request, but the channel
    // still connects, with no subscriptions.
    void emptyNumberListStillConnects() {
        m_backend->on("GET", kNumbers, QJsonObject{{"data", QJsonArray{}}});
        auto holder = conversations();
        test::awaitSync(holder->loadPhoneNumbers());
        QVERIFY(!holder->state().selectedPhoneNumberId);
        QTRY_COMPARE(toString(webSocket()->state()), QStringLiteral("connected"));
        QVERIFY(webSocket()->subscribedChannels().isEmpty());
    }

    // When the number list itself fails, the load stops there: the server's message ends up in the
    // error, the loading flag is cleared, and the channel settings are not requested, so no
    // connection is tried.
    void failedNumbersKeepState() {
        m_backend->on("GET", kNumbers, QJsonObject{{"message", "Maintenance"}}, 503);
        auto holder = conversations();
        test::awaitSync(holder->loadPhoneNumbers());
        QCOMPARE(holder->state().error, std::optional<QString>("AppException(SERVER_ERROR): Maintenance"));
        QVERIFY(holder->state().phoneNumbers.isEmpty());
        QVERIFY(!holder->state().isLoading);
        QCOMPARE(m_backend->count("GET", kConfig), 0);
    }

    // Selecting a number takes effect even if its conversations cannot be fetched. The selection
    // moves to 2, the rows of number 1 stay on display, and the 404 with the message "Number" is
    // shown as "Number not found".
    void failedConversationsKeepPrevious() {
        serveTenant();
        auto holder = conversations();
        loadConversations(*holder);
        m_backend->on("GET", conversationsOf(2), QJsonObject{{"message", "Number"}}, 404);
        test::awaitSync(holder->selectPhoneNumber(2));
        QCOMPARE(holder->state().selectedPhoneNumberId, std::optional<qint64>(2));
        QCOMPARE(idsOf(holder->state().conversations), (QList<qint64>{12, 11, 10}));
        QCOMPARE(holder->state().error, std::optional<QString>("AppException(NOT_FOUND): Number not found"));
        // The next successful publication clears the error.
        holder->markConversationAsRead(11);
        QVERIFY(!holder->state().error);
        // Index 1 is conversation 11 in the order 12, 11, 10, and its count drops from 2 to 0.
        // Nothing is awaited between the call and these checks, so the holder updates its state
        // before any answer from the server.
        QCOMPARE(holder->state().conversations[1].unreadCount, 0);
    }

    // Newest activity first, and a conversation without a time after those that have one. The
    // input 1 (no time), 2 (January), 3 (March) comes back as 3, 2, 1.
    void ordering() {
        Conversation none, january, march;
        none.id = 1;
        january.id = 2;
        january.lastMessageAt = QDateTime::fromString("2024-01-02T00:00:00Z", Qt::ISODate);
        march.id = 3;
        march.lastMessageAt = QDateTime::fromString("2024-03-05T00:00:00Z", Qt::ISODate);
        QCOMPARE(idsOf(sortedByActivity({none, january, march})), (QList<qint64>{3, 2, 1}));
    }

    // Each row is one live message and its effect on the loaded list. An invalid signedInUser
    // means nobody is signed in, an empty previewDirection means conversation 10 got no preview,
    // and reloads counts the extra requests for the conversation list that the message causes.
    void newMessages_data() {
        QTest::addColumn<TimelineMessage>("incoming");
        QTest::addColumn<int>("deliveries");
        QTest::addColumn<QVariant>("signedInUser");
        QTest::addColumn<QList<qint64>>("order");
        QTest::addColumn<qint64>("unreadOf10");
        QTest::addColumn<QString>("previewDirection");
        QTest::addColumn<QList<QStringList>>("notifications");
        QTest::addColumn<int>("reloads");

        // A message from 2025 is newer than the activity of 12 in March 2024, so 10 moves to the
        // front and the other two keep their order.
        const QList<qint64> tenFirst{10, 12, 11};
        QTest::newRow("inbound") << message(50, 10, MessageDirection::inbound) << 1 << QVariant() << tenFirst << qint64(1)
                                 << "inbound" << QList<QStringList>{{"10", "Ann", "+199910"}} << 0;
        // The same message can arrive more than once, for instance on the number's channel and on
        // the conversation's. Id 50 delivered three times still gives a count of 1 and one
        // notification.
        QTest::newRow("inbound three times counts once")
            << message(50, 10, MessageDirection::inbound) << 3 << QVariant() << tenFirst << qint64(1) << "inbound"
            << QList<QStringList>{{"10", "Ann", "+199910"}} << 0;
        QTest::newRow("outbound") << message(51, 10, MessageDirection::outbound) << 1 << QVariant() << tenFirst << qint64(0)
                                  << "outbound" << QList<QStringList>{} << 0;
        // The sender, user 8, is not the signed-in user 5, so the outbound message is turned into
        // an inbound one: it counts as unread, the preview says inbound, and the notification
        // names "User 8" instead of the conversation's "Ann".
        QTest::newRow("outbound by a colleague is inbound")
            << message(52, 10, MessageDirection::outbound, 8) << 1 << QVariant(qint64(5)) << tenFirst << qint64(1)
            << "inbound" << QList<QStringList>{{"10", "User 8", "+199910"}} << 0;
        QTest::newRow("outbound by the user stays outbound")
            << message(53, 10, MessageDirection::outbound, 5) << 1 << QVariant(qint64(5)) << tenFirst << qint64(0)
            << "outbound" << QList<QStringList>{} << 0;
        // With nobody signed in there is no id to compare the sender with, so the message stays
        // outbound and neither counts nor notifies.
        QTest::newRow("colleague while signed out keeps direction")
            << message(54, 10, MessageDirection::outbound, 8) << 1 << QVariant() << tenFirst << qint64(0) << "outbound"
            << QList<QStringList>{} << 0;
        // Conversation 99 is not in the list, so there is no row to update and the list is fetched
        // again. The notification is raised all the same, with "Unknown" and an empty number,
        // because no row supplies a name.
        QTest::newRow("unknown conversation reloads")
            << message(55, 99, MessageDirection::inbound) << 1 << QVariant() << QList<qint64>{12, 11, 10} << qint64(0) << ""
            << QList<QStringList>{{"99", "Unknown", ""}} << 1;
        // Without a conversation id the message cannot be matched to a row or to a notification,
        // so only the reload remains.
        QTest::newRow("no conversation id reloads")
            << message(56, std::nullopt, MessageDirection::inbound) << 1 << QVariant() << QList<qint64>{12, 11, 10}
            << qint64(0) << "" << QList<QStringList>{} << 1;
    }
    // Builds the holder by hand with the container's repository and channel, so that the signed-in
    // user can be set for each row. The provider's own holder is not read here, so there is no
    // second list that would fetch or notify as well.
    void newMessages() {
        QFETCH(TimelineMessage, incoming);
        QFETCH(int, deliveries);
        QFETCH(QVariant, signedInUser);
        QFETCH(int, reloads);
        serveTenant();
        MessagingServices services;
        services.repository = m_container->read(messagingRepositoryProvider);
        services.webSocket = webSocket();
        services.container = m_container.get();
        services.signedInUserId = [signedInUser] {
            return signedInUser.isValid() ? std::optional<qint64>(signedInUser.toLongLong()) : std::nullopt;
        };
        ConversationsNotifier holder(services);
        loadConversations(holder);
        // Taken after the first load, so that only requests caused by the message are compared
        // below.
        const int fetches = m_backend->count("GET", conversationsOf(1));

        for (int i = 0; i < deliveries; ++i)
            Q_EMIT webSocket()->onMessageReceived(incoming);
        QTRY_COMPARE(m_backend->count("GET", conversationsOf(1)), fetches + reloads);
        // The request is counted when it reaches the server, which is before the holder has its
        // answer. Waiting for the flag makes sure that a reloaded list is in place before it is
        // compared.
        QTRY_VERIFY(!holder.state().isLoadingConversations);

        QTEST(idsOf(holder.state().conversations), "order");
        // Looked up by id because the row is first after a message for it and last when the list
        // was only reloaded.
        const Conversation ten = holder.state().conversations[idsOf(holder.state().conversations).indexOf(10)];
        QTEST(ten.unreadCount, "unreadOf10");
        QTEST(ten.lastMessage ? ten.lastMessage->direction : QString(), "previewDirection");
        // A preview has to be the delivered message itself: its id, its text and its time as the
        // conversation's last activity.
        if (ten.lastMessage) {
            QCOMPARE(ten.lastMessage->id, incoming.id);
            QCOMPARE(ten.lastMessageText(), incoming.content);
            QCOMPARE(ten.lastMessageAt, std::optional<QDateTime>(incoming.createdAt));
        }
        QTEST(m_notifications->shown, "notifications");
    }

    // A message arriving in the conversation open on screen is read there:
    // its count stays, the server is told, and no notification is raised
    // for it by the list (the service decides on the active conversation).
    void messageInTheOpenConversationStaysRead() {
        serveTenant();
        auto holder = conversations();
        loadConversations(*holder);
        m_notifications->setActiveConversationId(QStringLiteral("10"));
        Q_EMIT webSocket()->onMessageReceived(message(60, 10, MessageDirection::inbound));
        QTRY_COMPARE(m_backend->count("POST", readOf(10)), 1);
        const QList<qint64> ids = idsOf(holder->state().conversations);
        QCOMPARE(holder->state().conversations[ids.indexOf(10)].lastMessage->id, 60);
        QCOMPARE(holder->state().conversations[ids.indexOf(10)].unreadCount, 0);
        // Another conversation still counts.
        auto unreadOf11 = [&holder] {
            // Looks the row up by id at each call, because an arriving message changes the order
            // of the list.
            return holder->state().conversations[idsOf(holder->state().conversations).indexOf(11)].unreadCount;
        };
        // This is the 2 from serveTenant, so the count has to reach 3. It shows that the active
        // conversation shields only itself from counting.
        const auto before = unreadOf11();
        Q_EMIT webSocket()->onMessageReceived(message(61, 11, MessageDirection::inbound));
        QTRY_COMPARE(unreadOf11(), before + 1);
        QCOMPARE(m_backend->count("POST", readOf(11)), 0);
        m_notifications->clearActiveConversationId(QStringLiteral("10"));
    }

    void createConversation_data() {
        QTest::addColumn<qint64>("numberId");
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("answered");  // the conversation the server answers with
        QTest::addColumn<bool>("created");
        QTest::addColumn<QList<qint64>>("order");
        // The new conversation has no activity time, which sorting would put last. It is expected
        // in front, so creating one inserts it at the top.
        QTest::newRow("for the selected number") << qint64(1) << 201 << qint64(40) << true << QList<qint64>{40, 12, 11, 10};
        // The conversation belongs to number 2 while number 1 is selected. The caller still gets
        // it as the result, but the list on display must not take it in.
        QTest::newRow("for another number") << qint64(2) << 201 << qint64(40) << true << QList<qint64>{12, 11, 10};
        // A refusal gives no result, leaves the rows alone and sets the error.
        QTest::newRow("refused") << qint64(1) << 422 << qint64(40) << false << QList<qint64>{12, 11, 10};
        // A number that already has a conversation: the server answers with
        // it, and the list keeps one row of it.
        QTest::newRow("existing conversation") << qint64(1) << 200 << qint64(11) << true << QList<qint64>{12, 11, 10};
    }
    void createConversation() {
        QFETCH(qint64, numberId);
        QFETCH(int, status);
        QFETCH(qint64, answered);
        QFETCH(bool, created);
        serveTenant();
        // A success answers with the bare conversation object, without a data wrapper, and a
        // failure with a message. Both go through the same path, so only the status column decides
        // which one the holder sees.
        m_backend->on("POST", QStringLiteral("/api/v1/mobile/sms/conversations"),
                      status < 300 ? QJsonValue(conversation(answered, "New", QJsonValue::Null))
                                   : QJsonValue(QJsonObject{{"message", "Invalid number"}}),
                      status);
        auto holder = conversations();
        loadConversations(*holder);
        const auto result = test::awaitSync(holder->createConversation(QStringLiteral("+1444"), numberId));
        QCOMPARE(result.has_value(), created);
        QTEST(idsOf(holder->state().conversations), "order");
        QCOMPARE(holder->state().error.has_value(), !created);
    }

    // Follows one conversation through the list and the timeline together: first load, live
    // messages on both channels, messages that do not belong to it, and status updates.
    void timelineLoadAndLiveEvents() {
        serveTenant();
        // Replaces the list from serveTenant with one that contains conversation 7, so that the
        // list holder has a row to update when the timeline's message arrives.
        m_backend->on("GET", conversationsOf(1),
                      QJsonObject{{"data", QJsonArray{conversation(7, "Dee", "2024-01-01T00:00:00Z")}}});
        auto holder = conversations();
        test::awaitSync(holder->loadPhoneNumbers());
        // A timeline subscribes only over an established connection.
        QTRY_COMPARE(m_pusher->subscriberCount("private-phone-number.1"), 1);

        auto thread = timeline(7);
        test::awaitSync(thread->load());
        QCOMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3}));
        QVERIFY(thread->state().hasMore);
        // The server sends the cursor as the number 1 and the state keeps it as text.
        QCOMPARE(thread->state().nextCursor, std::optional<QString>("1"));
        QCOMPARE(m_backend->count("POST", readOf(7)), 1);
        QVERIFY(webSocket()->subscribedChannels().contains("private-conversation.7"));

        // Pushed on the number's channel and the conversation's: shown once.
        QTRY_COMPARE(m_pusher->subscriberCount("private-phone-number.1"), 1);
        // Waits until the server has both subscriptions. An event published earlier would reach
        // nobody and the test would wait for it in vain.
        QTRY_COMPARE(m_pusher->subscriberCount("private-conversation.7"), 1);
        m_pusher->publish("private-phone-number.1", "message.received", {{"message", messageJson(4)}});
        m_pusher->publish("private-conversation.7", "message.received", {{"message", messageJson(4)}});
        // The first read mark came from load, the second from the live message. Both copies of
        // message 4 together cause just one more.
        QTRY_COMPARE(m_backend->count("POST", readOf(7)), 2);
        QTRY_COMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3, 4}));
        // The list counts the message although the timeline is loaded, because no active
        // conversation was set on the notification service. With 7 set as active the count would
        // stay at 0, as in messageInTheOpenConversationStaysRead.
        QCOMPARE(holder->state().conversations[0].unreadCount, 1);
        QCOMPARE(holder->state().conversations[0].lastMessage->id, 4);

        // Another conversation's message changes nothing here.
        TimelineMessage other = message(5, 8, MessageDirection::inbound);
        Q_EMIT webSocket()->onMessageReceived(other);
        QCOMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3, 4}));
        // A message without a conversation id is taken.
        Q_EMIT webSocket()->onMessageSent(message(6, std::nullopt, MessageDirection::outbound));
        QCOMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3, 4, 6}));

        // Status updates: a loaded id changes, an unknown id changes nothing.
        QSignalSpy changes(thread.get(), &StateNotifierBase::stateChanged);
        // Id 77 is not loaded, so the holder must not publish at all: an unchanged state would
        // still make the views refresh.
        Q_EMIT webSocket()->onMessageStatusUpdated({77, "read"});
        QCOMPARE(changes.size(), 0);
        // Message 2 is at index 1, and its update is published exactly once.
        Q_EMIT webSocket()->onMessageStatusUpdated({2, "read"});
        QVERIFY(thread->state().messages[1].isRead());
        QCOMPARE(changes.size(), 1);
    }

    // A refused read mark is shown, and the timeline stays live.
    void failedMarkAsReadKeepsLiveEvents() {
        // The page is kept when only the read mark fails: messages 1 to 3 stay, the error is set
        // and the loading flag is cleared. The live message is emitted on the feed directly, so no
        // connection is needed to show that the holder still listens.
        serveTenant();
        m_backend->on("POST", readOf(7), QJsonObject{{"message", "nope"}}, 500);
        auto thread = timeline(7);
        test::awaitSync(thread->load());
        QCOMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3}));
        QCOMPARE(thread->state().error, std::optional<QString>("AppException(SERVER_ERROR): nope"));
        QVERIFY(!thread->state().isLoading);
        Q_EMIT webSocket()->onMessageReceived(message(9, 7, MessageDirection::inbound));
        QCOMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3, 9}));
    }

    // A message that arrives while the first page or the read mark is on
    // its way is shown, once, whether or not the page has it too.
    void messageDuringTheFirstLoad_data() {
        QTest::addColumn<QString>("during");
        QTest::addColumn<bool>("inPage");
        QTest::newRow("page, not in it") << "page" << false;
        QTest::newRow("page, in it too") << "page" << true;
        QTest::newRow("read mark") << "read" << false;
    }
    void messageDuringTheFirstLoad() {
        QFETCH(QString, during);
        QFETCH(bool, inPage);
        // Called from inside the backend's answer functions, so the live message arrives after the
        // request was sent and before its answer. Message 9 belongs to conversation 7, the one
        // being loaded.
        auto arrive = [this] { Q_EMIT webSocket()->onMessageReceived(TimelineMessage::fromJson(messageJson(9))); };
        m_backend->on("GET", messagesOf(7), [=](const RecordedRequest &) {
            if (during == "page")
                arrive();
            // With inPage the answer also contains 9, which the holder already got live, and it
            // must appear once. Without it the page must not wipe out the message that came in
            // before it.
            return FakeBackend::Answer{200, QJsonDocument(page(inPage ? QList<qint64>{1, 2, 3, 9} : QList<qint64>{1, 2, 3})).toJson()};
        });
        m_backend->on("POST", readOf(7), [=](const RecordedRequest &) {
            if (during == "read")
                arrive();
            return FakeBackend::Answer{200, {}};
        });
        auto thread = timeline(7);
        test::awaitSync(thread->load());
        // All rows end in the same list, whichever way message 9 came in and however often.
        QCOMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3, 9}));
        QVERIFY(!thread->state().isLoading);
    }

    // After the channel was down, what was sent meanwhile is fetched once
    // and merged: the open timeline gets the new messages and the status
    // changes, the list the previews and counts; the conversation on
    // screen stays read. The first connect fetches nothing more.
    void reconnectFetchesWhatWasMissed_data() {
        QTest::addColumn<QString>("outage");
        QTest::newRow("sockets dropped") << "drop";
        QTest::newRow("server restarted") << "restart";
        QTest::newRow("server down at sign-in") << "down at sign-in";
    }
    void reconnectFetchesWhatWasMissed() {
        QFETCH(QString, outage);
        // Remembered so that the server can come back on the same port. The client got the port
        // from the settings answer, and a newly chosen one would be unknown to it.
        const quint16 port = m_pusher->port();
        m_backend->on("GET", kNumbers, QJsonObject{{"data", QJsonArray{number(1), number(2)}}});
        m_backend->on("GET", conversationsOf(1),
                      QJsonObject{{"data", QJsonArray{withPreview(conversation(7, "Dee", "2024-05-01T12:00:00Z"), 3),
                                                      conversation(10, "Ann", "2024-01-01T00:00:00Z")}}});
        m_backend->on("GET", messagesOf(7), page({1, 2, 3}, true, 1));
        m_backend->onRaw("POST", readOf(7), "");
        // Closed before anything is loaded, so the first connection attempt already fails and the
        // REST data is on display without a channel.
        if (outage == "down at sign-in")
            m_pusher->close();

        auto holder = conversations();
        test::awaitSync(holder->loadPhoneNumbers());
        // Marks 7 as the conversation on screen, which is why its count is expected to be 0 at the
        // end although the server reports 2.
        m_notifications->setActiveConversationId(QStringLiteral("7"));
        auto thread = timeline(7);
        test::awaitSync(thread->load());
        QCOMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3}));
        if (outage != "down at sign-in") {
            QTRY_COMPARE(m_pusher->subscriberCount("private-conversation.7"), 1);
            // One request each after the first connect: a connection that was not preceded by an
            // outage must not fetch the data a second time.
            QCOMPARE(m_backend->count("GET", conversationsOf(1)), 1);
            QCOMPARE(m_backend->count("GET", messagesOf(7)), 1);
            if (outage == "drop")
                m_pusher->dropAllConnections();
            else
                m_pusher->close();
            // The client has to notice the loss first. From here to the next waiting check nothing
            // runs the event loop, so the new answers and the counts are in place before a
            // reconnect can be handled.
            QTRY_VERIFY(webSocket()->state() != WebSocketState::connected);
        }
        const int numberFetches = m_backend->count("GET", kNumbers);
        const int reads = m_backend->count("POST", readOf(7));

        // Meanwhile: two messages in the open conversation, 2 read by the
        // other side, and a message in conversation 10.
        QJsonArray missed{messageJson(1), messageJson(2), messageJson(3), messageJson(4), messageJson(5)};
        QJsonObject two = missed[1].toObject();
        two["status"] = "read";
        // toObject returned a copy, so the changed message has to be written back into the array.
        missed[1] = two;
        m_backend->on("GET", messagesOf(7),
                      QJsonObject{{"data", missed}, {"pagination", QJsonObject{{"has_more", true}, {"next_cursor", 1}}}});
        // Conversation 10 now has activity in June, after the May time of 7, so the order turns
        // round to 10, 7.
        m_backend->on("GET", conversationsOf(1),
                      QJsonObject{{"data", QJsonArray{withPreview(conversation(7, "Dee", "2024-05-01T12:00:00Z", 2), 5),
                                                      withPreview(conversation(10, "Ann", "2024-06-01T00:00:00Z", 4), 20)}}});
        QJsonObject second = number(2);
        second["unread_messages_count"] = 3;
        m_backend->on("GET", kNumbers, QJsonObject{{"data", QJsonArray{number(1), second}}});
        // After a drop the server is still listening and the client can return by itself. In the
        // other two cases it was closed and has to be opened again.
        if (outage != "drop")
            QVERIFY(m_pusher->listen(QHostAddress::LocalHost, port));

        // Allows up to 15 seconds instead of the default, because the client first has to
        // reconnect before it fetches anything.
        QTRY_COMPARE_WITH_TIMEOUT(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3, 4, 5}), 15000);
        QVERIFY(thread->state().messages[1].isRead());
        QTRY_COMPARE(idsOf(holder->state().conversations), (QList<qint64>{10, 7}));
        const Conversation ten = holder->state().conversations[0];
        QCOMPARE(ten.unreadCount, 4);
        QCOMPARE(ten.lastMessage->id, 20);
        const Conversation seven = holder->state().conversations[1];
        QCOMPARE(seven.lastMessage->id, 5);
        QCOMPARE(seven.unreadCount, 0);
        // The missed messages of the conversation on screen are reported as read, so the server
        // has to get at least one more read mark than before.
        QTRY_VERIFY(m_backend->count("POST", readOf(7)) > reads);
        QCOMPARE(holder->state().phoneNumbers[1].unreadMessagesCount, 3);
        // Exactly one catch-up: the numbers, the conversations and the messages are each fetched
        // once more. The totals of 2 also hold for the row where the server was down from the
        // start, since the first load did not depend on the channel.
        QCOMPARE(m_backend->count("GET", kNumbers), numberFetches + 1);
        QCOMPARE(m_backend->count("GET", conversationsOf(1)), 2);
        QCOMPARE(m_backend->count("GET", messagesOf(7)), 2);

        // The channels are back: a live message is shown once.
        QTRY_COMPARE(m_pusher->subscriberCount("private-conversation.7"), 1);
        m_pusher->publish("private-conversation.7", "message.received", {{"message", messageJson(6)}});
        QTRY_COMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3, 4, 5, 6}));
        m_notifications->clearActiveConversationId(QStringLiteral("7"));
    }

    // A message for a number that is not selected raises that number's
    // badge once and leaves the selected number's list as it is.
    void messageForAnotherNumber() {
        serveTenant();
        auto holder = conversations();
        loadConversations(*holder);
        const int fetches = m_backend->count("GET", conversationsOf(1));
        QJsonObject elsewhere = messageJson(70);
        elsewhere["conversation_id"] = 99;
        // Message 70 is delivered twice and may raise the badge of number 2 only once.
        for (int i = 0; i < 2; ++i)
            m_pusher->publish("private-phone-number.2", "message.received", {{"message", elsewhere}});
        // An outbound message is neither unread nor worth a notification, so 71 must leave the
        // badge at 1.
        QJsonObject outbound = messageJson(71, "outbound");
        outbound["conversation_id"] = 99;
        m_pusher->publish("private-phone-number.2", "message.sent", {{"message", outbound}});
        // Sent after them on the same socket: once it shows, they were handled.
        QJsonObject here = messageJson(72);
        here["conversation_id"] = 10;
        m_pusher->publish("private-phone-number.1", "message.received", {{"message", here}});
        // Message 72 is dated May 2024, later than the March activity of 12, so conversation 10
        // comes first.
        QTRY_COMPARE(idsOf(holder->state().conversations), (QList<qint64>{10, 12, 11}));
        QCOMPARE(holder->state().phoneNumbers[1].unreadMessagesCount, 1);
        QVERIFY(holder->state().phoneNumbers[1].hasActivity);
        QCOMPARE(holder->state().phoneNumbers[0].unreadMessagesCount, 0);
        // Conversation 99 is unknown to the list, as in the reload row of newMessages, but it came
        // in on the channel of number 2. Fetching the list of number 1 again could not show it, so
        // no request is expected.
        QCOMPARE(m_backend->count("GET", conversationsOf(1)), fetches);
        QCOMPARE(m_notifications->shown,
                 (QList<QStringList>{{"99", "Unknown", ""}, {"10", "Ann", "+199910"}}));
    }

    // Merging a reloaded list into the held one.
    void mergeConversations_data() {
        QTest::addColumn<QList<Conversation>>("held");
        QTest::addColumn<QList<Conversation>>("fetched");
        QTest::addColumn<QList<qint64>>("order");
        QTest::addColumn<qint64>("previewOfFirst");
        QTest::addColumn<qint64>("unreadOfFirst");
        // Uses one time for the row's activity and for its preview, so that a newer preview also
        // means newer activity.
        auto row = [](qint64 id, qint64 preview, qint64 unread, const QString &at) {
            return Conversation::fromJson(withPreview(conversation(id, "C", at, unread), preview, at));
        };
        QTest::newRow("the server's newer preview and count")
            << QList<Conversation>{row(1, 10, 0, "2024-01-01T00:00:00Z")}
            << QList<Conversation>{row(1, 11, 2, "2024-01-02T00:00:00Z")} << QList<qint64>{1} << qint64(11) << qint64(2);
        // The live message 12 arrived while the answer was under way, so the fetched row with
        // preview 11 and count 2 is already out of date. The held preview and its count of 3 both
        // win.
        QTest::newRow("a live message newer than the answer is kept")
            << QList<Conversation>{row(1, 12, 3, "2024-01-03T00:00:00Z")}
            << QList<Conversation>{row(1, 11, 2, "2024-01-02T00:00:00Z")} << QList<qint64>{1} << qint64(12) << qint64(3);
        QTest::newRow("a row listed twice shows once")
            << QList<Conversation>{}
            << QList<Conversation>{row(1, 11, 1, "2024-01-02T00:00:00Z"), row(1, 11, 1, "2024-01-02T00:00:00Z")}
            << QList<qint64>{1} << qint64(11) << qint64(1);
        // The fetched list decides which rows exist: 1 is gone, 2 stays, and 3, active on 5
        // January, goes before 2, active on 2 January.
        QTest::newRow("rows gone at the server go, new ones come in activity order")
            << QList<Conversation>{row(1, 10, 0, "2024-01-01T00:00:00Z"), row(2, 20, 0, "2024-01-02T00:00:00Z")}
            << QList<Conversation>{row(2, 20, 0, "2024-01-02T00:00:00Z"), row(3, 30, 1, "2024-01-05T00:00:00Z")}
            << QList<qint64>{3, 2} << qint64(30) << qint64(1);
    }
    void mergeConversations() {
        QFETCH(QList<Conversation>, held);
        QFETCH(QList<Conversation>, fetched);
        // The namespace is needed because the test method has the same name and would hide the
        // function under test.
        const QList<Conversation> merged = corvane::mergeConversations(held, fetched);
        QTEST(idsOf(merged), "order");
        QTEST(merged.first().lastMessage->id, "previewOfFirst");
        QTEST(merged.first().unreadCount, "unreadOfFirst");
    }

    // Merging a fetched page into the held messages: once each, in id
    // order, a status never going back.
    void mergeMessages_data() {
        QTest::addColumn<QList<TimelineMessage>>("held");
        QTest::addColumn<QList<TimelineMessage>>("fetched");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<QStringList>("statuses");
        auto m = [](qint64 id, const QString &status) {
            TimelineMessage message = TimelineMessage::fromJson(messageJson(id));
            message.status = status;
            return message;
        };
        // Held 2 and 5, fetched 4, 5 and 6: the shared 5 appears once, and 4 is sorted in between
        // instead of being appended.
        QTest::newRow("overlap shows once, in order")
            << QList<TimelineMessage>{m(2, "sent"), m(5, "sent")} << QList<TimelineMessage>{m(4, "sent"), m(5, "sent"), m(6, "sent")}
            << QList<qint64>{2, 4, 5, 6} << QStringList{"sent", "sent", "sent", "sent"};
        QTest::newRow("the server's status further along")
            << QList<TimelineMessage>{m(1, "sent")} << QList<TimelineMessage>{m(1, "delivered")} << QList<qint64>{1}
            << QStringList{"delivered"};
        // The page was built before the live update, so its "delivered" must not replace the held
        // "read". In the row before, the fetched status is the later one and wins.
        QTest::newRow("a live status further along than the page")
            << QList<TimelineMessage>{m(1, "read")} << QList<TimelineMessage>{m(1, "delivered")} << QList<qint64>{1}
            << QStringList{"read"};
        // A failure counts as further along than sent, so the fetched status replaces the held
        // one.
        QTest::newRow("a failure after sent")
            << QList<TimelineMessage>{m(1, "sent")} << QList<TimelineMessage>{m(1, "failed")} << QList<qint64>{1}
            << QStringList{"failed"};
    }
    void mergeMessages() {
        QFETCH(QList<TimelineMessage>, held);
        QFETCH(QList<TimelineMessage>, fetched);
        const QList<TimelineMessage> merged = corvane::mergeMessages(held, fetched);
        QTEST(idsOf(merged), "ids");
        QStringList statuses;
        // A message without a status is compared as an empty string, so that the two lists keep
        // the same length.
        for (const auto &message : merged)
            statuses << message.status.value_or(QString());
        QTEST(statuses, "statuses");
    }

    void loadMore_data() {
        QTest::addColumn<QJsonObject>("firstPage");
        QTest::addColumn<QString>("query");  // "-": no request
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<bool>("hasMore");
        // The first page holds 5 and 6, and the second request answers with 3 and 4, no cursor and
        // no further pages. Older messages go in front, giving 3, 4, 5, 6, and hasMore becomes
        // false.
        QTest::newRow("numeric cursor") << page({5, 6}, true, "5") << "before_id=5" << QList<qint64>{3, 4, 5, 6} << false;
        // The request is still sent, but without a before_id, because the cursor cannot be read as
        // an id.
        QTest::newRow("cursor that is not a number")
            << page({5, 6}, true, "abc") << "" << QList<qint64>{3, 4, 5, 6} << false;
        // A cursor alone is not enough: when the server says there are no more pages, nothing is
        // requested.
        QTest::newRow("no more pages") << page({5, 6}, false, "5") << "-" << QList<qint64>{5, 6} << false;
        // Without a cursor there is no place to continue from, so no request goes out. hasMore
        // keeps the value of the first page.
        QTest::newRow("no cursor") << page({5, 6}, true) << "-" << QList<qint64>{5, 6} << true;
    }
    void loadMore() {
        QFETCH(QJsonObject, firstPage);
        QFETCH(QString, query);
        m_backend->on("GET", messagesOf(7), firstPage);
        m_backend->onRaw("POST", readOf(7), "");
        auto thread = timeline(7);
        test::awaitSync(thread->load());
        // Replaces the first page with the older one, so the same path answers differently to load
        // and to loadMore.
        m_backend->on("GET", messagesOf(7), page({3, 4}));
        test::awaitSync(thread->loadMore());
        // Includes the request from load, so 1 means that loadMore sent nothing.
        const auto requests = m_backend->requestsTo("GET", messagesOf(7));
        if (query == "-") {
            QCOMPARE(requests.size(), 1);
        } else {
            QCOMPARE(requests.size(), 2);
            QCOMPARE(requests.last().query.toString(), query);
            QVERIFY(!thread->state().nextCursor);
        }
        QTEST(idsOf(thread->state().messages), "ids");
        QTEST(thread->state().hasMore, "hasMore");
        QVERIFY(!thread->state().isLoadingMore);
    }

    // A failed older page leaves the loaded messages in place and keeps hasMore true, so the page
    // can be asked for again. The loading flag has to be cleared too.
    void failedLoadMoreKeepsMessages() {
        serveTenant();
        auto thread = timeline(7);
        test::awaitSync(thread->load());
        m_backend->on("GET", messagesOf(7), QJsonObject{{"message", "gone"}}, 500);
        test::awaitSync(thread->loadMore());
        QCOMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3}));
        QVERIFY(thread->state().error);
        QVERIFY(!thread->state().isLoadingMore);
        QVERIFY(thread->state().hasMore);
    }

    void sendWithAttachments() {
        serveTenant();
        m_backend->on("POST", messagesOf(7), QJsonObject{{"data", messageJson(30, "outbound")}});
        auto thread = timeline(7);
        test::awaitSync(thread->load());
        thread->addAttachments({writeFile("a.png"), writeFile("b.jpg"), writeFile("c.pdf")});
        QCOMPARE(thread->state().pendingAttachments.size(), 3);

        QVERIFY(test::awaitSync(thread->sendMessage(QStringLiteral("look"))));
        const RecordedRequest request = m_backend->requestsTo("POST", messagesOf(7)).last();
        const auto parts = parseMultipart(request.contentType, request.body);
        // Two form fields and three files. The files start at index 2, so part 4 is the third one
        // and carries the zero-based name attachments[2].
        QCOMPARE(parts.size(), 5);
        QCOMPARE(parts[1].data, "mms");
        QCOMPARE(parts[4].name, "attachments[2]");
        QCOMPARE(parts[4].fileName, "c.pdf");
        // The attachments are dropped once the send has succeeded. This also makes the second send
        // below a plain one.
        QVERIFY(thread->state().pendingAttachments.isEmpty());
        QVERIFY(!thread->state().isSending);
        QCOMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3, 30}));

        // The feeds delivered it first: still one copy.
        Q_EMIT webSocket()->onMessageSent(TimelineMessage::fromJson(messageJson(31, "outbound")));
        m_backend->on("POST", messagesOf(7), QJsonObject{{"data", messageJson(31, "outbound")}});
        QVERIFY(test::awaitSync(thread->sendMessage(QStringLiteral("again"))));
        QCOMPARE(idsOf(thread->state().messages), (QList<qint64>{1, 2, 3, 30, 31}));
        // Without attachments the body is JSON instead of multipart, and the type is sms instead
        // of mms.
        QCOMPARE(QJsonDocument::fromJson(m_backend->requestsTo("POST", messagesOf(7)).last().body).object().value("type"),
                 QJsonValue("sms"));
    }

    // A failed send returns false and keeps the attachment, so that the user can try again. No
    // message is added, and the count stays at the 3 that were loaded.
    void failedSendKeepsAttachments() {
        serveTenant();
        m_backend->on("POST", messagesOf(7), QJsonObject{{"message", "Carrier down"}}, 502);
        auto thread = timeline(7);
        test::awaitSync(thread->load());
        thread->addAttachments({writeFile("a.png")});
        QVERIFY(!test::awaitSync(thread->sendMessage(QStringLiteral("x"))));
        QCOMPARE(thread->state().pendingAttachments.size(), 1);
        QCOMPARE(thread->state().error, std::optional<QString>("AppException(SERVER_ERROR): Carrier down"));
        QCOMPARE(thread->state().messages.size(), 3);
    }

    // At most 10 attachments are held. Of eleven the first ten are kept in order, and a further
    // one is ignored when the list is full. No load is needed, as this state is local to the
    // holder.
    void pendingAttachments() {
        auto thread = timeline(7);
        QStringList eleven;
        for (int i = 0; i < 11; ++i)
            eleven << QStringLiteral("/f%1.jpg").arg(i);
        thread->addAttachments(eleven);
        QCOMPARE(thread->state().pendingAttachments, eleven.first(10));
        thread->addAttachments({"/more.jpg"});
        QCOMPARE(thread->state().pendingAttachments.size(), 10);

        // Removes /f1.jpg, so /f2.jpg moves up to index 1.
        thread->removeAttachment(1);
        QCOMPARE(thread->state().pendingAttachments.size(), 9);
        QCOMPARE(thread->state().pendingAttachments[1], "/f2.jpg");
        QSignalSpy changes(thread.get(), &StateNotifierBase::stateChanged);
        // With 9 left, index 9 is just past the end and -1 is before the start. Both are ignored
        // without publishing a state.
        thread->removeAttachment(9);
        thread->removeAttachment(-1);
        QCOMPARE(changes.size(), 0);
    }

    // Invalidating the providers discards the holders, as after a sign-out. The local pointers
    // keep the old objects alive, so the test can see that they no longer react and that the
    // container hands out fresh ones.
    void signOutDiscardsHolders() {
        serveTenant();
        auto holder = conversations();
        loadConversations(*holder);
        auto thread = timeline(7);
        test::awaitSync(thread->load());

        // A load that is still waiting when the holder is discarded publishes nothing.
        auto pending = thread->load();
        m_container->invalidate(conversationsProvider);
        m_container->invalidate(timelineProvider);
        test::awaitSync(std::move(pending));
        // The second load set the flag before the holder was discarded. It is still set after the
        // load has ended, which shows that the result was not published.
        QVERIFY(thread->state().isLoading);

        // A copy of the whole state, so a change in any compared field after the event would be
        // noticed.
        const auto before = holder->state();
        Q_EMIT webSocket()->onMessageReceived(message(60, 10, MessageDirection::inbound));
        QCOMPARE(holder->state(), before);
        QCOMPARE(thread->state().messages.size(), 3);
        QVERIFY(m_notifications->shown.isEmpty());

        QCOMPARE(conversations()->state(), ConversationsState{});
        QVERIFY(conversations() != holder);
        QCOMPARE(timeline(7)->state(), TimelineState{});
    }

    void listModels() {
        serveTenant();
        m_backend->on("GET", conversationsOf(1),
                      QJsonObject{{"data", QJsonArray{conversation(7, "Dee Ell", "2024-01-01T00:00:00Z"),
                                                      conversation(8, "Eve", QJsonValue::Null)}}});
        auto holder = conversations();
        // The model and its tester are attached while the list is still empty, so the tester also
        // checks the signals the model sends when the first rows come in. In the QtTest mode a
        // broken model contract fails the test.
        ConversationListModel conversationModel(holder);
        QAbstractItemModelTester conversationTester(&conversationModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
        test::awaitSync(holder->loadPhoneNumbers());
        QCOMPARE(conversationModel.rowCount(), 2);
        const QModelIndex first = conversationModel.index(0);
        QCOMPARE(first.data(ConversationListModel::IdRole).toLongLong(), 7);
        QCOMPARE(first.data(ConversationListModel::InitialsRole).toString(), "DE");
        // A null activity time reaches the view as an invalid QDateTime and not as some default
        // date.
        QCOMPARE(conversationModel.index(1).data(ConversationListModel::LastMessageAtRole).toDateTime(), QDateTime());
        // The list holder listens only once the channel is up. Without this wait the live message
        // below could miss it, and the preview and count at the end would not change.
        QTRY_COMPARE(m_pusher->subscriberCount("private-phone-number.1"), 1);

        auto thread = timeline(7);
        TimelineMessageListModel messageModel(thread);
        QAbstractItemModelTester messageTester(&messageModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&messageModel, &QAbstractItemModel::rowsInserted);
        test::awaitSync(thread->load());
        QCOMPARE(messageModel.rowCount(), 3);
        Q_EMIT webSocket()->onMessageReceived(TimelineMessage::fromJson(messageJson(4)));
        QCOMPARE(messageModel.rowCount(), 4);
        // The second argument of rowsInserted is the first new row. Index 3 after rows 0 to 2
        // shows that only the new message was announced, so a view keeps its scroll position.
        QCOMPARE(inserted.last().at(1).toInt(), 3);  // appended at the end
        Q_EMIT webSocket()->onMessageStatusUpdated({4, "delivered"});
        QCOMPARE(messageModel.index(3).data(TimelineMessageListModel::StatusRole).toString(), "delivered");
        QCOMPARE(messageModel.index(3).data(TimelineMessageListModel::SenderNameRole).toString(), QString());
        // The loaded ids start at 1, so the older page uses -1 and 0 to sort before them.
        m_backend->on("GET", messagesOf(7), page({-1, 0}));
        test::awaitSync(thread->loadMore());
        QCOMPARE(messageModel.rowCount(), 6);
        QCOMPARE(inserted.last().at(1).toInt(), 0);  // older page in front
        // The conversation moved up with its new preview.
        QCOMPARE(conversationModel.index(0).data(ConversationListModel::LastMessageTextRole).toString(), "m4");
        // The list counts message 4 because conversation 7 was not set as the active one.
        QCOMPARE(conversationModel.index(0).data(ConversationListModel::UnreadCountRole).toInt(), 1);
    }
};

// Runs the tests with a QCoreApplication: the sockets need its event loop, but nothing here needs
// a GUI. The moc output is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_GUILESS_MAIN(TestMessagingState)
#include "tst_messaging_state.moc"
