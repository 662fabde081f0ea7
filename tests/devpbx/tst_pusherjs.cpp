// The reference JavaScript Pusher client (pusher-js) against devpbx: it
// connects to the real-time port from the broadcasting configuration,
// authorises private channels through devpbx's auth endpoint with a user's
// bearer token, and receives the events that REST requests and dev controls
// trigger. Channels the user may not listen on are refused.
#include "DevPbxClient.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// Drives one node process for the whole class: subscribe() writes command lines to its stdin, and
// each line it prints is parsed as JSON and appended to m_lines. The tests don't handle events as
// they come in; they poll find() and findEvent() over that growing list until a match appears or a
// timeout ends the test. Order matters, because Qt Test runs the slots as declared and the first
// test makes the subscriptions on which the two message tests receive. Old lines stay in the list,
// so events are told apart by message id.
class TestPusherJs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString prefix = qEnvironmentVariable("CORVANE_PUSHER_JS_DIR");
        // A failure in initTestCase keeps Qt Test from running the test functions, so nothing
        // below has to check for node or the package again.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()
                     && QFileInfo::exists(prefix + QStringLiteral("/node_modules/pusher-js/package.json")),
                 "pusher-js is not installed (the pusher_js fixture installs it with npm)");
        m_base = DevPbxClient::fixtureBaseUrl();
        QVERIFY2(!m_base.isEmpty(), "devpbx fixture ready file missing");
        m_alice = std::make_unique<DevPbxClient>(QUrl(m_base));
        QVERIFY(!m_alice->login(QStringLiteral("alice@northwind.test")).isEmpty());

        const QJsonObject config = m_alice->get(QStringLiteral("/api/v1/mobile/broadcasting/config"))[QStringLiteral("data")].toObject();
        QVERIFY(config.value(QStringLiteral("port")).toInt() > 0);
        // One signal may bring several lines or only part of one. canReadLine() leaves an
        // incomplete tail buffered until more arrives. Output that is not a JSON object becomes an
        // empty object, which matches no lookup.
        connect(&m_node, &QProcess::readyReadStandardOutput, this, [this] {
            while (m_node.canReadLine())
                m_lines << QJsonDocument::fromJson(m_node.readLine()).object();
        });
        // The script's stderr goes straight to the test's own stderr, which keeps diagnostics out
        // of the JSON stream read from stdout.
        m_node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_node.start(QStringLiteral("node"), {qEnvironmentVariable("CORVANE_PUSHER_JS_SCRIPT"), prefix,
                                              QString::number(config.value(QStringLiteral("port")).toInt()),
                                              config.value(QStringLiteral("auth_endpoint")).toString(),
                                              config.value(QStringLiteral("key")).toString(), m_alice->token()});
        QVERIFY(m_node.waitForStarted(10000));
        // waitForStarted() only proves that the process exists. Waiting for its "connected" line
        // keeps the tests from subscribing before the client has reported a connection.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("connected")).has_value(), 15000);
    }

    void cleanupTestCase()
    {
        // Closing stdin gives the script the chance to end by itself; it is killed only after five
        // seconds. The state check covers a process that never started or has already exited.
        if (m_node.state() != QProcess::NotRunning) {
            m_node.closeWriteChannel();
            if (!m_node.waitForFinished(5000))
                m_node.kill();
        }
    }

    void ownChannelsAuthoriseOthersAreRefused()
    {
        subscribe(QStringLiteral("private-conversation.6"));
        subscribe(QStringLiteral("private-phone-number.1"));
        subscribe(QStringLiteral("private-conversation.99999"));
        // The answers may come in any order, since each wait searches all lines received so far.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("subscribed"), QStringLiteral("private-conversation.6")).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("subscribed"), QStringLiteral("private-phone-number.1")).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("subscription_error"), QStringLiteral("private-conversation.99999")).has_value(), 10000);
    }

    void inboundMessageArrivesOnBothChannels()
    {
        DevPbxClient dev{QUrl(m_base)};
        const ApiReply r = dev.post(QStringLiteral("/dev/sms/inbound"), {{"conversation_id", 6}, {"content", "Ping from the carrier"}});
        QCOMPARE(r.status, 201);
        const int id = r[QStringLiteral("data")].toObject().value(QStringLiteral("id")).toInt();
        for (const QString &channel : {QStringLiteral("private-conversation.6"), QStringLiteral("private-phone-number.1")}) {
            QTRY_VERIFY_WITH_TIMEOUT(findEvent(channel, QStringLiteral("message.received"), id).has_value(), 10000);
            // Dereferencing the optional is fine here, because the wait above leaves the function
            // when no event is found.
            const QJsonObject message = findEvent(channel, QStringLiteral("message.received"), id)->value(QStringLiteral("data"))
                                            .toObject().value(QStringLiteral("message")).toObject();
            QCOMPARE(message.value(QStringLiteral("content")).toString(), QStringLiteral("Ping from the carrier"));
            QCOMPARE(message.value(QStringLiteral("direction")).toString(), QStringLiteral("inbound"));
        }
    }

    // A colleague's reply through the REST API, then its delivery.
    void sentMessageAndStatusArrive()
    {
        DevPbxClient ben{QUrl(m_base)};
        QVERIFY(!ben.login(QStringLiteral("ben@northwind.test")).isEmpty());
        const ApiReply r = ben.post(QStringLiteral("/api/v1/mobile/sms/conversations/6/messages"), {{"content", "Pong"}, {"type", "sms"}});
        QCOMPARE(r.status, 201);
        const int id = r[QStringLiteral("data")].toObject().value(QStringLiteral("id")).toInt();
        QTRY_VERIFY_WITH_TIMEOUT(findEvent(QStringLiteral("private-conversation.6"), QStringLiteral("message.sent"), id).has_value(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(findEvent(QStringLiteral("private-conversation.6"), QStringLiteral("message.status.updated"), id).has_value(), 10000);
        const QJsonObject status = findEvent(QStringLiteral("private-conversation.6"), QStringLiteral("message.status.updated"), id)
                                       ->value(QStringLiteral("data")).toObject();
        // findEvent() returns the earliest match, so the first status update for this message must
        // already say "delivered"; an earlier update with another status would fail here.
        QCOMPARE(status.value(QStringLiteral("status")).toString(), QStringLiteral("delivered"));
    }

private:
    void subscribe(const QString &channel)
    {
        m_node.write("subscribe " + channel.toUtf8() + '\n');
    }
    // Returns the earliest line of this type. An empty channel matches every line, as needed for
    // "connected", which is looked up without one.
    std::optional<QJsonObject> find(const QString &type, const QString &channel = QString()) const
    {
        for (const QJsonObject &line : m_lines) {
            if (line.value(QStringLiteral("type")).toString() == type
                && (channel.isEmpty() || line.value(QStringLiteral("channel")).toString() == channel))
                return line;
        }
        return std::nullopt;
    }
    std::optional<QJsonObject> findEvent(const QString &channel, const QString &event, int messageId) const
    {
        for (const QJsonObject &line : m_lines) {
            if (line.value(QStringLiteral("type")).toString() != QLatin1String("event")
                || line.value(QStringLiteral("channel")).toString() != channel
                || line.value(QStringLiteral("event")).toString() != event)
                continue;
            const QJsonObject data = line.value(QStringLiteral("data")).toObject();
            // Events carry the id in one of two places: {"message_id": 12} and {"message": {"id":
            // 12}} both give 12. With neither present the result is 0.
            const int id = data.contains(QStringLiteral("message_id"))
                ? data.value(QStringLiteral("message_id")).toInt()
                : data.value(QStringLiteral("message")).toObject().value(QStringLiteral("id")).toInt();
            if (id == messageId)
                return line;
        }
        return std::nullopt;
    }

    QString m_base;
    std::unique_ptr<DevPbxClient> m_alice;
    QProcess m_node;
    QList<QJsonObject> m_lines;
};

QTEST_GUILESS_MAIN(TestPusherJs)
#include "tst_pusherjs.moc"
