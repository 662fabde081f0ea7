// devpbx's Pusher server against a client we did not write: pusher-js on Node.js.
// Fails at once when Node.js or pusher-js is missing (the pusher_js fixture
// installs pusher-js with npm).

#include "PusherServer.h"
#include "TestAuthoriser.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

using corvane::devpbx::PusherServer;

// Lets QTest::addColumn and QFETCH carry the enum, since QTest stores column values by their
// registered meta type.
Q_DECLARE_METATYPE(TestAuthoriser::Mode)

namespace {

const QString kKey = QStringLiteral("devkey");

QString installPrefix()
{
    return qEnvironmentVariable("CORVANE_PUSHER_JS_DIR");
}

// pusherjs_client.js in a child process; its reports are JSON lines.
class NodeClient
{
public:
    // Starts the child and returns without waiting for it. The output handler is connected before
    // start(), so no early report is missed; reports fill up later, while a QTRY macro runs the
    // event loop.
    NodeClient(quint16 port, const QUrl &authUrl)
    {
        // A report can arrive in pieces. canReadLine() leaves an unfinished line in the process
        // buffer until its newline comes, so fromJson() gets whole lines. A line that is not a
        // JSON object is stored as an empty object, which no type passed to find() matches.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine())
                reports.append(QJsonDocument::fromJson(process.readLine()).object());
        });
        // The arguments are positional: script, install prefix, port, authorisation URL, key,
        // token. The script must read them in this same order.
        process.start(QStandardPaths::findExecutable(QStringLiteral("node")),
                      {qEnvironmentVariable("CORVANE_PUSHER_JS_SCRIPT"), installPrefix(), QString::number(port),
                       authUrl.toString(), kKey, QString::fromLatin1(TestAuthoriser::kToken)});
    }

    // Ends the child while reports still exists. reports is declared after process and is
    // destroyed before it, yet the output handler appends to it. Closing stdin asks the script to
    // leave; after 5 s it is killed, and the last wait collects it.
    ~NodeClient()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(1000);
    }

    void command(const QString &line) { process.write((line + QLatin1Char('\n')).toUtf8()); }

    // Returns a copy of the oldest matching report, or an empty object when there is none, which
    // callers test with isEmpty(). An empty channel matches reports of every channel.
    QJsonObject find(const QString &type, const QString &channel = {}) const
    {
        for (const QJsonObject &report : reports) {
            if (report.value(QStringLiteral("type")).toString() == type
                && (channel.isEmpty() || report.value(QStringLiteral("channel")).toString() == channel))
                return report;
        }
        return {};
    }

    // Reading drains stderr, so a second call returns just what was written since the first.
    QString diagnostics() { return QString::fromUtf8(process.readAllStandardError()); }

    QProcess process;
    QList<QJsonObject> reports;
};

} // namespace

class TestPusherJs : public QObject
{
    Q_OBJECT

private slots:
    void privateChannel_data()
    {
        QTest::addColumn<TestAuthoriser::Mode>("mode");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("signed") << TestAuthoriser::Mode::Sign << true;
        QTest::newRow("forged signature") << TestAuthoriser::Mode::Forge << false;
    }
    void privateChannel()
    {
        QFETCH(TestAuthoriser::Mode, mode);
        QFETCH(bool, accepted);
        const QString channel = QStringLiteral("private-conversation.3");

        // Port 0 lets the system pick a free port, so parallel runs do not collide. The server is
        // declared first and destroyed last, because the authoriser holds its address and the
        // client is connected to it.
        PusherServer server(kKey, QStringLiteral("devsecret"));
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        TestAuthoriser authoriser(&server);
        authoriser.mode = mode;

        NodeClient node(server.port(), authoriser.url());
        QTRY_VERIFY2_WITH_TIMEOUT(!node.find(QStringLiteral("connected")).isEmpty(), qPrintable(node.diagnostics()),
                                  15000);
        const QString socketId = node.find(QStringLiteral("connected")).value(QStringLiteral("socket_id")).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+$")).match(socketId).hasMatch());

        node.command(QStringLiteral("subscribe ") + channel);
        if (!accepted) {
            QTRY_VERIFY2_WITH_TIMEOUT(!node.find(QStringLiteral("subscription_error"), channel).isEmpty(),
                                      qPrintable(node.diagnostics()), 10000);
            QCOMPARE(server.subscriberCount(channel), 0);
            // Nothing published on the refused channel arrives; a public
            // channel published afterwards proves the client has caught up.
            node.command(QStringLiteral("subscribe news"));
            QTRY_VERIFY_WITH_TIMEOUT(!node.find(QStringLiteral("subscribed"), QStringLiteral("news")).isEmpty(), 10000);
            // The order matters: both events travel over one connection, so a leaked private event
            // would be in reports before the barrier. Published the other way round, the last
            // check would prove nothing.
            server.publish(channel, QStringLiteral("message.received"), {{QStringLiteral("id"), 1}});
            server.publish(QStringLiteral("news"), QStringLiteral("barrier"), {});
            QTRY_VERIFY_WITH_TIMEOUT(!node.find(QStringLiteral("event"), QStringLiteral("news")).isEmpty(), 10000);
            QVERIFY(node.find(QStringLiteral("event"), channel).isEmpty());
            return;
        }

        QTRY_VERIFY2_WITH_TIMEOUT(!node.find(QStringLiteral("subscribed"), channel).isEmpty(),
                                  qPrintable(node.diagnostics()), 10000);
        QCOMPARE(server.subscriberCount(channel), 1);
        // One subscription must cause exactly one authorisation request, naming the socket id and
        // channel the signature has to cover.
        QCOMPARE(authoriser.requests.size(), 1);
        QCOMPARE(authoriser.requests.first().socketId, socketId);
        QCOMPARE(authoriser.requests.first().channel, channel);

        const QJsonObject payload{
            {QStringLiteral("message"),
             QJsonObject{{QStringLiteral("id"), 42}, {QStringLiteral("content"), QStringLiteral("Hello")}}}};
        server.publish(channel, QStringLiteral("message.received"), payload);
        QTRY_VERIFY_WITH_TIMEOUT(!node.find(QStringLiteral("event"), channel).isEmpty(), 10000);
        const QJsonObject event = node.find(QStringLiteral("event"), channel);
        QCOMPARE(event.value(QStringLiteral("event")).toString(), QStringLiteral("message.received"));
        QCOMPARE(event.value(QStringLiteral("data")).toObject(), payload);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString prefix = installPrefix();
    // Checked before any test runs, so a missing tool does not first cost the 15 s connection
    // timeout. Returning 1 makes it a failure and not a skip.
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty()
        || !QFile::exists(prefix + QStringLiteral("/node_modules/pusher-js/package.json"))) {
        std::fprintf(stderr, "FAIL: node or pusher-js not available (install prefix: %s)\n", qPrintable(prefix));
        return 1;
    }
    TestPusherJs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pusher_pusherjs.moc"
