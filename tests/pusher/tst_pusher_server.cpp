// devpbx's Pusher server driven by a bare QWebSocket speaking the protocol by hand.

#include "PusherServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

using corvane::devpbx::PusherServer;

namespace {

// Must agree with the default path of RawClient, which spells the key out as /app/devkey.
const QString kKey = QStringLiteral("devkey");
const QString kSecret = QStringLiteral("devsecret");

// One raw protocol connection with its received frames.
class RawClient : public QObject
{
public:
    explicit RawClient(quint16 port, const QString &path = QStringLiteral("/app/devkey"))
    {
        // Frames are appended and never removed, so an index from find() stays valid while more
        // arrive. Text that is not a JSON object still takes a place in the list, as an empty
        // object.
        connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
    }

    // data may be any JSON value, because the tests send it both as an object and as a string
    // holding encoded JSON. The channel of a subscription belongs inside data, not beside event.
    void send(const QString &event, const QJsonValue &data)
    {
        socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}})
                .toJson(QJsonDocument::Compact)));
    }

    // Index of the first frame with this event (and channel), or -1.
    int find(const QString &event, const QString &channel = {}) const
    {
        for (int i = 0; i < frames.size(); ++i) {
            if (frames[i].value(QStringLiteral("event")).toString() == event
                && (channel.isEmpty() || frames[i].value(QStringLiteral("channel")).toString() == channel))
                return i;
        }
        return -1;
    }

    // Counts all matches, so that a test expecting 1 also fails on a duplicate, which find() would
    // hide.
    int count(const QString &event) const
    {
        int n = 0;
        for (const QJsonObject &frame : frames)
            n += frame.value(QStringLiteral("event")).toString() == event ? 1 : 0;
        return n;
    }

    // Decodes twice: the frame is already parsed, but its data field is a string that holds JSON
    // itself. index must come from a successful find(), not be -1. Data sent as a plain object
    // gives an empty result here, so pusher:error frames are read directly instead.
    QJsonObject decodedData(int index) const
    {
        return QJsonDocument::fromJson(frames[index].value(QStringLiteral("data")).toString().toUtf8()).object();
    }

    // Waits for connection_established and returns the socket id.
    QString waitEstablished()
    {
        // qWaitFor() is used because the QTRY macros leave the function with a bare return, which
        // does not compile in one that returns a QString. After 5 s without a greeting the caller
        // gets an empty string.
        if (!QTest::qWaitFor([this] { return find(QStringLiteral("pusher:connection_established")) >= 0; }, 5000))
            return {};
        return decodedData(find(QStringLiteral("pusher:connection_established")))
            .value(QStringLiteral("socket_id"))
            .toString();
    }

    QWebSocket socket;
    QList<QJsonObject> frames;
};

} // namespace

class TestPusherServer : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and every data row, so connection and
    // subscriber counts start at zero each time. Port 0 picks a free port, which the clients read
    // back through port().
    void init()
    {
        server = std::make_unique<PusherServer>(kKey, kSecret);
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
        QVERIFY(server->port() != 0);
    }
    // The clients are locals of the test functions and are gone by now, so the server is destroyed
    // after them.
    void cleanup() { server.reset(); }

    // Signing needs no connection, so this server never listens. The expected text is the
    // application key, a colon and 64 hex digits; a wrong prefix fails as surely as a wrong
    // digest.
    void signatureMatchesThePusherDocumentation()
    {
        // The worked example of the Pusher authentication documentation.
        PusherServer documented(QStringLiteral("278d425bdf160c739803"), QStringLiteral("7ad3773142a6692b25b8"));
        QCOMPARE(documented.authSignature(QStringLiteral("1234.1234"), QStringLiteral("private-foobar")),
                 QStringLiteral("278d425bdf160c739803:58df8b0c36d6982b82c3ecf6b4662e34fe8c25bba48f5369f135bf843651c3a4"));
    }

    void connectionEstablished()
    {
        // Set before the client connects, because the value is read back from the greeting frame.
        server->setActivityTimeout(42);
        RawClient client(server->port());
        const QString socketId = client.waitEstablished();
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(socketId).hasMatch());
        const int index = client.find(QStringLiteral("pusher:connection_established"));
        QVERIFY2(client.frames[index].value(QStringLiteral("data")).isString(), "data must be a JSON-encoded string");
        QCOMPARE(client.decodedData(index).value(QStringLiteral("activity_timeout")).toInt(), 42);
        QCOMPARE(server->connectionCount(), 1);

        RawClient other(server->port());
        QVERIFY(other.waitEstablished() != socketId);
    }

    // The three wrong addresses share code 4001, while a right address with an old protocol has
    // its own code, 4007. The last row therefore also shows that the query is looked at once the
    // key matches.
    void refusesUnknownApplication_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("code");
        QTest::newRow("wrong key") << QStringLiteral("/app/otherkey") << 4001;
        QTest::newRow("no key") << QStringLiteral("/app/") << 4001;
        QTest::newRow("other path") << QStringLiteral("/devkey") << 4001;
        QTest::newRow("protocol too old") << QStringLiteral("/app/devkey?protocol=4") << 4007;
    }
    void refusesUnknownApplication()
    {
        QFETCH(QString, path);
        QFETCH(int, code);
        RawClient client(server->port(), path);
        // The client has already begun to connect, but its signals are delivered by the event
        // loop, which first runs inside wait(). The spy is therefore in time to see the
        // disconnect.
        QSignalSpy closed(&client.socket, &QWebSocket::disconnected);
        QVERIFY(closed.wait(5000));
        const int error = client.find(QStringLiteral("pusher:error"));
        QVERIFY(error >= 0);
        // The code is checked twice, in the error frame and as the WebSocket close code, since a
        // client may look at either. Here data is a plain object and not an encoded string.
        QCOMPARE(client.frames[error].value(QStringLiteral("data")).toObject().value(QStringLiteral("code")).toInt(), code);
        QCOMPARE(int(client.socket.closeCode()), code);
        QCOMPARE(client.find(QStringLiteral("pusher:connection_established")), -1);
    }

    // The counterpart of the refused protocol=4 row: version 7 passes, and the additional client
    // and version parameters do not spoil the match of the path.
    void acceptsProtocolQuery()
    {
        RawClient client(server->port(), QStringLiteral("/app/devkey?protocol=7&client=js&version=8.4.0"));
        QVERIFY(!client.waitEstablished().isEmpty());
    }

    // Other tests build on this answer. Frames on one connection keep their order, so once the
    // pong is in, whatever the server sent before it is in too.
    void pingIsAnswered()
    {
        RawClient client(server->port());
        QVERIFY(!client.waitEstablished().isEmpty());
        client.send(QStringLiteral("pusher:ping"), QJsonObject{});
        QTRY_COMPARE(client.count(QStringLiteral("pusher:pong")), 1);
    }

    // How each kind of subscription is answered, and whether events follow.
    void subscribe_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("auth"); // "{valid}" is replaced by the right signature
        QTest::addColumn<bool>("dataAsString");
        QTest::addColumn<bool>("accepted");

        // The words in braces are placeholders, because a signature depends on the socket id,
        // which is known only after connecting. subscribe() replaces them.
        QTest::newRow("public") << QStringLiteral("news") << QString() << false << true;
        QTest::newRow("private signed") << QStringLiteral("private-phone-number.7") << QStringLiteral("{valid}") << false << true;
        QTest::newRow("private signed, data as text") << QStringLiteral("private-conversation.3") << QStringLiteral("{valid}") << true << true;
        QTest::newRow("private without auth") << QStringLiteral("private-phone-number.7") << QString() << false << false;
        QTest::newRow("private forged") << QStringLiteral("private-phone-number.7")
                                        << QStringLiteral("devkey:0000000000000000000000000000000000000000000000000000000000000000")
                                        << false << false;
        // This row and the next carry genuine signatures made by the same server, but for another
        // channel or socket. They fail only if the check covers both values, which the all-zero
        // forgery cannot show.
        QTest::newRow("signature of another channel") << QStringLiteral("private-phone-number.7")
                                                      << QStringLiteral("{other-channel}") << false << false;
        QTest::newRow("signature of another socket") << QStringLiteral("private-phone-number.7")
                                                     << QStringLiteral("{other-socket}") << false << false;
        // Presence channels are refused even with a correct signature.
        QTest::newRow("presence") << QStringLiteral("presence-room") << QStringLiteral("{valid}") << false << false;
    }
    void subscribe()
    {
        QFETCH(QString, channel);
        QFETCH(QString, auth);
        QFETCH(bool, dataAsString);
        QFETCH(bool, accepted);

        RawClient client(server->port());
        const QString socketId = client.waitEstablished();
        QVERIFY(!socketId.isEmpty());
        // auth is a local copy of the column, so it can be overwritten with the real signature.
        // The forged text and the empty string pass through unchanged.
        if (auth == QLatin1String("{valid}"))
            auth = server->authSignature(socketId, channel);
        else if (auth == QLatin1String("{other-channel}"))
            auth = server->authSignature(socketId, QStringLiteral("private-phone-number.8"));
        else if (auth == QLatin1String("{other-socket}"))
            auth = server->authSignature(QStringLiteral("1.2"), channel);

        // An empty auth column leaves the field out altogether, as a client does for a public
        // channel.
        QJsonObject data{{QStringLiteral("channel"), channel}};
        if (!auth.isEmpty())
            data.insert(QStringLiteral("auth"), auth);
        // In the text form, data is a JSON string that contains a JSON document. toJson() indents
        // by default, so the server also has to cope with line breaks inside it.
        client.send(QStringLiteral("pusher:subscribe"),
                    dataAsString ? QJsonValue(QString::fromUtf8(QJsonDocument(data).toJson())) : QJsonValue(data));

        const QString answer = accepted ? QStringLiteral("pusher_internal:subscription_succeeded")
                                        : QStringLiteral("pusher:subscription_error");
        // Once the answer has arrived the request has been handled, so the subscriber count can be
        // compared at once without waiting.
        QTRY_VERIFY(client.find(answer, channel) >= 0);
        QCOMPARE(server->subscriberCount(channel), accepted ? 1 : 0);

        // A ping after the publication proves every earlier frame has arrived.
        server->publish(channel, QStringLiteral("message.received"), QJsonObject{{QStringLiteral("id"), 1}});
        client.send(QStringLiteral("pusher:ping"), QJsonObject{});
        QTRY_COMPARE(client.count(QStringLiteral("pusher:pong")), 1);
        QCOMPARE(client.count(QStringLiteral("message.received")), accepted ? 1 : 0);
    }

    void publishedEventShape()
    {
        RawClient client(server->port());
        QVERIFY(!client.waitEstablished().isEmpty());
        client.send(QStringLiteral("pusher:subscribe"), QJsonObject{{QStringLiteral("channel"), QStringLiteral("news")}});
        // Waits for the server to register the subscription, since the publish below reaches
        // current subscribers and the request is still on its way when send() returns.
        QTRY_COMPARE(server->subscriberCount(QStringLiteral("news")), 1);

        const QJsonObject payload{{QStringLiteral("message"), QJsonObject{{QStringLiteral("id"), 5}}}};
        server->publish(QStringLiteral("news"), QStringLiteral("message.sent"), payload);
        server->publish(QStringLiteral("elsewhere"), QStringLiteral("message.sent"), payload);
        QTRY_VERIFY(client.find(QStringLiteral("message.sent")) >= 0);
        const int index = client.find(QStringLiteral("message.sent"));
        QCOMPARE(client.frames[index].value(QStringLiteral("channel")).toString(), QStringLiteral("news"));
        // Checked before decoding, because decodedData() would turn an object into an empty one
        // and the comparison below would then fail without showing why.
        QVERIFY(client.frames[index].value(QStringLiteral("data")).isString());
        QCOMPARE(client.decodedData(index), payload);
    }

    void unsubscribeStopsEvents()
    {
        RawClient client(server->port());
        QVERIFY(!client.waitEstablished().isEmpty());
        client.send(QStringLiteral("pusher:subscribe"), QJsonObject{{QStringLiteral("channel"), QStringLiteral("news")}});
        QTRY_COMPARE(server->subscriberCount(QStringLiteral("news")), 1);
        client.send(QStringLiteral("pusher:unsubscribe"), QJsonObject{{QStringLiteral("channel"), QStringLiteral("news")}});
        // The server's own count tells when the request has been handled. Publishing sooner could
        // overtake the unsubscribe and deliver the event rightly.
        QTRY_COMPARE(server->subscriberCount(QStringLiteral("news")), 0);

        server->publish(QStringLiteral("news"), QStringLiteral("message.sent"), {});
        // The pong to this ping is the barrier that makes a count of zero meaningful; without it
        // the event might just be late.
        client.send(QStringLiteral("pusher:ping"), QJsonObject{});
        QTRY_COMPARE(client.count(QStringLiteral("pusher:pong")), 1);
        QCOMPARE(client.count(QStringLiteral("message.sent")), 0);
    }

    void badFramesAreDropped()
    {
        RawClient client(server->port());
        QVERIFY(!client.waitEstablished().isEmpty());
        // A second client sits on the news channel because the last junk frame is a client event
        // for that channel, and a relayed copy would turn up here.
        RawClient listener(server->port());
        QVERIFY(!listener.waitEstablished().isEmpty());
        listener.send(QStringLiteral("pusher:subscribe"), QJsonObject{{QStringLiteral("channel"), QStringLiteral("news")}});
        QTRY_COMPARE(server->subscriberCount(QStringLiteral("news")), 1);

        // Each frame breaks a different expectation: no JSON, an array, no event, an event that is
        // not a string, data whose text is not JSON, data that is a number, and no data at all.
        // The last is well formed but comes from a client that never subscribed.
        const QStringList junk{QStringLiteral("not json"),
                               QStringLiteral("[1,2,3]"),
                               QStringLiteral("{\"data\":{}}"),
                               QStringLiteral("{\"event\":42}"),
                               QStringLiteral("{\"event\":\"pusher:subscribe\",\"data\":\"{broken\"}"),
                               QStringLiteral("{\"event\":\"pusher:subscribe\",\"data\":7}"),
                               QStringLiteral("{\"event\":\"pusher:unsubscribe\"}"),
                               QStringLiteral("{\"event\":\"client-typing\",\"channel\":\"news\",\"data\":{}}")};
        for (const QString &frame : junk)
            client.socket.sendTextMessage(frame);
        // The length is given because the first byte is zero; taken as a C string, the array would
        // be empty.
        client.socket.sendBinaryMessage(QByteArray("\x00\x01", 2));
        client.send(QStringLiteral("pusher:ping"), QJsonObject{});
        // The ping was sent last on the same connection, so its pong shows that the server got
        // past all the junk and still serves this client.
        QTRY_COMPARE(client.count(QStringLiteral("pusher:pong")), 1);
        QCOMPARE(client.socket.state(), QAbstractSocket::ConnectedState);

        // The client event reached nobody.
        listener.send(QStringLiteral("pusher:ping"), QJsonObject{});
        // The client's pong came before this ping was sent, so the server had already dealt with
        // the client event. A relayed copy would precede this pong.
        QTRY_COMPARE(listener.count(QStringLiteral("pusher:pong")), 1);
        QCOMPARE(listener.count(QStringLiteral("client-typing")), 0);
    }

    void dropAllConnections()
    {
        // One client subscribes and the other does not, so the drop is tested for connections with
        // and without a channel.
        RawClient first(server->port());
        RawClient second(server->port());
        QVERIFY(!first.waitEstablished().isEmpty());
        QVERIFY(!second.waitEstablished().isEmpty());
        first.send(QStringLiteral("pusher:subscribe"), QJsonObject{{QStringLiteral("channel"), QStringLiteral("news")}});
        QTRY_COMPARE(server->subscriberCount(QStringLiteral("news")), 1);

        server->dropAllConnections();
        QTRY_COMPARE(first.socket.state(), QAbstractSocket::UnconnectedState);
        QTRY_COMPARE(second.socket.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(server->connectionCount(), 0);
        QCOMPARE(server->subscriberCount(QStringLiteral("news")), 0);

        // Only the connections are dropped: the server keeps listening on the same port and
        // accepts a new client.
        RawClient again(server->port());
        QVERIFY(!again.waitEstablished().isEmpty());
    }

private:
    std::unique_ptr<PusherServer> server;
};

// Runs the tests under a QCoreApplication, which supplies the event loop the sockets need without
// requiring a display.
QTEST_GUILESS_MAIN(TestPusherServer)
#include "tst_pusher_server.moc"
