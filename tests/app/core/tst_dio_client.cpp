// The REST client against a real HTTP server on loopback: token handling, the
// single refresh-and-retry, failures, time-outs and the masked traffic log.

#include "core/error/ErrorHandler.h"
#include "core/network/ApiEndpoints.h"
#include "core/network/AuthInterceptor.h"
#include "core/network/DioClient.h"
#include "core/network/HttpTrafficLog.h"
#include "core/storage/SecureStorageService.h"

#include "AwaitSync.h"

#include <QCoroTask>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

const QString kProtected = QStringLiteral("/api/v1/mobile/contacts");

// Copies of what a request carried, since the request object can't be used once its route handler
// has returned.
struct Recorded {
    QString path;
    QByteArray rawQuery;  ///< as it came on the wire
    QByteArray authorization;
    QByteArray contentType;
    QByteArray body;
};

// Globals because a Qt message handler is a plain function and can't carry a test object with it.
QStringList g_logLines;
QtMessageHandler g_previousHandler = nullptr;

// Passes the message on to the earlier handler as well, so capturing doesn't swallow the normal
// test output.
void captureLog(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    g_logLines << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

class TestDioClient : public QObject {
    Q_OBJECT

    std::unique_ptr<QHttpServer> m_server;
    // Chosen by the system in initTestCase() and used to build the base URL of each test's client.
    quint16 m_port = 0;
    QList<Recorded> m_requests;
    // Behaviour knobs for the routes.
    QByteArray m_acceptedToken = "Bearer fresh";
    int m_refreshStatus = 200;
    // Unlike the refresh status, this isn't reset by init(), so a test that changes it has to put
    // it back.
    QJsonObject m_refreshBody{{"token", "fresh"}, {"refresh_token", "refresh-2"}};
    int m_retryStatus = 0;  // 0: a retry with the accepted token succeeds
    QString m_signInMeanwhile;  // stored as the token while a protected request is on its way

    // Shared by the tests, the storage service and the protected route, so a test can seed or
    // inspect tokens directly and the route can change them in the middle of a request.
    std::shared_ptr<MemorySecretBackend> m_secrets;
    std::shared_ptr<SecureStorageService> m_storage;
    std::unique_ptr<DioClient> m_client;

    // Compares the path without its query, so a request for "?page=2" counts under the plain path.
    int count(const QString &path) const {
        return int(std::count_if(m_requests.begin(), m_requests.end(), [&](const Recorded &r) { return r.path == path; }));
    }

    // Client and server share this thread, so the wait has to keep the event loop running for the
    // route handlers to answer.
    template <class T>
    static T await(QCoro::Task<T> task) { return test::awaitSync(std::move(task)); }

    // Runs the request and returns its failure in the form ErrorHandler gives to callers. A
    // request that succeeds yields "no failure" with no code or status, which then fails the
    // caller's comparisons.
    NetworkException failureOf(QCoro::Task<HttpResponse> task) {
        try {
            test::awaitSync(std::move(task));
        } catch (...) {
            return ErrorHandler::handle(std::current_exception());
        }
        return NetworkException(QStringLiteral("no failure"));
    }

private Q_SLOTS:
    // One server serves the whole class; the routes read the knobs when a request arrives, so
    // tests steer them without registering routes again.
    void initTestCase() {
        m_server = std::make_unique<QHttpServer>();
        // The routes take a copy of this lambda, because the local variable is gone by the time
        // the first request arrives.
        auto record = [this](const QHttpServerRequest &request) {
            // Keeps the query percent-encoded, so that a test can decode it itself and see what
            // was really sent.
            m_requests.append({request.url().path(), request.url().query(QUrl::FullyEncoded).toLatin1(),
                               request.value("Authorization"), request.value("Content-Type"), request.body()});
        };
        m_server->route(kProtected, [this, record](const QHttpServerRequest &request) {
            // Has to come before the count below, which relies on the current request being in the
            // list.
            record(request);
            // Plays a new sign-in that happens while the client waits: the stored token differs
            // from the one sent before the answer gets back.
            if (!m_signInMeanwhile.isEmpty())
                m_secrets->values.insert(SecureStorageService::authTokenKey, m_signInMeanwhile);
            // The first request makes the count 1, so this is false; the repeat after a refresh
            // makes it 2. It counts requests and not their origin, so a second parallel request is
            // also taken for a retry, which has no effect while m_retryStatus is 0.
            const bool retried = count(kProtected) > 1;
            // Comes before the token check, so that a retry carrying the accepted token can still
            // be made to fail.
            if (retried && m_retryStatus != 0)
                return QHttpServerResponse(QJsonObject{{"message", "No."}}, QHttpServerResponder::StatusCode(m_retryStatus));
            if (request.value("Authorization") == m_acceptedToken)
                return QHttpServerResponse(QJsonObject{{"data", QJsonArray{}}});
            return QHttpServerResponse(QJsonObject{{"message", "Unauthenticated."}}, QHttpServerResponder::StatusCode::Unauthorized);
        });
        m_server->route(ApiEndpoints::refresh, [this, record](const QHttpServerRequest &request) {
            record(request);
            return QHttpServerResponse(m_refreshBody, QHttpServerResponder::StatusCode(m_refreshStatus));
        });
        // Answers without looking at the credentials. The token in the reply gives the traffic log
        // test a secret to search for in a response body.
        m_server->route(ApiEndpoints::login, [record](const QHttpServerRequest &request) {
            record(request);
            return QHttpServerResponse(QJsonObject{{"token", "signed-in-secret"}, {"user", QJsonObject{{"id", 1}}}});
        });
        m_server->route(ApiEndpoints::profileAvatar, [record](const QHttpServerRequest &request) {
            record(request);
            return QHttpServerResponse(QJsonObject{{"avatar_url", "http://x/a.png"}});
        });
        // Port 0 lets the system pick a free one, so parallel runs don't collide; a returned 0
        // means that listening failed.
        m_port = m_server->listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port != 0);
    }

    // Gives each test an empty store and a new client, so that neither tokens nor refresh state
    // carry over. The server stays, which is why its recorded requests are cleared here.
    void init() {
        m_requests.clear();
        m_refreshStatus = 200;
        m_retryStatus = 0;
        m_signInMeanwhile.clear();
        m_secrets = std::make_shared<MemorySecretBackend>();
        m_storage = std::make_shared<SecureStorageService>(m_secrets);
        m_client = std::make_unique<DioClient>(DioClientOptions{QStringLiteral("http://127.0.0.1:%1").arg(m_port)}, m_storage);
    }

    void authorizationHeader_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariant>("storedToken");  // invalid: none stored
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("sign-in never carries a token") << ApiEndpoints::login << QVariant("abc") << QByteArray();
        QTest::newRow("stored token added") << kProtected << QVariant("fresh") << QByteArray("Bearer fresh");
        QTest::newRow("empty token adds none") << kProtected << QVariant("") << QByteArray();
        QTest::newRow("no token adds none") << kProtected << QVariant() << QByteArray();
    }
    void authorizationHeader() {
        QFETCH(QString, path);
        QFETCH(QVariant, storedToken);
        QFETCH(QByteArray, expected);
        if (storedToken.isValid())
            m_secrets->values.insert(SecureStorageService::authTokenKey, storedToken.toString());
        // The rows without a usable token end in a 401 and therefore throw. The header that was
        // sent is what matters here, so the outcome is dropped.
        try {
            if (path == ApiEndpoints::login)
                await(m_client->post(path, QJsonObject{{"email", "a@b.c"}}));
            else
                await(m_client->get(path));
        } catch (...) {
        }
        QVERIFY(!m_requests.isEmpty());
        // Takes the first request, as this is the one the row describes, whatever the client may
        // send afterwards.
        QCOMPARE(m_requests.first().authorization, expected);
    }

    void unauthorizedWithoutRefreshTokenReachesCaller() {
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("stale"));
        // Taken before the request to prove that a 401 without a refresh token leaves the store as
        // it was, stale token included.
        const auto before = m_secrets->values;
        QSignalSpy sessionOver(m_client.get(), &DioClient::sessionRefused);
        const NetworkException error = failureOf(m_client->get(kProtected));
        QCOMPARE(error.message(), QStringLiteral("Unauthorized access"));
        QCOMPARE(error.code(), QStringLiteral("UNAUTHORIZED"));
        QCOMPARE(error.statusCode(), 401);
        QCOMPARE(m_secrets->values, before);
        // With no refresh token stored there is nothing to send, so the refusal ends the session
        // at once, announced a single time.
        QCOMPARE(count(ApiEndpoints::refresh), 0);
        QCOMPARE(sessionOver.size(), 1);
    }

    // A request of the session before a sign-out and a new sign-in comes
    // back refused: the new session is not ended, refreshed or cleared.
    void refusalOfAnEarlierSessionLeavesTheNewOne() {
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("earlier"));
        // A refresh token is present on purpose: without it, the missing refresh call below would
        // prove nothing.
        m_secrets->values.insert(SecureStorageService::refreshTokenKey, QStringLiteral("refresh-1"));
        m_signInMeanwhile = QStringLiteral("signed-in-again");
        QSignalSpy sessionOver(m_client.get(), &DioClient::sessionRefused);
        const NetworkException error = failureOf(m_client->get(kProtected));
        QCOMPARE(error.statusCode(), 401);
        QCOMPARE(sessionOver.size(), 0);
        // The 401 belongs to "earlier" while the store now holds "signed-in-again". The mismatch
        // keeps the client from spending the refresh token or announcing the end of the session.
        QCOMPARE(count(ApiEndpoints::refresh), 0);
        QCOMPARE(m_secrets->values.value(SecureStorageService::authTokenKey), QStringLiteral("signed-in-again"));
    }

    void refreshThenRetryOnce() {
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("stale"));
        m_secrets->values.insert(SecureStorageService::refreshTokenKey, QStringLiteral("refresh-1"));
        // The caller sees a single success. Behind it, "stale" gets a 401, "refresh-1" is
        // exchanged for "fresh" and "refresh-2", and the original request is sent again.
        const HttpResponse response = await(m_client->get(kProtected));
        QCOMPARE(response.statusCode, 200);
        QCOMPARE(count(kProtected), 2);
        QCOMPARE(count(ApiEndpoints::refresh), 1);
        const Recorded refresh = *std::find_if(m_requests.begin(), m_requests.end(),
                                               [](const Recorded &r) { return r.path == ApiEndpoints::refresh; });
        // The refresh call carries the refresh token as its bearer token, not the stale access
        // token.
        QCOMPARE(refresh.authorization, QByteArray("Bearer refresh-1"));
        QCOMPARE(m_requests.last().authorization, QByteArray("Bearer fresh"));
        QCOMPARE(m_secrets->values.value(SecureStorageService::authTokenKey), QStringLiteral("fresh"));
        // The refresh token is replaced too, so the next refresh would use "refresh-2".
        QCOMPARE(m_secrets->values.value(SecureStorageService::refreshTokenKey), QStringLiteral("refresh-2"));
        // The flag has to drop again after a refresh, whether it succeeded or failed.
        QVERIFY(!m_client->authInterceptor().isRefreshing());
    }

    // A refresh the server answers without a new token ends the session; one
    // it cannot answer (a server error) leaves the session for a later try.
    void refreshFailuresPassTheFirstFailureOn_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("sessionOver");
        // The body holds a usable token, yet the status alone makes this a refusal.
        QTest::newRow("201 is not success") << 201 << QJsonObject{{"token", "fresh"}} << true;
        QTest::newRow("200 without token") << 200 << QJsonObject{{"refresh_token", "x"}} << true;
        QTest::newRow("refresh rejected") << 401 << QJsonObject{{"message", "expired"}} << true;
        // The server couldn't decide, so the session isn't declared over.
        QTest::newRow("server error") << 503 << QJsonObject{{"message", "maintenance"}} << false;
    }
    void refreshFailuresPassTheFirstFailureOn() {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(bool, sessionOver);
        QSignalSpy refused(m_client.get(), &DioClient::sessionRefused);
        m_refreshStatus = status;
        m_refreshBody = body;
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("stale"));
        m_secrets->values.insert(SecureStorageService::refreshTokenKey, QStringLiteral("refresh-1"));
        const auto before = m_secrets->values;
        const NetworkException error = failureOf(m_client->get(kProtected));
        // The caller gets the 401 of its own request, not the status of the refresh: even the 503
        // row reports 401.
        QCOMPARE(error.statusCode(), 401);
        // No new token means nothing to retry with, so the protected route is reached once.
        QCOMPARE(count(kProtected), 1);
        // Tokens stay stored even in the rows that end the session; compare failedRetry(), where a
        // refused retry empties the store.
        QCOMPARE(m_secrets->values, before);
        QVERIFY(!m_client->authInterceptor().isRefreshing());
        QCOMPARE(refused.size(), sessionOver ? 1 : 0);
        // Restores the default answer for the tests that follow, since init() doesn't reset the
        // body.
        m_refreshStatus = 200;
        m_refreshBody = QJsonObject{{"token", "fresh"}, {"refresh_token", "refresh-2"}};
    }

    void concurrentUnauthorizedGiveOneRefresh() {
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("stale"));
        m_secrets->values.insert(SecureStorageService::refreshTokenKey, QStringLiteral("refresh-1"));
        int successes = 0;
        int unauthorized = 0;
        // Kept in a named variable because the coroutine reaches its captures through the lambda
        // object, which must outlive both tasks. Calling a temporary lambda would leave them
        // dangling after the first suspension.
        auto run = [&]() -> QCoro::Task<> {
            try {
                co_await m_client->get(kProtected);
                ++successes;
            } catch (...) {
                if (ErrorHandler::handle(std::current_exception()).statusCode() == 401)
                    ++unauthorized;
            }
        };
        auto first = run();
        // Started before the first has been answered, so both requests leave with the stale token.
        auto second = run();
        // Spins the event loop until both have ended, in either order; the counters are compared
        // afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(successes + unauthorized, 2, 10000);
        QCOMPARE(successes, 1);
        // The request refused while the other's refresh is running doesn't wait for it: its caller
        // gets the 401 directly.
        QCOMPARE(unauthorized, 1);
        QCOMPARE(count(ApiEndpoints::refresh), 1);
        // Two original requests plus the one retry of the request that started the refresh.
        QCOMPARE(count(kProtected), 3);
    }

    // The retry after a refresh refused again ends the session and clears
    // the store; a retry that fails any other way keeps both.
    void failedRetry_data() {
        QTest::addColumn<int>("retryStatus");
        QTest::addColumn<int>("reported");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("refused again") << 401 << 401 << true;
        QTest::newRow("server error") << 500 << 500 << false;
    }
    void failedRetry() {
        QFETCH(int, retryStatus);
        QFETCH(int, reported);
        QFETCH(bool, cleared);
        // The refresh itself succeeds here, so the new token is accepted and this status alone
        // makes the second attempt fail.
        m_retryStatus = retryStatus;
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("stale"));
        m_secrets->values.insert(SecureStorageService::refreshTokenKey, QStringLiteral("refresh-1"));
        // An entry that isn't a token, so an empty store afterwards shows that everything was
        // cleared and not just the two tokens.
        m_secrets->values.insert(SecureStorageService::deviceIdKey, QStringLiteral("corvane-x"));
        QSignalSpy refused(m_client.get(), &DioClient::sessionRefused);
        const NetworkException error = failureOf(m_client->get(kProtected));
        // Reports the failure of the retry and not the first 401, which the 500 row makes visible.
        QCOMPARE(error.statusCode(), reported);
        QCOMPARE(count(kProtected), 2);
        QCOMPARE(m_secrets->values.isEmpty(), cleared);
        QCOMPARE(refused.size(), cleared ? 1 : 0);
        QVERIFY(!m_client->authInterceptor().isRefreshing());
    }

    void connectionRefusedIsNoConnection() {
        // Listens briefly to learn a port that is free, then closes it, so the connection attempt
        // below is refused instead of reaching some other service.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 closedPort = probe.serverPort();
        probe.close();
        DioClient client(DioClientOptions{QStringLiteral("http://127.0.0.1:%1").arg(closedPort)}, m_storage);
        const NetworkException error = failureOf(client.get(kProtected));
        QCOMPARE(error.message(), QStringLiteral("No internet connection"));
        QCOMPARE(error.code(), QStringLiteral("NO_CONNECTION"));
    }

    void silentServerTimesOut() {
        // Listening is enough for the connection to be established, so the failure comes from
        // waiting for an answer and not from connecting.
        QTcpServer silent;  // accepts, never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // Short limits keep the test quick; the client would otherwise wait for its default
        // time-outs.
        DioClientOptions options{QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()), 300ms, 300ms};
        DioClient client(options, m_storage);
        const NetworkException error = failureOf(client.get(kProtected));
        QCOMPARE(error.message(), QStringLiteral("Request timed out"));
        QCOMPARE(error.code(), QStringLiteral("TIMEOUT"));
    }

    void multipartUpload() {
        MultipartForm form;
        form.file(QStringLiteral("avatar"), QByteArray("\x89PNG-bytes"), QStringLiteral("me.png"), QStringLiteral("image/png"));
        const HttpResponse response = await(m_client->post(ApiEndpoints::profileAvatar, form));
        QCOMPARE(response.body.toObject().value("avatar_url").toString(), QStringLiteral("http://x/a.png"));
        // The boundary is generated, so just the part before it can be compared.
        QVERIFY(m_requests.last().contentType.startsWith("multipart/form-data; boundary="));
        QVERIFY(m_requests.last().body.contains("filename=\"me.png\""));
        QVERIFY(m_requests.last().body.contains("Content-Type: image/png"));
    }

    // A query value reaches the server as typed, read the way servers read
    // a query ("+" is a space, then percent-decoding).
    void queryValuesArriveAsTyped_data() {
        QTest::addColumn<QString>("value");
        // A bare plus would be read as a space and arrive as " 1555", so the client has to send it
        // as %2B.
        QTest::newRow("plus") << QStringLiteral("+1555");
        QTest::newRow("space") << QStringLiteral("Ann Lee");
        QTest::newRow("delimiters") << QStringLiteral("a&b=c#d?");
        // The value already looks encoded. It must arrive with "%25" intact and not as "100%
        // sure", so its percent sign needs encoding once more.
        QTest::newRow("percent") << QStringLiteral("100%25 sure");
        QTest::newRow("non-ASCII") << QStringLiteral("Zoë ☎");
    }
    void queryValuesArriveAsTyped() {
        QFETCH(QString, value);
        // An accepted token avoids the refresh path, so the last recorded request is the one under
        // test.
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("fresh"));
        const QueryParams query{{QStringLiteral("search"), value}, {QStringLiteral("per_page"), QStringLiteral("50")}};
        // The path brings its own query, and the parameters have to be joined to it without losing
        // "page".
        await(m_client->get(kProtected + QStringLiteral("?page=2"), query));
        QMap<QString, QString> received;
        for (const QByteArray &pair : m_requests.last().rawQuery.split('&')) {
            const qsizetype eq = pair.indexOf('=');
            // Plus signs are replaced before percent-decoding. In the other order, a "%2B" would
            // first become "+" and then wrongly turn into a space.
            auto formDecode = [](QByteArray part) { return QUrl::fromPercentEncoding(part.replace('+', ' ')); };
            received.insert(formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1)));
        }
        QCOMPARE(received, (QMap<QString, QString>{{QStringLiteral("page"), QStringLiteral("2")},
                                                   {QStringLiteral("search"), value},
                                                   {QStringLiteral("per_page"), QStringLiteral("50")}}));
    }

    void absoluteUrlAccepted() {
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("fresh"));
        // A full URL must be used as it is, without the base URL put in front.
        const HttpResponse response = await(m_client->get(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(kProtected)));
        QCOMPARE(response.statusCode, 200);
    }

    // The traffic log writes nothing unless its category is enabled (as
    // QT_LOGGING_RULES="corvane.http.debug=true" does); enabled, it has every
    // request and response with the secrets masked.
    void trafficLog_data() {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<bool>("written");
        QTest::newRow("default") << QString() << false;
        QTest::newRow("enabled") << QStringLiteral("corvane.http.debug=true") << true;
    }
    void trafficLog() {
        QFETCH(QString, rules);
        QFETCH(bool, written);
        // Filter rules and the message handler are global to the process, so both are put back
        // below before anything is checked: a failing check returns from the function at once.
        QLoggingCategory::setFilterRules(rules);
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("fresh"));
        g_logLines.clear();
        g_previousHandler = qInstallMessageHandler(captureLog);
        // Puts a secret in both directions, the password in the request and the token in the
        // reply. The next call adds one in a header.
        await(m_client->post(ApiEndpoints::login, QJsonObject{{"email", "a@b.c"}, {"password", "hunter2"}}));
        await(m_client->get(kProtected));
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::setFilterRules(QString());

        const QString all = g_logLines.join(QLatin1Char('\n'));
        if (!written) {
            // Looks for the path as well as the tag, so traffic written without the tag would also
            // be noticed.
            QVERIFY2(!all.contains(HttpTrafficLog::tag), qPrintable(all));
            QVERIFY2(!all.contains(kProtected), qPrintable(all));
            return;
        }
        QVERIFY(all.contains(QLatin1String("[HTTP] --> POST ")));
        QVERIFY(all.contains(QLatin1String("[HTTP] <-- 200 ")));
        QVERIFY(all.contains(QLatin1String("[HTTP] --> END GET")));
        QVERIFY(all.contains(QLatin1String("[HTTP] <-- END HTTP")));
        QVERIFY2(!all.contains(QLatin1String("hunter2")), qPrintable(all));
        QVERIFY2(!all.contains(QLatin1String("signed-in-secret")), qPrintable(all));
        // The header line itself stays in the log with its value replaced, as the check for
        // "Authorization: ***" shows.
        QVERIFY2(!all.contains(QLatin1String("Bearer fresh")), qPrintable(all));
        QVERIFY(all.contains(QLatin1String("Authorization: ***")));
        QVERIFY(all.contains(kProtected));
        // Any line with a direction arrow has to carry the tag, so filtering the log by it loses
        // no request or response line.
        for (const QString &line : std::as_const(g_logLines)) {
            if (line.contains(QLatin1String("-->")) || line.contains(QLatin1String("<--")))
                QVERIFY2(line.startsWith(QLatin1String("[HTTP] ")), qPrintable(line));
        }
    }

    void maskedJsonKeys() {
        // The password sits one level down, so masking has to descend into nested objects, while
        // the user name beside it stays readable.
        const QString text = HttpTrafficLog::maskedJson(QJsonObject{
            {"sip", QJsonObject{{"username", "1001"}, {"password", "pw"}}}, {"refresh_token", "r"}, {"name", "Ann"}});
        QVERIFY(!text.contains(QLatin1String("\"pw\"")));
        // Searches with the quotes included, because a bare "r" also occurs in key names such as
        // "refresh_token".
        QVERIFY(!text.contains(QLatin1String("\"r\"")));
        QVERIFY(text.contains(QLatin1String("Ann")));
        QVERIFY(text.contains(QLatin1String("1001")));
    }
};

QTEST_GUILESS_MAIN(TestDioClient)
#include "tst_dio_client.moc"
