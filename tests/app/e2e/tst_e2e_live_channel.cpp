// The live channel of the signed-in client through outages of devpbx's live
// server: started with the server down, the client shows what arrived once
// it is up; messages and a status change sent during a five-second outage
// are each applied once after the reconnect, with the unread counts the
// server has; a conversation opened while the channel is down gets its
// channel once it is back.

#include "SignedInRun.h"

#include "core/network/ApiEndpoints.h"
#include "features/messaging/data/MessagingWebSocketService.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging/domain/TimelineNotifier.h"

#include <QElapsedTimer>
#include <QJsonArray>

using namespace corvane;

namespace {

constexpr int kWaitMs = 20000;

int countOf(const QList<TimelineMessage> &messages, qint64 id) {
    return int(std::count_if(messages.begin(), messages.end(), [id](const TimelineMessage &m) { return m.id == id; }));
}

} // namespace

class TestE2eLiveChannel : public QObject {
    Q_OBJECT
    ::test::SignedInRun m;

    std::shared_ptr<ConversationsNotifier> conversations() { return m.run->container.read(conversationsProvider); }
    std::shared_ptr<MessagingWebSocketService> channel() { return m.run->container.read(messagingWebSocketProvider); }
    std::shared_ptr<TimelineNotifier> timeline(qint64 id) { return m.run->container.read(timelineProvider(id)); }
    qint64 selectedNumber() { return conversations()->state().selectedPhoneNumberId.value_or(0); }
    bool connected() { return channel()->state() == WebSocketState::connected; }

    std::optional<Conversation> shown(qint64 conversationId) {
        for (const auto &c : conversations()->state().conversations) {
            if (c.id == conversationId)
                return c;
        }
        return std::nullopt;
    }
    // The conversation as the server lists it for the selected number.
    QJsonObject atServer(qint64 conversationId) {
        const ApiReply reply = m.dev->get(ApiEndpoints::smsPhoneNumberConversations(selectedNumber()));
        for (const QJsonValue &row : reply["data"].toArray()) {
            if (row.toObject().value("id").toInteger() == conversationId)
                return row.toObject();
        }
        return {};
    }
    bool listedOnce() {
        QSet<qint64> ids;
        for (const auto &c : conversations()->state().conversations)
            ids.insert(c.id);
        return ids.size() == conversations()->state().conversations.size();
    }
    // The client's row carries the server's newest message and unread count.
    bool matchesServer(qint64 conversationId, qint64 newestId) {
        const auto row = shown(conversationId);
        const QJsonObject server = atServer(conversationId);
        return row && row->lastMessage && row->lastMessage->id == newestId
               && row->unreadCount == server.value("unread_count").toInteger(-1);
    }
    qint64 inject(qint64 conversationId, const QString &text) {
        const ApiReply reply = m.dev->post(QStringLiteral("/dev/sms/inbound"), {{"conversation_id", conversationId}, {"content", text}});
        return reply.status == 201 ? reply["data"].toObject().value("id").toInteger() : 0;
    }
    bool setLive(bool up) {
        return m.dev->post(up ? QStringLiteral("/dev/live/start") : QStringLiteral("/dev/live/stop")).status == 200;
    }
    void openTimeline(qint64 id) {
        m.run->app->router()->go(QStringLiteral("/messages/timeline/%1").arg(id));
        QTRY_VERIFY_WITH_TIMEOUT(!timeline(id)->state().messages.isEmpty() && !timeline(id)->state().isLoading, kWaitMs);
    }

private Q_SLOTS:
    void initTestCase() {
        m.beforeSignIn = [this](QString *why) {
            if (setLive(false))
                return true;
            *why = QStringLiteral("devpbx did not stop its live server");
            return false;
        };
        QString why;
        QVERIFY2(m.start(&why), qPrintable(why));
        QVERIFY2(m.signInRest(&why), qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(selectedNumber() != 0 && conversations()->state().conversations.size() >= 3
                                     && !conversations()->state().isLoadingConversations,
                                 kWaitMs);
    }

    void cleanupTestCase() { m.run.reset(); }

    // Signed in while the live server is down: what arrives before it is
    // up shows once it is, and the channel is live from then on.
    void liveServerDownAtSignIn() {
        QVERIFY(!connected());
        const qint64 target = conversations()->state().conversations[1].id;
        const qint64 early = inject(target, QStringLiteral("Sent before the live server was up"));
        QVERIFY(early);
        QTest::qWait(500);
        QVERIFY(setLive(true));
        QTRY_VERIFY_WITH_TIMEOUT(connected(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(matchesServer(target, early), kWaitMs);
        QCOMPARE(conversations()->state().conversations.first().id, target);

        QTRY_VERIFY_WITH_TIMEOUT(channel()->isChannelSubscribed(MessagingWebSocketService::phoneNumberChannel(selectedNumber())),
                                 kWaitMs);
        const qint64 live = inject(target, QStringLiteral("Sent while live"));
        QTRY_VERIFY_WITH_TIMEOUT(matchesServer(target, live), kWaitMs);
        QVERIFY(listedOnce());
    }

    // Five seconds without the live server: two messages and a status
    // change sent meanwhile are each applied exactly once afterwards.
    void fiveSecondOutage() {
        QTRY_VERIFY_WITH_TIMEOUT(connected(), kWaitMs);
        const QList<Conversation> list = conversations()->state().conversations;
        const qint64 open = list[0].id;
        const qint64 other = list[2].id;
        openTimeline(open);
        QTRY_VERIFY_WITH_TIMEOUT(channel()->isChannelSubscribed(MessagingWebSocketService::conversationChannel(open)), kWaitMs);
        const qint64 before = inject(open, QStringLiteral("Before the outage"));
        QTRY_COMPARE_WITH_TIMEOUT(countOf(timeline(open)->state().messages, before), 1, kWaitMs);

        QElapsedTimer outage;
        outage.start();
        QVERIFY(setLive(false));
        QTRY_VERIFY_WITH_TIMEOUT(!connected(), kWaitMs);
        const qint64 inOpen = inject(open, QStringLiteral("During the outage, here"));
        const qint64 inOther = inject(other, QStringLiteral("During the outage, elsewhere"));
        QVERIFY(inOpen && inOther);
        QCOMPARE(m.dev->post(QStringLiteral("/dev/messages/%1/status").arg(before), {{"status", "read"}}).status, 200);
        QTest::qWait(int(std::max<qint64>(0, 5000 - outage.elapsed())));
        QVERIFY(!connected());
        QVERIFY(setLive(true));

        auto applied = [&] {
            const auto &messages = timeline(open)->state().messages;
            const auto read = std::find_if(messages.begin(), messages.end(), [&](const TimelineMessage &x) { return x.id == before; });
            return countOf(messages, inOpen) == 1 && read != messages.end() && read->isRead() && matchesServer(other, inOther)
                   && matchesServer(open, inOpen);
        };
        QTRY_VERIFY_WITH_TIMEOUT(applied(), kWaitMs);
        // Nothing comes twice later either.
        QTest::qWait(2000);
        QVERIFY(applied());
        QCOMPARE(shown(open)->unreadCount, 0);  // it is on screen
        QCOMPARE(countOf(timeline(open)->state().messages, before), 1);
        QVERIFY(listedOnce());
    }

    // A conversation opened while the channel is down gets its channel
    // once it is back: a later status change reaches it.
    void conversationOpenedDuringReconnect() {
        QTRY_VERIFY_WITH_TIMEOUT(connected(), kWaitMs);
        // One not opened before.
        const qint64 id = conversations()->state().conversations.last().id;
        QVERIFY(setLive(false));
        QTRY_VERIFY_WITH_TIMEOUT(!connected(), kWaitMs);
        openTimeline(id);
        QVERIFY(!channel()->isChannelSubscribed(MessagingWebSocketService::conversationChannel(id)));
        QVERIFY(setLive(true));
        QTRY_VERIFY_WITH_TIMEOUT(channel()->isChannelSubscribed(MessagingWebSocketService::conversationChannel(id)), kWaitMs);

        const TimelineMessage newest = timeline(id)->state().messages.last();
        const QString status = newest.isFailed() ? QStringLiteral("read") : QStringLiteral("failed");
        QCOMPARE(m.dev->post(QStringLiteral("/dev/messages/%1/status").arg(newest.id), {{"status", status}}).status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(timeline(id)->state().messages.last().status.value_or(QString()), status, kWaitMs);
    }
};

QTEST_MAIN(TestE2eLiveChannel)
#include "tst_e2e_live_channel.moc"
