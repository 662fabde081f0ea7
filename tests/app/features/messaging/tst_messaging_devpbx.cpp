// End to end against devpbx: the conversations and an open timeline follow an
// inbound SMS simulated through the dev controls, exactly once, and a status
// change reaches the timeline.

#include "core/CoreProviders.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging/domain/TimelineNotifier.h"
#include "features/notifications/data/NotificationService.h"

#include "AwaitSync.h"
#include "DevPbxClient.h"

#include <QJsonArray>
#include <QTest>

using namespace corvane;

namespace {

// Takes the place of the real notification service and keeps one row per call. The conversation id
// comes first in each row, which the final check relies on.
class RecordingNotifications : public NotificationService {
public:
    QCoro::Task<> showIncomingMessageFromWebSocket(QString conversationId, QString senderName, QString externalNumber) override {
        shown << QStringList{conversationId, senderName, externalNumber};
        co_return;
    }
    QList<QStringList> shown;
};

// Counts rather than searches, so a message that was added twice shows up as 2.
int countOf(const QList<TimelineMessage> &messages, qint64 id) {
    return int(std::count_if(messages.begin(), messages.end(), [id](const TimelineMessage &m) { return m.id == id; }));
}

} // namespace

class TestMessagingDevPbx : public QObject {
    Q_OBJECT

    QString m_base;
    std::unique_ptr<DevPbxClient> m_devpbx;
    std::unique_ptr<Container> m_container;
    std::shared_ptr<RecordingNotifications> m_notifications;

private Q_SLOTS:
    // Overrides go in before the test reads its first provider, so that services are built on
    // them. A failed check here makes Qt Test skip the test functions.
    void initTestCase() {
        m_base = DevPbxClient::fixtureBaseUrl();
        QVERIFY2(!m_base.isEmpty(), "devpbx fixture ready file missing");
        m_devpbx = std::make_unique<DevPbxClient>(QUrl(m_base));
        const QString token = m_devpbx->login(QStringLiteral("ben@northwind.test"));
        QVERIFY(!token.isEmpty());

        m_container = std::make_unique<Container>();
        auto secrets = std::make_shared<MemorySecretBackend>();
        // The token goes straight into the in-memory secrets, where the storage finds it as if a
        // login had saved it.
        secrets->values.insert(SecureStorageService::authTokenKey, token);
        auto storage = std::make_shared<SecureStorageService>(secrets);
        m_container->overrideValue(secureStorageServiceProvider, storage);
        m_container->overrideValue(envConfigProvider,
                                   std::make_shared<EnvConfig>(QMap<QString, QString>{{EnvConfig::apiBaseUrlKey, m_base}}));
        m_container->overrideValue(dioClientProvider, makeQObject<DioClient>(DioClientOptions{m_base}, storage));
        m_notifications = std::make_shared<RecordingNotifications>();
        // The container gets the service under its base type, while m_notifications keeps the
        // recording type so the test can look at the rows.
        m_container->overrideValue(notificationServiceProvider, std::shared_ptr<NotificationService>(m_notifications));
    }

    // Releases the container at a known point, while the devpbx client and the recorder still
    // exist.
    void cleanupTestCase() { m_container.reset(); }

    // Order matters throughout: seed a conversation, connect and subscribe, move it off the top,
    // open its timeline, and only then send the message under test.
    void inboundMessageAndStatusChange() {
        // A conversation of our own with an outside number no other test uses.
        const ApiReply seed = m_devpbx->post(QStringLiteral("/dev/sms/inbound"),
                                             {{"phone_number_id", 1}, {"from", "+15550142424"}, {"content", "first"}});
        QCOMPARE(seed.status, 201);
        const qint64 conversationId = seed["conversation"].toObject().value("id").toInteger();

        auto conversations = m_container->read(conversationsProvider);
        auto webSocket = m_container->read(messagingWebSocketProvider);
        // Loading the numbers also selects one; the test expects number 1, the one it seeded
        // through.
        test::awaitSync(conversations->loadPhoneNumbers());
        QVERIFY2(!conversations->state().error, qPrintable(conversations->state().error.value_or(QString())));
        QCOMPARE(conversations->state().selectedPhoneNumberId, std::optional<qint64>(1));
        QTRY_COMPARE(toString(webSocket->state()), QStringLiteral("connected"));
        // Checks every number's channel before the next message is sent, because an event
        // broadcast before the subscription exists could be missed.
        for (const auto &number : conversations->state().phoneNumbers)
            QTRY_VERIFY(webSocket->isChannelSubscribed(MessagingWebSocketService::phoneNumberChannel(number.id)));

        // Push our conversation down the list with a newer message elsewhere.
        const ApiReply other = m_devpbx->post(QStringLiteral("/dev/sms/inbound"),
                                              {{"phone_number_id", 1}, {"from", "+15550142425"}, {"content", "other"}});
        QCOMPARE(other.status, 201);
        // Waits until the other conversation leads the list. Without this, the later check that
        // ours is first could pass before the new message had any effect.
        QTRY_VERIFY(!conversations->state().conversations.isEmpty()
                    && conversations->state().conversations.first().id != conversationId);
        const auto before = std::find_if(conversations->state().conversations.begin(), conversations->state().conversations.end(),
                                         [&](const Conversation &c) { return c.id == conversationId; });
        QVERIFY(before != conversations->state().conversations.end());
        // Copied out now, because the iterator can't be relied on once the notifier changes its
        // list.
        const qint64 unreadBefore = before->unreadCount;

        auto timeline = m_container->read(timelineProvider(conversationId));
        test::awaitSync(timeline->load());
        QVERIFY(!timeline->state().error);
        // From here both the number's channel and the conversation's channel are subscribed, so
        // one message may arrive more than once.
        QTRY_VERIFY(webSocket->isChannelSubscribed(MessagingWebSocketService::conversationChannel(conversationId)));
        // A baseline rather than zero, since the earlier messages may have raised notifications
        // already.
        const auto shownBefore = m_notifications->shown.size();

        const ApiReply inbound = m_devpbx->post(QStringLiteral("/dev/sms/inbound"),
                                                {{"conversation_id", conversationId}, {"content", "Is the order ready?"}});
        QCOMPARE(inbound.status, 201);
        const qint64 messageId = inbound["data"].toObject().value("id").toInteger();

        // This passes as soon as one copy is in and can't rule out a later duplicate, hence the
        // second count after the status change.
        QTRY_COMPARE(countOf(timeline->state().messages, messageId), 1);
        QTRY_COMPARE(conversations->state().conversations.first().id, conversationId);

        // A status change travels after the message on the same socket: once
        // it has arrived, every copy of the message has been handled.
        QCOMPARE(m_devpbx->post(QStringLiteral("/dev/messages/%1/status").arg(messageId), {{"status", "read"}}).status, 200);
        QTRY_VERIFY(timeline->state().messages.last().isRead());

        QCOMPARE(countOf(timeline->state().messages, messageId), 1);
        QCOMPARE(timeline->state().messages.last().id, messageId);
        const Conversation top = conversations->state().conversations.first();
        // Exactly one more than before: a copy counted twice would give unreadBefore + 2. The
        // notification count below is held to the same rule.
        QCOMPARE(top.unreadCount, unreadBefore + 1);
        QCOMPARE(top.lastMessage->id, messageId);
        QCOMPARE(top.lastMessageText(), std::optional<QString>("Is the order ready?"));
        QCOMPARE(m_notifications->shown.size(), shownBefore + 1);
        QCOMPARE(m_notifications->shown.last().first(), QString::number(conversationId));
    }
};

QTEST_GUILESS_MAIN(TestMessagingDevPbx)
#include "tst_messaging_devpbx.moc"
