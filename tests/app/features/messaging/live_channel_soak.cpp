// The live channel soak for bench/live_channel_soak.py: the messaging state
// holders of the client (its container, no views) against a devpbx of their
// own, while devpbx injects messages into a few conversations and the live
// server goes away at random moments (its sockets dropped, or the server
// stopped for a while and started again). At the end the conversation open
// on screen must hold every message sent to it exactly once, and every row
// of the list the server's newest message and unread count.
// Prints one JSON line of figures; exits 1 when anything is off.
// Usage: live_channel_soak [--drops N] [--messages N] [--seed N]
// (the devpbx binary from CORVANE_DEVPBX).

#include "core/CoreProviders.h"
#include "core/network/ApiEndpoints.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging/domain/TimelineNotifier.h"
#include "features/notifications/data/NotificationService.h"

#include "DevPbxClient.h"
#include "DevPbxProcess.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

using namespace corvane;

namespace {

// Replaces the incoming-message notification with a coroutine that finishes at once, so the run
// shows none. The co_return is what makes the empty body a coroutine.
class QuietNotifications : public NotificationService {
public:
    QCoro::Task<> showIncomingMessageFromWebSocket(QString, QString, QString) override { co_return; }
};

// Runs the event loop until `done` or the time is up.
bool waitFor(const std::function<bool()> &done, int ms) {
    QDeadlineTimer deadline(ms);
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left. It is called again on each round and must bear repetition.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Keeps the loop from spinning at full load when no events are pending.
        QThread::msleep(2);
    }
    return true;
}

// Lets time pass with the event loop running, so the client's sockets and timers go on working,
// which a plain sleep would prevent. A pause of 0 returns before handling any events.
void pause(int ms) {
    waitFor([] { return false; }, ms);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("drops"), QStringLiteral("Outages of the live server."), QStringLiteral("n"), QStringLiteral("100")});
    parser.addOption({QStringLiteral("messages"), QStringLiteral("Messages injected."), QStringLiteral("n"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("seed"), QStringLiteral("Random seed."), QStringLiteral("n"), QStringLiteral("1")});
    parser.process(app);
    const int drops = parser.value(QStringLiteral("drops")).toInt();
    const int total = parser.value(QStringLiteral("messages")).toInt();
    // One generator makes all the random choices, so a seed repeats the sequence of draws; the
    // timing of the network still varies between runs.
    QRandomGenerator random(parser.value(QStringLiteral("seed")).toUInt());

    auto fail = [](const QString &why) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        // Exit code 2 means the setup failed, as opposed to 1 for a run whose final comparison did
        // not match.
        return 2;
    };

    test::DevPbxProcess devpbx;
    QString error;
    if (!devpbx.start(&error, {QStringLiteral("--no-sip")}))
        return fail(error);
    const QString base = devpbx.ready.value(QStringLiteral("base_url")).toString();
    DevPbxClient dev{QUrl(base)};
    const QString token = dev.login(QStringLiteral("alice@northwind.test"));
    if (token.isEmpty())
        return fail(QStringLiteral("could not sign in"));

    Container container;
    auto secrets = std::make_shared<MemorySecretBackend>();
    // The token is stored before anything is read from the container, so the client starts out
    // signed in.
    secrets->values.insert(SecureStorageService::authTokenKey, token);
    auto storage = std::make_shared<SecureStorageService>(secrets);
    // The overrides come before the first read, so that the state holders read below are built on
    // this storage, server address and silent notifier.
    container.overrideValue(secureStorageServiceProvider, storage);
    container.overrideValue(envConfigProvider,
                            std::make_shared<EnvConfig>(QMap<QString, QString>{{EnvConfig::apiBaseUrlKey, base}}));
    container.overrideValue(dioClientProvider, makeQObject<DioClient>(DioClientOptions{base}, storage));
    auto notifications = std::make_shared<QuietNotifications>();
    container.overrideValue(notificationServiceProvider, std::shared_ptr<NotificationService>(notifications));

    auto conversations = container.read(conversationsProvider);
    auto channel = container.read(messagingWebSocketProvider);
    int reconnects = 0;
    QObject::connect(channel.get(), &MessagingWebSocketService::reconnected, [&reconnects] { ++reconnects; });
    auto connected = [&channel] { return channel->state() == WebSocketState::connected; };

    conversations->loadPhoneNumbers();
    // Asks for both the connection and at least three conversations, so that messages can go to
    // conversations other than the open one.
    if (!waitFor([&] { return connected() && conversations->state().conversations.size() >= 3; }, 30000))
        return fail(QStringLiteral("the client did not load its conversations and connect"));
    const qint64 numberId = *conversations->state().selectedPhoneNumberId;
    QList<qint64> targets;
    // Takes up to six conversations; a shorter list gives fewer. The first is the open one, and
    // messages are sent to these only.
    for (const auto &c : conversations->state().conversations.mid(0, 6))
        targets << c.id;
    const qint64 openId = targets.first();

    // The first conversation is open on screen.
    notifications->setActiveConversationId(QString::number(openId));
    auto timeline = container.read(timelineProvider(openId));
    timeline->load();
    // Checking isLoading alone would not do, since it can also be false when nothing has been
    // loaded.
    if (!waitFor([&] { return !timeline->state().isLoading && !timeline->state().messages.isEmpty(); }, 30000))
        return fail(QStringLiteral("the open conversation did not load"));

    QElapsedTimer clock;
    // Started after the setup, so the reported seconds cover the outages and the final comparison
    // but not signing in and loading.
    clock.start();
    QList<qint64> sentToOpen;
    QHash<qint64, qint64> newestOf;  // conversation -> newest injected message
    int injected = 0;
    int socketDrops = 0;
    int restarts = 0;
    auto inject = [&] {
        if (injected >= total)
            return;
        const qint64 target = targets[random.bounded(int(targets.size()))];
        const ApiReply reply = dev.post(QStringLiteral("/dev/sms/inbound"),
                                        {{"conversation_id", target}, {"content", QStringLiteral("soak %1").arg(injected)}});
        // A refused message is not counted, so it stays in the remainder that later shares, or the
        // loop after the outages, send again.
        if (reply.status != 201)
            return;
        const qint64 id = reply["data"].toObject().value("id").toInteger();
        ++injected;
        // Overwrites the earlier id, leaving the last accepted message as the one the list row
        // must show.
        newestOf[target] = id;
        if (target == openId)
            sentToOpen << id;
    };
    // Messages spread evenly over the outages: a share before each, the
    // rest while the server is away and the client comes back.
    auto injectSome = [&](int count, int overMs) {
        for (int i = 0; i < count; ++i) {
            inject();
            // Spreads the messages over the period in whole milliseconds: 10 messages over 300 ms
            // wait 30 ms each.
            pause(overMs / std::max(1, count));
        }
    };

    for (int drop = 0; drop < drops; ++drop) {
        // The result is ignored on purpose of the loop: after 30 seconds the next outage goes
        // ahead even without a connection.
        waitFor(connected, 30000);
        // Divides what is left by the outages left, so rounding is made up later. Ten messages
        // over three outages go out as 3, 3 and 4.
        const int share = (total - injected) / std::max(1, drops - drop);
        // The upper bound of bounded() is excluded, so adding one allows anything from none to the
        // whole share before the outage.
        const int before = int(random.bounded(share + 1));
        injectSome(before, int(random.bounded(400)));
        if (random.bounded(2) == 0) {
            dev.post(QStringLiteral("/dev/live/drop"));
            ++socketDrops;
            injectSome(share - before, 300);
        } else {
            dev.post(QStringLiteral("/dev/live/stop"));
            ++restarts;
            // Sent while the live server is stopped, for about 100 to 1500 ms, so the client can
            // learn of these messages only after it has come back.
            injectSome(share - before, 100 + int(random.bounded(1400)));
            dev.post(QStringLiteral("/dev/live/start"));
        }
    }
    // Sends what is still owed after refused posts, or everything when there were no outages. It
    // ends only once the full number has been accepted.
    while (injected < total)
        inject();
    waitFor(connected, 60000);

    // Compare with the server until it matches or a minute has gone by.
    int duplicates = 0;
    int missing = 0;
    int stray = 0;
    int previewMismatches = 0;
    int unreadMismatches = 0;
    int rowDuplicates = 0;
    // Runs repeatedly as the condition of the wait below, so it sets the counters back to zero
    // each time; otherwise differences from earlier passes would add up and it could never
    // succeed.
    auto check = [&] {
        QHash<qint64, int> seen;
        for (const auto &m : timeline->state().messages)
            seen[m.id] += 1;
        duplicates = missing = stray = 0;
        for (const qint64 id : std::as_const(sentToOpen)) {
            // An id that was never seen counts as 0. Three copies of a message add two duplicates,
            // as one copy is expected.
            const int n = seen.value(id);
            if (n == 0)
                ++missing;
            else if (n > 1)
                duplicates += n - 1;
        }
        for (const auto &m : timeline->state().messages) {
            // Messages that carry no conversation id are left out of this count.
            if (m.conversationId && *m.conversationId != openId)
                ++stray;
        }
        const ApiReply server = dev.get(ApiEndpoints::smsPhoneNumberConversations(numberId));
        QHash<qint64, QJsonObject> atServer;
        for (const QJsonValue &row : server["data"].toArray())
            atServer.insert(row.toObject().value("id").toInteger(), row.toObject());
        previewMismatches = unreadMismatches = rowDuplicates = 0;
        QSet<qint64> rows;
        for (const auto &c : conversations->state().conversations) {
            if (rows.contains(c.id))
                ++rowDuplicates;
            rows.insert(c.id);
            // Rows that were not targets are checked for being listed twice, but not for preview
            // or unread count.
            if (!targets.contains(c.id))
                continue;
            const QJsonObject s = atServer.value(c.id);
            // For a target that received nothing, the fallback is the row's own message id, so it
            // matches itself. A row with no last message is always a mismatch.
            if (!c.lastMessage || c.lastMessage->id != newestOf.value(c.id, c.lastMessage->id))
                ++previewMismatches;
            // The default of -1 keeps a row missing from the server's answer from passing as zero
            // unread.
            if (c.unreadCount != s.value("unread_count").toInteger(-1))
                ++unreadMismatches;
        }
        return duplicates + missing + stray + previewMismatches + unreadMismatches + rowDuplicates == 0;
    };
    const bool settled = waitFor(check, 60000);
    // One more pass, so the printed counts describe the state at the end; "ok" and the exit code
    // still come from the wait.
    check();

    const QJsonObject figures{{"drops", socketDrops + restarts},
                              {"socket_drops", socketDrops},
                              {"server_restarts", restarts},
                              {"reconnects_seen", reconnects},
                              {"messages", injected},
                              {"messages_to_open_conversation", int(sentToOpen.size())},
                              {"duplicates", duplicates},
                              {"missing", missing},
                              {"in_wrong_conversation", stray},
                              {"preview_mismatches", previewMismatches},
                              {"unread_mismatches", unreadMismatches},
                              {"rows_listed_twice", rowDuplicates},
                              {"seconds", double(clock.elapsed()) / 1000.0},
                              {"ok", settled}};
    std::printf("%s\n", QJsonDocument(figures).toJson(QJsonDocument::Compact).constData());
    // Closes the live connection while the container and the application object still exist; both
    // are destroyed when main returns.
    container.read(messagingWebSocketProvider)->disconnect();
    return settled ? 0 : 1;
}
