// PusherClient against devpbx's Pusher server, a loopback authoriser, and a
// scripted WebSocket server for the misbehaving-server cases.

#include "PusherServer.h"
#include "TestAuthoriser.h"

#include "corvane/pusher/PusherClient.h"

#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace corvane::pusher;
using corvane::devpbx::PusherServer;
using namespace std::chrono_literals;

// Both enums serve as data-table columns, and `QTest::addColumn` and `QFETCH` need them as
// metatypes. The macro specialises a Qt template, so it has to stay outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(AuthBodyFormat)
Q_DECLARE_METATYPE(TestAuthoriser::Mode)

namespace {

// Shared by the server built in `init()` and the client options, so the two agree on the app key.
// It is also the last path segment expected in `url_data()`.
const QString kKey = QStringLiteral("devkey");
// A channel with the `private-` prefix makes the client call its authoriser. Plain names such as
// "news" and "sentinel" subscribe without one.
const QString kPrivate = QStringLiteral("private-phone-number.7");

// Compact text, used twice in `establish()`: once for the frame and once for its `data`, which
// travels as a JSON string inside the JSON frame.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Timings are cut down so that failures and retries fit inside the usual 5 s waits: retry delays
// run 50, 100, 200, 200 ms. Tests that never subscribe to a private channel can leave
// `authEndpoint` empty.
PusherOptions optionsFor(quint16 port, const QUrl &authEndpoint = {})
{
    PusherOptions options;
    options.key = kKey;
    options.host = QStringLiteral("127.0.0.1");
    options.port = port;
    options.useTls = false;
    options.authEndpoint = authEndpoint;
    // Has to stay well under the 5000 ms wait in `handshake()`, whose silent-server row ends only
    // when this time-out fires.
    options.connectTimeout = 1500ms;
    options.reconnectBaseDelay = 50ms;
    options.reconnectMaxDelay = 200ms;
    options.pongTimeout = 500ms;
    return options;
}

// Builds an authoriser that replies before it returns, whatever the channel or socket ID. The
// token is captured by value, so the caller's argument may be a temporary.
Authoriser bearer(const QByteArray &token = TestAuthoriser::kToken)
{
    return [token](const QString &, const QString &, std::function<void(const AuthHeaders &)> reply) {
        reply({{"Authorization", "Bearer " + token}});
    };
}

// State names: QTest's printers would otherwise find the library's toString()
// through argument-dependent lookup.
QStringList states(const QSignalSpy &spy)
{
    // Reads the first argument of each recorded signal, so the spy must watch a signal that
    // carries a `ConnectionState` first, such as `stateChanged`.
    QStringList result;
    for (const QList<QVariant> &arguments : spy)
        result.append(toString(arguments.at(0).value<ConnectionState>()));
    return result;
}

// Comparing the names as strings makes a failure print "connected" rather than a number. These are
// macros because QCOMPARE returns from the function it is written in, which has to be the test
// itself.
#define COMPARE_STATE(actual, expected) QCOMPARE(toString(actual), toString(expected))
#define TRY_COMPARE_STATE(actual, expected) QTRY_COMPARE(toString(actual), toString(expected))
#define TRY_COMPARE_STATE_WITH_TIMEOUT(actual, expected, ms) \
    QTRY_COMPARE_WITH_TIMEOUT(toString(actual), toString(expected), ms)

// Counts one channel's events by name, for as long as the test lives.
struct EventLog
{
    // Records all events of the channel through one connection. The lambda keeps a pointer to this
    // log, so the log must stay where it is once attached; `context` bounds the connection along
    // with the channel.
    void attach(PusherChannel *channel, QObject *context)
    {
        QObject::connect(channel, &PusherChannel::eventReceived, context,
                         [this](const QString &event, const QJsonValue &data) {
                             names.append(event);
                             lastData = data;
                         });
    }
    // Narrowed to `int` because QCOMPARE wants both sides to have the same type, and the tests
    // compare against plain literals.
    int count(const QString &event) const { return int(names.count(event)); }

    // Names are kept in order of arrival, duplicates included, while `lastData` holds just the
    // newest event's data, whichever event that was.
    QStringList names;
    QJsonValue lastData;
};

// A WebSocket server whose every move the test scripts.
class ScriptedServer : public QObject
{
public:
    // Port 0 lets the system pick a free port, which `port()` then reports, so tests don't
    // collide. The callbacks are looked up when a connection or frame arrives, so a test can set
    // them after construction but should do so before the client connects.
    ScriptedServer()
        : server(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = server.nextPendingConnection()) {
                // Ties the socket's lifetime to this object, so the pointers in `sockets` stay
                // usable after a connection has closed.
                socket->setParent(this);
                // Nothing is taken off this list, so its size is the number of connections
                // accepted so far. Tests use it to tell whether the client came back.
                sockets.append(socket);
                connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
                    // Text that isn't a JSON object turns into an empty object and is still
                    // recorded.
                    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                    // Recorded before `onFrame` runs, so a handler that looks at `received`
                    // already finds the current frame there.
                    received.append(frame);
                    if (onFrame)
                        onFrame(socket, frame);
                });
                // Runs after the message handler is connected, so the script can start talking at
                // once without losing an answer.
                if (onConnect)
                    onConnect(socket);
            }
        });
    }

    quint16 port() const { return server.serverPort(); }

    // Counts over all connections together, since `received` is not split by socket. After a
    // reconnect the figure includes frames from the earlier connection.
    int receivedCount(const QString &event) const
    {
        int n = 0;
        for (const QJsonObject &frame : received)
            n += frame.value(QStringLiteral("event")).toString() == event ? 1 : 0;
        return n;
    }

    // Sends the frame that completes the client's handshake. `data` is encoded as a string here;
    // the "data as object" row of `handshake_data()` covers the other form. The announced activity
    // time-out of 120 is far longer than any test runs, so `keepAlive()` relies on its own shorter
    // option.
    static void establish(QWebSocket *socket, const QString &socketId = QStringLiteral("111.222"))
    {
        socket->sendTextMessage(json({{QStringLiteral("event"), QStringLiteral("pusher:connection_established")},
                                      {QStringLiteral("data"), json({{QStringLiteral("socket_id"), socketId},
                                                                     {QStringLiteral("activity_timeout"), 120}})}}));
    }

    QWebSocketServer server;
    QList<QWebSocket *> sockets;
    QList<QJsonObject> received;
    // Both callbacks are optional and are checked before use. Left empty, the server accepts
    // connections and records frames but never answers.
    std::function<void(QWebSocket *)> onConnect;
    std::function<void(QWebSocket *, const QJsonObject &)> onFrame;
};

} // namespace

// Each test function, and each row of a data-driven one, gets a fresh PusherServer and authoriser
// from `init()`. Clients are locals of the test, so they are gone before `cleanup()` takes the
// servers down. Cases that need a server to misbehave use a ScriptedServer instead and leave the
// other two idle.
class TestPusherClient : public QObject
{
    Q_OBJECT

private slots:
    // The authoriser is handed a raw pointer to the server, so the server has to exist first.
    void init()
    {
        server = std::make_unique<PusherServer>(kKey, QStringLiteral("devsecret"));
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
        authoriser = std::make_unique<TestAuthoriser>(server.get());
    }
    // Reverse of `init()`: the authoriser goes first because it still points at the server.
    void cleanup()
    {
        authoriser.reset();
        server.reset();
    }

    // The delay doubles from the base and stops at the cap: 1000 ms after four doublings is 16000,
    // and a fifth would give 32000, so 30000 is used. A cap below the base does not shorten the
    // base, hence 500 and not 100 in the second row. A zero base stays zero.
    void reconnectSchedule_data()
    {
        QTest::addColumn<int>("baseMs");
        QTest::addColumn<int>("maxMs");
        QTest::addColumn<QList<int>>("delaysMs");
        QTest::newRow("defaults") << 1000 << 30000 << QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000};
        QTest::newRow("cap below base") << 500 << 100 << QList<int>{500, 500};
        QTest::newRow("no delay") << 0 << 0 << QList<int>{0, 0, 0};
    }
    void reconnectSchedule()
    {
        QFETCH(int, baseMs);
        QFETCH(int, maxMs);
        QFETCH(QList<int>, delaysMs);
        PusherOptions options;
        options.reconnectBaseDelay = std::chrono::milliseconds(baseMs);
        options.reconnectMaxDelay = std::chrono::milliseconds(maxMs);
        // Attempts count from 0, which yields the base delay itself. The check at attempt 1000
        // that follows also guards against overflow, since plain doubling that many times would
        // exceed any integer type.
        for (int attempt = 0; attempt < delaysMs.size(); ++attempt)
            QCOMPARE(int(reconnectDelay(options, attempt).count()), delaysMs[attempt]);
        // Long outages stay at the cap.
        QCOMPARE(int(reconnectDelay(options, 1000).count()), delaysMs.last());
    }

    // The scheme follows `useTls`, the app key ends the path, and the query appears only when
    // `sendProtocolQuery` is set.
    void url_data()
    {
        QTest::addColumn<bool>("useTls");
        QTest::addColumn<bool>("protocolQuery");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ws") << false << false << QStringLiteral("ws://pbx.example:6001/app/devkey");
        QTest::newRow("wss") << true << false << QStringLiteral("wss://pbx.example:6001/app/devkey");
        QTest::newRow("with protocol query")
            << true << true << QStringLiteral("wss://pbx.example:6001/app/devkey?protocol=7&client=corvane&version=1.0.0");
    }
    void url()
    {
        QFETCH(bool, useTls);
        QFETCH(bool, protocolQuery);
        QFETCH(QString, expected);
        // Nothing connects in this test, so the port only has to show up in the expected text.
        PusherOptions options = optionsFor(6001);
        options.host = QStringLiteral("pbx.example");
        options.useTls = useTls;
        options.sendProtocolQuery = protocolQuery;
        QCOMPARE(PusherClient(options).url().toString(), expected);
    }

    void connectsAndReportsSocketId()
    {
        PusherClient client(optionsFor(server->port()));
        // The spies are in place before `connectToServer()` so that the very first change, to
        // connecting, is recorded too.
        QSignalSpy stateSpy(&client, &PusherClient::stateChanged);
        QSignalSpy connectedSpy(&client, &PusherClient::connected);
        client.connectToServer();
        QVERIFY(connectedSpy.wait(5000));
        QCOMPARE(states(stateSpy), (QStringList{QStringLiteral("connecting"), QStringLiteral("connected")}));
        QCOMPARE(connectedSpy.at(0).at(0).toString(), client.socketId());
        // The server chooses the ID, so only its shape can be checked: two runs of digits joined
        // by a dot, as in "111.222".
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(client.socketId()).hasMatch());
        QCOMPARE(server->connectionCount(), 1);

        client.connectToServer(); // already connected: nothing happens
        QCOMPARE(stateSpy.size(), 2);
    }

    // Both body formats must lead to the same subscription; the row also names the content type
    // that the authoriser should see.
    void subscribesPrivateChannel_data()
    {
        QTest::addColumn<AuthBodyFormat>("format");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("json body") << AuthBodyFormat::json << QByteArray("application/json");
        QTest::newRow("form body") << AuthBodyFormat::Form << QByteArray("application/x-www-form-urlencoded");
    }
    void subscribesPrivateChannel()
    {
        QFETCH(AuthBodyFormat, format);
        QFETCH(QByteArray, contentType);

        PusherOptions options = optionsFor(server->port(), authoriser->url());
        options.authBodyFormat = format;
        // Collects one "channel/socket ID" entry per call, so a single comparison later proves
        // both that the callback got the right arguments and that it was asked just once.
        QStringList askedFor;
        PusherClient client(options, [&askedFor](const QString &channel, const QString &socketId, auto reply) {
            askedFor << channel + QLatin1Char('/') + socketId;
            reply({{"Authorization", "Bearer " + TestAuthoriser::kToken}});
        });
        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);

        QPointer<PusherChannel> channel = client.subscribe(kPrivate);
        QVERIFY(channel);
        // The repeated call must not start a second subscription either; the single entry in
        // `askedFor` and the single authoriser request below confirm it.
        QCOMPARE(client.subscribe(kPrivate), channel.data()); // same name, same channel
        // Attaching after `subscribe()` misses nothing: the answer needs a round trip to the
        // authoriser and the server, and the event loop does not run until the wait below.
        QSignalSpy subscribedSpy(channel, &PusherChannel::subscribed);
        EventLog log;
        log.attach(channel, this);
        int bound = 0;
        // `bind()` delivers one named event, whereas the log's `eventReceived` sees every event on
        // the channel. Both paths are checked against the same messages.
        channel->bind(QStringLiteral("message.received"), this, [&bound](const QJsonValue &) { ++bound; });

        QVERIFY(subscribedSpy.wait(5000));
        COMPARE_STATE(channel->state(), PusherChannel::State::subscribed);
        QCOMPARE(server->subscriberCount(kPrivate), 1);
        QCOMPARE(askedFor, QStringList{kPrivate + QLatin1Char('/') + client.socketId()});
        QCOMPARE(authoriser->requests.size(), 1);
        const TestAuthoriser::Request request = authoriser->requests.first();
        QCOMPARE(request.socketId, client.socketId());
        QCOMPARE(request.channel, kPrivate);
        QCOMPARE(request.contentType, contentType);
        QCOMPARE(request.accept, QByteArray("application/json"));
        QCOMPARE(request.authorization, "Bearer " + TestAuthoriser::kToken);

        const QJsonObject payload{{QStringLiteral("message"), QJsonObject{{QStringLiteral("id"), 5}}}};
        server->publish(kPrivate, QStringLiteral("message.received"), payload);
        // Frames on one connection arrive in order, so once "barrier" is seen the earlier message
        // has been handled. That lets the next two lines demand exactly 1 without waiting, and a
        // duplicate would be caught.
        server->publish(kPrivate, QStringLiteral("barrier"), {});
        QTRY_COMPARE(log.count(QStringLiteral("barrier")), 1);
        QCOMPARE(log.count(QStringLiteral("message.received")), 1);
        QCOMPARE(bound, 1);
        const int index = int(log.names.indexOf(QStringLiteral("message.received")));
        QVERIFY(index >= 0);
        // The data arrives as the server sent it: a JSON-encoded string.
        server->publish(kPrivate, QStringLiteral("message.received"), payload);
        // Waiting for the second message makes it the newest event, so `lastData` now belongs to
        // it and no longer to the barrier.
        QTRY_COMPARE(bound, 2);
        QVERIFY(log.lastData.isString());
        QCOMPARE(QJsonDocument::fromJson(log.lastData.toString().toUtf8()).object(), payload);
    }

    // Only the forged row gives the client a signature to send, so there the refusal comes from
    // the PusherServer. In the others the authoriser supplies none, and the client has to fail the
    // subscription by itself.
    void refusedSubscription_data()
    {
        QTest::addColumn<TestAuthoriser::Mode>("mode");
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("forged signature") << TestAuthoriser::Mode::Forge << TestAuthoriser::kToken;
        QTest::newRow("authoriser says 403") << TestAuthoriser::Mode::Forbidden << TestAuthoriser::kToken;
        QTest::newRow("wrong bearer token") << TestAuthoriser::Mode::Sign << QByteArray("stale-token");
        QTest::newRow("answer without auth") << TestAuthoriser::Mode::NoAuth << TestAuthoriser::kToken;
    }
    void refusedSubscription()
    {
        QFETCH(TestAuthoriser::Mode, mode);
        QFETCH(QByteArray, token);
        authoriser->mode = mode;

        PusherClient client(optionsFor(server->port(), authoriser->url()), bearer(token));
        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
        PusherChannel *channel = client.subscribe(kPrivate);
        QVERIFY(channel);
        QSignalSpy failedSpy(channel, &PusherChannel::subscriptionFailed);
        QVERIFY(failedSpy.wait(5000));
        // The signal's first argument is the reason, which must never be blank.
        QVERIFY(!failedSpy.at(0).at(0).toString().isEmpty());
        COMPARE_STATE(channel->state(), PusherChannel::State::refused);
        QCOMPARE(server->subscriberCount(kPrivate), 0);
        // A refused channel is not a connection failure: the client stays connected and other
        // channels could still be used.
        COMPARE_STATE(client.state(), ConnectionState::connected);
    }

    // With no connection there is no socket ID to authorise, so the call returns null with a
    // reason. It must not queue the channel for later either, which the empty name list shows.
    void subscribeNeedsConnection()
    {
        PusherClient client(optionsFor(server->port(), authoriser->url()), bearer());
        QString error;
        QCOMPARE(client.subscribe(kPrivate, &error), nullptr);
        QVERIFY(!error.isEmpty());
        QVERIFY(client.channelNames().isEmpty());
    }

    // Proving that nothing arrives needs a marker: the "sentinel" channel shares the connection
    // and stays subscribed, so its event shows when anything sent earlier would have come through.
    void unsubscribeStopsEvents()
    {
        PusherClient client(optionsFor(server->port(), authoriser->url()), bearer());
        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
        QPointer<PusherChannel> channel = client.subscribe(kPrivate);
        PusherChannel *sentinel = client.subscribe(QStringLiteral("sentinel"));
        EventLog log;
        log.attach(channel, this);
        EventLog sentinelLog;
        sentinelLog.attach(sentinel, this);
        QTRY_COMPARE(server->subscriberCount(kPrivate), 1);
        TRY_COMPARE_STATE(sentinel->state(), PusherChannel::State::subscribed);

        channel->unsubscribe();
        // The client forgets the name at once, so this is compared without waiting. The server's
        // count and the deletion of the channel object follow through the event loop and are
        // polled.
        QCOMPARE(client.channelNames(), QStringList{QStringLiteral("sentinel")});
        QTRY_COMPARE(server->subscriberCount(kPrivate), 0);
        QTRY_VERIFY(!channel); // deleted once unsubscribed

        server->publish(kPrivate, QStringLiteral("message.received"), {});
        server->publish(QStringLiteral("sentinel"), QStringLiteral("barrier"), {});
        // The barrier was published second over the same connection. Its arrival means a stray
        // "message.received" would already be in `log`, so the zero below is conclusive.
        QTRY_COMPARE(sentinelLog.count(QStringLiteral("barrier")), 1);
        QCOMPARE(log.count(QStringLiteral("message.received")), 0);
    }

    // An authoriser answering after its channel or client is gone is ignored.
    void lateAuthoriserAnswer_data()
    {
        QTest::addColumn<bool>("destroyClient");
        QTest::newRow("channel unsubscribed") << false;
        QTest::newRow("client destroyed") << true;
    }
    void lateAuthoriserAnswer()
    {
        QFETCH(bool, destroyClient);
        // Holds the withheld reply. It is declared before `client` because the authoriser lambda
        // refers to it and must not outlive it.
        std::function<void(const AuthHeaders &)> pending;
        auto client = std::make_unique<PusherClient>(
            optionsFor(server->port(), authoriser->url()),
            [&pending](const QString &channel, const QString &, std::function<void(const AuthHeaders &)> reply) {
                // Only `kPrivate` is held back. Other channels are answered at once, so the test
                // can use one to see that the client still works.
                if (channel == kPrivate)
                    pending = std::move(reply);
                else
                    reply({{"Authorization", "Bearer " + TestAuthoriser::kToken}});
            });
        client->connectToServer();
        TRY_COMPARE_STATE(client->state(), ConnectionState::connected);
        QVERIFY(client->subscribe(kPrivate));
        // No waiting here: the authoriser is called from within `subscribe()`, so the reply is
        // already stored.
        QVERIFY(pending);

        if (destroyClient) {
            client.reset();
            // Calling the reply after the client is destroyed must do nothing. Waiting for the
            // connection count to drop runs the event loop, which gives a wrongly sent authoriser
            // request the chance to show up.
            pending({{"Authorization", "Bearer " + TestAuthoriser::kToken}});
            QTRY_COMPARE(server->connectionCount(), 0);
            QVERIFY(authoriser->requests.isEmpty());
            return;
        }
        client->unsubscribe(kPrivate);
        pending({{"Authorization", "Bearer " + TestAuthoriser::kToken}});
        // A second private channel takes the whole route through authoriser and server. When it is
        // subscribed, the one recorded request must be its own, which shows that the late answer
        // for `kPrivate` sent none.
        PusherChannel *other = client->subscribe(QStringLiteral("private-conversation.3"));
        TRY_COMPARE_STATE(other->state(), PusherChannel::State::subscribed);
        QCOMPARE(authoriser->requests.size(), 1);
        QCOMPARE(authoriser->requests.first().channel, QStringLiteral("private-conversation.3"));
        QCOMPARE(server->subscriberCount(kPrivate), 0);
    }

    // What the first frames of a server do to the connection attempt.
    void handshake_data()
    {
        QTest::addColumn<QString>("firstFrame"); // empty: say nothing
        QTest::addColumn<int>("closeCode");      // 0: keep the socket open
        QTest::addColumn<bool>("connects");

        // Nothing is sent and nothing is closed, so this row ends through `connectTimeout`, after
        // 1500 ms. The rows with unusable data also keep the socket open: the client must give up
        // by itself.
        QTest::newRow("never established") << QString() << 0 << false;
        QTest::newRow("no socket id")
            << QStringLiteral("{\"event\":\"pusher:connection_established\",\"data\":\"{\\\"activity_timeout\\\":120}\"}") << 0
            << false;
        QTest::newRow("data not JSON")
            << QStringLiteral("{\"event\":\"pusher:connection_established\",\"data\":\"{oops\"}") << 0 << false;
        // Most servers encode `data` as a string, but a plain object has to work as well; this is
        // the one row that connects.
        QTest::newRow("data as object")
            << QStringLiteral("{\"event\":\"pusher:connection_established\",\"data\":{\"socket_id\":\"1.2\"}}") << 0 << true;
        QTest::newRow("unknown app")
            << QStringLiteral("{\"event\":\"pusher:error\",\"data\":{\"code\":4001,\"message\":\"Application does not exist\"}}")
            << 4001 << false;
        QTest::newRow("closed at once") << QString() << 1000 << false;
    }
    void handshake()
    {
        QFETCH(QString, firstFrame);
        QFETCH(int, closeCode);
        QFETCH(bool, connects);

        ScriptedServer scripted;
        // Scripts the server's whole side: at most one frame, then a close if a code is given. The
        // order matters for "unknown app", where the error frame has to go out before the close.
        scripted.onConnect = [&](QWebSocket *socket) {
            if (!firstFrame.isEmpty())
                socket->sendTextMessage(firstFrame);
            if (closeCode)
                socket->close(QWebSocketProtocol::CloseCode(closeCode));
        };
        PusherClient client(optionsFor(scripted.port()));
        QSignalSpy stateSpy(&client, &PusherClient::stateChanged);
        QSignalSpy errorSpy(&client, &PusherClient::errorOccurred);
        client.connectToServer();

        if (connects) {
            TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
            QCOMPARE(client.socketId(), QStringLiteral("1.2"));
            return;
        }
        QVERIFY(errorSpy.wait(5000));
        QVERIFY(!errorSpy.at(0).at(0).toString().isEmpty());
        COMPARE_STATE(client.state(), ConnectionState::error);
        // A first attempt that fails goes straight to error, with no "reconnecting" in between.
        // Retrying is kept for connections that were once established, as
        // `keepsRetryingUntilServerReturns()` shows.
        QCOMPARE(states(stateSpy), (QStringList{QStringLiteral("connecting"), QStringLiteral("error")}));
        QCOMPARE(scripted.sockets.size(), 1);
        QVERIFY(client.socketId().isEmpty());
    }

    void junkFramesAreDropped()
    {
        // Covers text that isn't JSON or isn't an object, a missing, empty or non-string event, a
        // second handshake with another socket ID, errors without a usable code, an event for a
        // channel nobody subscribed to, and a success frame whose channel is an array.
        const QStringList junk{
            QStringLiteral("not json"),
            QString(),
            QStringLiteral("[1,2]"),
            QStringLiteral("{}"),
            QStringLiteral("{\"event\":\"\"}"),
            QStringLiteral("{\"event\":7,\"channel\":\"news\"}"),
            QStringLiteral("{\"data\":\"{}\",\"channel\":\"news\"}"),
            QStringLiteral("{\"event\":\"pusher:connection_established\",\"data\":{\"socket_id\":\"9.9\"}}"),
            QStringLiteral("{\"event\":\"pusher:error\",\"data\":\"garbage\"}"),
            QStringLiteral("{\"event\":\"pusher:error\",\"data\":{\"code\":\"4001\"}}"),
            QStringLiteral("{\"event\":\"news-event\",\"channel\":\"elsewhere\",\"data\":{}}"),
            QStringLiteral("{\"event\":\"pusher_internal:subscription_succeeded\",\"channel\":[\"news\"]}"),
        };
        ScriptedServer scripted;
        scripted.onConnect = [](QWebSocket *socket) { ScriptedServer::establish(socket); };
        // Waits for the subscribe frame so that the junk arrives while the subscription is
        // pending, then confirms it and sends one real event. A client that stumbled on any of the
        // junk would not get that far.
        scripted.onFrame = [&junk](QWebSocket *socket, const QJsonObject &frame) {
            if (frame.value(QStringLiteral("event")).toString() != QLatin1String("pusher:subscribe"))
                return;
            for (const QString &text : junk)
                socket->sendTextMessage(text);
            // The length is given explicitly because the second byte is zero, which would
            // otherwise end the string.
            socket->sendBinaryMessage(QByteArray("\xff\x00", 2));
            socket->sendTextMessage(QStringLiteral(
                "{\"event\":\"pusher_internal:subscription_succeeded\",\"channel\":\"news\",\"data\":\"{}\"}"));
            socket->sendTextMessage(QStringLiteral("{\"event\":\"news-event\",\"channel\":\"news\",\"data\":\"{\\\"n\\\":1}\"}"));
        };

        PusherClient client(optionsFor(scripted.port()));
        QSignalSpy stateSpy(&client, &PusherClient::stateChanged);
        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
        PusherChannel *channel = client.subscribe(QStringLiteral("news"));
        EventLog log;
        log.attach(channel, this);
        // The real event was sent last, so its arrival means all the junk has been processed and
        // the checks below can be made at once.
        QTRY_COMPARE(log.count(QStringLiteral("news-event")), 1);
        QCOMPARE(log.lastData, QJsonValue(QStringLiteral("{\"n\":1}")));
        COMPARE_STATE(channel->state(), PusherChannel::State::subscribed);
        // Still the ID from `establish()`; the repeated handshake in the junk offered "9.9" and
        // must not replace it.
        QCOMPARE(client.socketId(), QStringLiteral("111.222"));
        QCOMPARE(states(stateSpy), (QStringList{QStringLiteral("connecting"), QStringLiteral("connected")}));
        QCOMPARE(scripted.sockets.size(), 1);
    }

    // We ping after the activity time-out; a silent server is left for a new connection.
    void keepAlive_data()
    {
        QTest::addColumn<bool>("serverAnswers");
        QTest::newRow("server answers pings") << true;
        QTest::newRow("server stays silent") << false;
    }
    // Covers both directions: the client answers the server's ping in either row, and its own
    // pings decide whether the connection is kept.
    void keepAlive()
    {
        QFETCH(bool, serverAnswers);
        ScriptedServer scripted;
        scripted.onConnect = [](QWebSocket *socket) {
            ScriptedServer::establish(socket);
            socket->sendTextMessage(QStringLiteral("{\"event\":\"pusher:ping\",\"data\":{}}"));
        };
        scripted.onFrame = [serverAnswers](QWebSocket *socket, const QJsonObject &frame) {
            if (serverAnswers && frame.value(QStringLiteral("event")).toString() == QLatin1String("pusher:ping"))
                socket->sendTextMessage(QStringLiteral("{\"event\":\"pusher:pong\",\"data\":{}}"));
        };
        PusherOptions options = optionsFor(scripted.port());
        // Overrides the 120 that `establish()` announces. With no answer, the client pings after
        // about 150 ms, gives up 300 ms later and reconnects after the 50 ms base delay, so a
        // second socket appears at roughly half a second.
        options.activityTimeout = 150ms;
        options.pongTimeout = 300ms;
        PusherClient client(options);
        QSignalSpy reconnectingSpy(&client, &PusherClient::reconnecting);
        client.connectToServer();

        QTRY_VERIFY(scripted.receivedCount(QStringLiteral("pusher:pong")) >= 1); // answer to the server's ping
        if (serverAnswers) {
            // Several pings in a row show that each pong restarts the cycle and that the
            // connection is not merely surviving the first one.
            QTRY_VERIFY_WITH_TIMEOUT(scripted.receivedCount(QStringLiteral("pusher:ping")) >= 3, 5000);
            COMPARE_STATE(client.state(), ConnectionState::connected);
            QCOMPARE(scripted.sockets.size(), 1);
            QCOMPARE(reconnectingSpy.size(), 0);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(scripted.sockets.size(), 2, 5000);
            QCOMPARE(reconnectingSpy.size(), 1);
            // Checked as soon as the second connection appears, before that one has been idle long
            // enough to ping. The single ping therefore belongs to the first connection: the
            // client does not ask again before leaving.
            QCOMPARE(scripted.receivedCount(QStringLiteral("pusher:ping")), 1);
            TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
        }
    }

    // How an established connection ends decides whether we come back.
    void serverEndsConnection_data()
    {
        // The code decides: 1000, 4100, 4200 and a lost connection are retried, 4009 is not. In
        // the last row the socket closes with 1000, which alone would mean a retry, but the 4004
        // in the error frame before it takes precedence.
        QTest::addColumn<QString>("errorFrame");
        QTest::addColumn<int>("closeCode"); // -1: abort the TCP connection
        QTest::addColumn<bool>("reconnects");
        QTest::newRow("connection lost") << QString() << -1 << true;
        QTest::newRow("normal close") << QString() << 1000 << true;
        QTest::newRow("close 4200, come back") << QString() << 4200 << true;
        QTest::newRow("close 4100, back off") << QString() << 4100 << true;
        QTest::newRow("close 4009, do not come back") << QString() << 4009 << false;
        QTest::newRow("pusher:error 4004 then close")
            << QStringLiteral("{\"event\":\"pusher:error\",\"data\":{\"code\":4004,\"message\":\"Over capacity\"}}") << 1000
            << false;
    }
    void serverEndsConnection()
    {
        QFETCH(QString, errorFrame);
        QFETCH(int, closeCode);
        QFETCH(bool, reconnects);

        ScriptedServer scripted;
        scripted.onConnect = [](QWebSocket *socket) { ScriptedServer::establish(socket); };
        PusherClient client(optionsFor(scripted.port()));
        QSignalSpy stateSpy(&client, &PusherClient::stateChanged);
        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);

        // The server's end of the connection; the client has just reached connected, so the list
        // holds exactly this one.
        QWebSocket *socket = scripted.sockets.first();
        if (!errorFrame.isEmpty())
            socket->sendTextMessage(errorFrame);
        // A negative code stands for a lost connection: `abort()` drops the socket without a
        // closing handshake, so the client gets no close code from the server.
        if (closeCode < 0)
            socket->abort();
        else
            socket->close(QWebSocketProtocol::CloseCode(closeCode));

        if (reconnects) {
            QTRY_COMPARE(scripted.sockets.size(), 2);
            TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
            QCOMPARE(states(stateSpy),
                     (QStringList{QStringLiteral("connecting"), QStringLiteral("connected"), QStringLiteral("disconnected"), QStringLiteral("reconnecting"), QStringLiteral("connecting"), QStringLiteral("connected")}));
        } else {
            TRY_COMPARE_STATE(client.state(), ConnectionState::error);
            // A final refusal goes from connected directly to error, without passing through
            // disconnected or reconnecting.
            QCOMPARE(states(stateSpy), (QStringList{QStringLiteral("connecting"), QStringLiteral("connected"), QStringLiteral("error")}));
            QCOMPARE(scripted.sockets.size(), 1);
        }
    }

    void reconnectsAndResubscribes()
    {
        int authorisations = 0;
        // The authoriser counts its calls, because a signature is tied to a socket ID and a new
        // connection therefore needs a new one.
        PusherClient client(optionsFor(server->port(), authoriser->url()),
                            [&authorisations](const QString &, const QString &, auto reply) {
                                ++authorisations;
                                reply({{"Authorization", "Bearer " + TestAuthoriser::kToken}});
                            });
        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
        PusherChannel *privateChannel = client.subscribe(kPrivate);
        PusherChannel *publicChannel = client.subscribe(QStringLiteral("news"));
        TRY_COMPARE_STATE(privateChannel->state(), PusherChannel::State::subscribed);
        TRY_COMPARE_STATE(publicChannel->state(), PusherChannel::State::subscribed);
        // Attached once, before the drop. The event at the end reaches it only if the same channel
        // object is carried over to the new connection.
        EventLog log;
        log.attach(privateChannel, this);
        const QString firstSocketId = client.socketId();
        // Created after the first connection, so it records just the changes caused by the drop.
        QSignalSpy stateSpy(&client, &PusherClient::stateChanged);

        server->dropAllConnections();
        QTRY_COMPARE(states(stateSpy), (QStringList{QStringLiteral("disconnected"), QStringLiteral("reconnecting"), QStringLiteral("connecting"), QStringLiteral("connected")}));
        QVERIFY(client.socketId() != firstSocketId);
        // Being connected again does not mean the channels are back: each resubscribes afterwards,
        // the private one after another authoriser round trip, so their states are polled.
        TRY_COMPARE_STATE(privateChannel->state(), PusherChannel::State::subscribed);
        TRY_COMPARE_STATE(publicChannel->state(), PusherChannel::State::subscribed);
        // One private channel over two connections makes 2; "news" adds nothing. The last request
        // must carry the new socket ID, as a signature for the old one would be refused.
        QCOMPARE(authorisations, 2);
        QCOMPARE(authoriser->requests.size(), 2);
        QCOMPARE(authoriser->requests.last().socketId, client.socketId());
        QCOMPARE(server->subscriberCount(kPrivate), 1);
        QCOMPARE(server->subscriberCount(QStringLiteral("news")), 1);

        server->publish(kPrivate, QStringLiteral("message.received"), {});
        QTRY_COMPARE(log.count(QStringLiteral("message.received")), 1);
    }

    // Failed attempts while the server is away do not end the retrying.
    void keepsRetryingUntilServerReturns()
    {
        PusherClient client(optionsFor(server->port(), authoriser->url()), bearer());
        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
        PusherChannel *channel = client.subscribe(kPrivate);
        TRY_COMPARE_STATE(channel->state(), PusherChannel::State::subscribed);

        // Saved before closing, because the client's options hold this port and the server has to
        // come back on it.
        const quint16 port = server->port();
        QSignalSpy reconnectingSpy(&client, &PusherClient::reconnecting);
        server->close();
        // The first signal comes from the lost connection and the later ones from attempts that
        // failed. With delays of 50, 100 and 200 ms, three arrive well inside the time-out.
        QTRY_VERIFY_WITH_TIMEOUT(reconnectingSpy.size() >= 3, 5000);
        QVERIFY(client.state() != ConnectionState::error);

        QVERIFY(server->listen(QHostAddress::LocalHost, port));
        TRY_COMPARE_STATE_WITH_TIMEOUT(client.state(), ConnectionState::connected, 5000);
        TRY_COMPARE_STATE(channel->state(), PusherChannel::State::subscribed);
        QCOMPARE(server->subscriberCount(kPrivate), 1);
    }

    void connectCutsBackOffShort()
    {
        PusherOptions options = optionsFor(server->port());
        // The 200 ms cap from `optionsFor()` does not shorten this, since a cap below the base is
        // ignored. The automatic retry is thus a minute away, and only the explicit connect below
        // can succeed within the test's wait.
        options.reconnectBaseDelay = 60s;
        PusherClient client(options);
        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
        server->dropAllConnections();
        TRY_COMPARE_STATE(client.state(), ConnectionState::reconnecting);

        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
    }

    void disconnectStopsReconnection_data()
    {
        QTest::addColumn<bool>("whileReconnecting");
        QTest::newRow("while connected") << false;
        QTest::newRow("while reconnecting") << true;
    }
    void disconnectStopsReconnection()
    {
        QFETCH(bool, whileReconnecting);
        PusherOptions options = optionsFor(server->port(), authoriser->url());
        // Gives the second row time to observe the reconnecting state, yet is short enough that
        // the 1000 ms wait at the end spans several delays of 100 and then 200 ms.
        options.reconnectBaseDelay = 100ms;
        PusherClient client(options, bearer());
        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
        QPointer<PusherChannel> channel = client.subscribe(kPrivate);
        QTRY_COMPARE(server->subscriberCount(kPrivate), 1);

        if (whileReconnecting) {
            server->dropAllConnections();
            TRY_COMPARE_STATE(client.state(), ConnectionState::reconnecting);
        }
        // Created after the first connect, so any signal it records would be an unwanted new
        // attempt.
        QSignalSpy connectingSpy(&client, &PusherClient::connecting);
        client.disconnectFromServer();
        // State, socket ID and channel names are cleared before `disconnectFromServer()` returns.
        // Deleting the channel object and closing the server's side take a turn of the event loop
        // and are polled.
        COMPARE_STATE(client.state(), ConnectionState::disconnected);
        QVERIFY(client.socketId().isEmpty());
        QVERIFY(client.channelNames().isEmpty());
        QTRY_VERIFY(!channel);
        QTRY_COMPARE(server->connectionCount(), 0);
        QCOMPARE(server->subscriberCount(kPrivate), 0);
        // Several back-off periods pass without a new attempt.
        QVERIFY(!connectingSpy.wait(1000));

        // A later connect starts afresh.
        client.connectToServer();
        TRY_COMPARE_STATE(client.state(), ConnectionState::connected);
    }

private:
    // The authoriser points at the server, so it is declared second; members are destroyed in
    // reverse, which keeps the order right even without `cleanup()`.
    std::unique_ptr<PusherServer> server;
    std::unique_ptr<TestAuthoriser> authoriser;
};


// Runs the tests under a QCoreApplication, which supplies the event loop that sockets and timers
// need without requiring a display. The `.moc` include after it is needed because the `Q_OBJECT`
// class is defined in a source file.
QTEST_GUILESS_MAIN(TestPusherClient)
#include "tst_pusher_client.moc"
