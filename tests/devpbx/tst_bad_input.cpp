// Malformed bodies, oversized requests, unknown paths and broken HTTP all get
// a clear 4xx answer, and the server keeps serving afterwards.
#include "DevPbxClient.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

// Sends requests that must be refused to an already running devpbx server and checks both the
// status code and that the server still answers. initTestCase finds the server through the fixture
// info and signs in one client, which the later tests share. Bodies and paths that a normal client
// can carry go through that client. Requests that break HTTP itself are written to a raw socket on
// the same port. After a malformed body or a broken raw request, a signed-in call must still
// return 200, so a crash or a lost session fails the row that caused it.
class TestBadInput : public QObject
{
    Q_OBJECT

private slots:
    // Reads the address of the running server from the fixture info, so the fixture has to be up
    // first. The numeric port is kept beside the client because the raw socket tests bypass
    // DevPbxClient. A failure here stops the whole suite.
    void initTestCase()
    {
        const auto info = DevPbxClient::fixtureInfo();
        QVERIFY2(info, "devpbx fixture ready file missing");
        m_port = quint16(info->value(QStringLiteral("http_port")).toInt());
        m_api = std::make_unique<DevPbxClient>(QUrl(info->value(QStringLiteral("base_url")).toString()));
        QVERIFY(!m_api->login(QStringLiteral("alice@northwind.test")).isEmpty());
    }

    void malformedJson_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("truncated object") << QByteArray("POST") << QStringLiteral("/api/v1/mobile/contacts") << QByteArray("{\"first_name\":");
        QTest::newRow("array body") << QByteArray("POST") << QStringLiteral("/api/v1/mobile/contacts") << QByteArray("[1,2]");
        QTest::newRow("plain text") << QByteArray("PUT") << QStringLiteral("/api/v1/mobile/contacts/1") << QByteArray("hello");
        QTest::newRow("trailing garbage") << QByteArray("POST") << QStringLiteral("/api/v1/mobile/sms/conversations/1/messages") << QByteArray("{\"content\":\"x\"} x");
        QTest::newRow("bare string") << QByteArray("PATCH") << QStringLiteral("/api/v1/mobile/me/preferences") << QByteArray("\"x\"");
        QTest::newRow("invalid utf-8") << QByteArray("POST") << QStringLiteral("/api/v1/mobile/broadcasting/auth") << QByteArray("{\"socket_id\":\"\xff\xfe\"");
        // The explicit length 4 is needed: without it the QByteArray constructor would stop at the
        // first NUL and send only the opening brace.
        QTest::newRow("nul bytes") << QByteArray("POST") << QStringLiteral("/api/v1/mobile/devices/unregister") << QByteArray("{\0\0}", 4);
        // {call}: a live call of the signed-in user, so the body is read.
        QTest::newRow("quality report") << QByteArray("POST") << QStringLiteral("/api/v1/mobile/calls/{call}/quality") << QByteArray("{");
    }
    // Sends one body that is not a JSON object and expects 400 with a message. The row for call
    // quality needs a real call first, because its path contains a uuid known only at run time.
    void malformedJson()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        std::optional<QString> call;
        // A failing QCOMPARE returns from the function at once, so the call is ended by a scope
        // guard and not by a last statement. Otherwise a failed row would leave a live call behind
        // for the rows and tests after it. Rows that start no call leave the optional empty and
        // the guard does nothing.
        auto endCall = qScopeGuard([&] {
            if (call)
                m_api->post(QStringLiteral("/dev/calls/%1/end").arg(*call), {});
        });
        if (path.contains(QLatin1String("{call}"))) {
            const ApiReply started = m_api->post(QStringLiteral("/dev/calls"), {{"from_extension", "1001"}, {"to_extension", "1003"},
                                                                            {"state", "active"}});
            QCOMPARE(started.status, 201);
            // Set only after the 201 check, so the guard never tries to end a call that was not
            // created.
            call = started[QStringLiteral("uuid")].toString();
            path.replace(QLatin1String("{call}"), *call);
            // The same path with a well-formed report is taken: only the body is at fault.
            const ApiReply fine = m_api->post(path, {{"mos_score", 4.2}, {"jitter_ms", 3}, {"packet_loss_percent", 0},
                                                    {"latency_ms", 20}, {"packets_sent", 10}, {"packets_received", 10},
                                                    {"packets_lost", 0}, {"bytes_received", 1000}});
            QCOMPARE(fine.status, 200);
        }
        const ApiReply r = m_api->send(method, path, body, "application/json");
        QVERIFY2(r.status == 400, qPrintable(QString::number(r.status)));
        QVERIFY(!r[QStringLiteral("message")].toString().isEmpty());
        QCOMPARE(m_api->get(QStringLiteral("/api/v1/mobile/auth/me")).status, 200);
    }

    // The body opens a part for boundary abc but never closes it, which must give 400. A body of
    // the wrong content type is a different case and must give 415.
    void malformedMultipart()
    {
        const ApiReply r = m_api->send("POST", QStringLiteral("/api/v1/mobile/me/profile/avatar"),
                                       "--abc\r\nContent-Disposition: form-data; name=\"avatar\"\r\n\r\nno end",
                                       "multipart/form-data; boundary=abc");
        QCOMPARE(r.status, 400);
        QCOMPARE(m_api->send("POST", QStringLiteral("/api/v1/mobile/me/profile/avatar"), "x", "text/plain").status, 415);
    }

    void unknownPaths_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown root") << QByteArray("GET") << QStringLiteral("/nope") << 404;
        QTest::newRow("unknown api") << QByteArray("GET") << QStringLiteral("/api/v1/mobile/unknown") << 404;
        QTest::newRow("too deep") << QByteArray("GET") << QStringLiteral("/api/v1/mobile/contacts/1/2/3") << 404;
        // The two traversal rows differ in where the dots are seen: plain in the first, and hidden
        // behind %2F in the second, where they only become path separators after decoding. Both
        // must look like any missing file.
        QTest::newRow("traversal") << QByteArray("GET") << QStringLiteral("/storage/../devpbx.sqlite") << 404;
        QTest::newRow("encoded traversal") << QByteArray("GET") << QStringLiteral("/storage/mms/..%2F..%2Fdevpbx.sqlite") << 404;
        QTest::newRow("voicemail not public") << QByteArray("GET") << QStringLiteral("/storage/voicemail/x.wav") << 404;
        QTest::newRow("wrong method") << QByteArray("DELETE") << QStringLiteral("/api/v1/mobile/sms/phone-numbers") << 405;
        QTest::newRow("unknown method") << QByteArray("BREW") << QStringLiteral("/api/v1/mobile/contacts") << 405;
    }
    // Checks the status and also that the error body is a JSON object with a message, so a client
    // can show an error the same way for a bad path and a bad method.
    void unknownPaths()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        const ApiReply r = m_api->send(method, path);
        QCOMPARE(r.status, status);
        QVERIFY(r.json.isObject());
        QVERIFY(!r[QStringLiteral("message")].toString().isEmpty());
    }

    // Requests a well-behaved client would never send, written on a raw socket.
    void brokenHttp_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        // Only headers are sent, never the 200,000,000 bytes they announce. The 413 therefore has
        // to come from Content-Length alone, since waiting for the body would run into the
        // timeout.
        QTest::newRow("huge declared body") << QByteArray("POST /api/v1/mobile/contacts HTTP/1.1\r\nHost: x\r\nContent-Length: 200000000\r\n\r\n") << 413;
        QTest::newRow("chunked body") << QByteArray("POST /api/v1/mobile/contacts HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << 411;
        QTest::newRow("bad request line") << QByteArray("HELLO\r\n\r\n") << 400;
        QTest::newRow("negative length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << 400;
        // There is no blank line to end the headers, so the server must give up on size while
        // still reading them. Waiting for the end of the headers would never produce the 431.
        QTest::newRow("header flood") << (QByteArray("GET / HTTP/1.1\r\n") + QByteArray("X-Fill: ") + QByteArray(70000, 'a')) << 431;
    }
    // Passes only if the server sends a complete header block and then closes the connection.
    // After such a request the server could not tell where the next one starts.
    void brokenHttp()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        QByteArray answer;
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        // The macro evaluates its expression many times and readAll() empties the socket buffer,
        // so each pass appends to answer instead of replacing it. The status line is compared only
        // once the connection has closed.
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll(), answer.contains("\r\n\r\n") && closed.size() > 0), 5000);
        QVERIFY2(answer.startsWith("HTTP/1.1 " + QByteArray::number(status)), answer.left(60).constData());
        QCOMPARE(m_api->get(QStringLiteral("/api/v1/mobile/auth/me")).status, 200);
    }

    // Keep-alive: several requests on one connection, answered in order.
    void keepAliveServesInOrder()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        QVERIFY(socket.waitForConnected(5000));
        // All three requests go out in one write, before any answer is read. The last one asks for
        // the connection to be closed, which gives the test a clear end to wait for.
        socket.write("GET /api/public/legal/terms HTTP/1.1\r\nHost: x\r\n\r\n"
                     "GET /nope HTTP/1.1\r\nHost: x\r\n\r\n"
                     "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QByteArray answer;
        QSignalSpy closed(&socket, &QTcpSocket::disconnected);
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll(), closed.size() > 0), 5000);
        answer += socket.readAll();
        const qsizetype first = answer.indexOf("HTTP/1.1 200");
        const qsizetype second = answer.indexOf("HTTP/1.1 404");
        // The search starts at the 404, since the first and third answers have the same status
        // line. With a missing 404, second is -1 and the check below fails.
        const qsizetype third = answer.indexOf("HTTP/1.1 200", second);
        QVERIFY(first == 0 && second > first && third > second);
    }

private:
    quint16 m_port = 0;
    std::unique_ptr<DevPbxClient> m_api;
};

QTEST_GUILESS_MAIN(TestBadInput)
#include "tst_bad_input.moc"
