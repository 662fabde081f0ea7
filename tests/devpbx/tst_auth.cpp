// Sign-in, bearer tokens (expiry, refresh, sign-out) and password reset.
#include "DevPbxClient.h"
#include "DevPbxServer.h"

#include <QScopeGuard>
#include <QTest>

// The tests share one running fixture server, except accessTokensExpire, which starts its own.
// Each test creates its own DevPbxClient, so a token never carries over on the client side, but
// what a test changes on the server outlasts it. That is why the test that expires tokens works on
// diego and the one that changes a password works on chloe, accounts no other test here signs in
// with.
class TestAuth : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_base = DevPbxClient::fixtureBaseUrl();
        // A failure in initTestCase makes Qt Test skip the remaining test functions, so a missing
        // fixture shows up as one clear message and not as a series of connection errors.
        QVERIFY2(!m_base.isEmpty(), "devpbx fixture ready file missing");
    }

    void signInAnswersTokenWithoutRefreshToken()
    {
        DevPbxClient api(m_base);
        // Posts directly because login() returns only the token, and this test needs the whole
        // answer.
        const ApiReply r = api.post(QStringLiteral("/api/v1/mobile/auth/login"),
                                    {{QStringLiteral("email"), QStringLiteral("alice@northwind.test")},
                                     {QStringLiteral("password"), QStringLiteral("corvane-demo")},
                                     {QStringLiteral("device_name"), QStringLiteral("Corvane v1.0.0 - Windows (T1)")}});
        QCOMPARE(r.status, 200);
        QVERIFY(!r[QStringLiteral("message")].toString().isEmpty());
        QVERIFY(r[QStringLiteral("token")].toString().size() >= 32);
        QVERIFY(!r.object().contains(QStringLiteral("refresh_token")));
        const QJsonObject user = r[QStringLiteral("user")].toObject();
        QCOMPARE(user.value(QStringLiteral("id")).toInt(), 1);
        QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("alice@northwind.test"));
        // Only the type is checked here and for the two flags below, so the test passes whatever
        // value the shared fixture currently holds.
        QVERIFY(user.value(QStringLiteral("presence_status")).isString());
        QCOMPARE(r[QStringLiteral("tenant")].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Northwind Logistics"));
        const QJsonObject ext = r[QStringLiteral("extension")].toObject();
        QCOMPARE(ext.value(QStringLiteral("extension_number")).toString(), QStringLiteral("1001"));
        QVERIFY(ext.value(QStringLiteral("voicemail_enabled")).isBool());
        QVERIFY(ext.value(QStringLiteral("dnd_enabled")).isBool());
    }

    void signInRefused_data()
    {
        // Bodies are raw bytes so that a row can hold broken JSON. The expected status depends on
        // how far the request gets: 400 when the text doesn't parse, 422 when it parses but a
        // field is missing or has the wrong form, and 401 when the fields are well formed but the
        // sign-in is refused.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("wrong password") << QByteArray("{\"email\":\"alice@northwind.test\",\"password\":\"nope\"}") << 401;
        QTest::newRow("unknown user") << QByteArray("{\"email\":\"zed@northwind.test\",\"password\":\"corvane-demo\"}") << 401;
        QTest::newRow("colleague without sign-in") << QByteArray("{\"email\":\"frank@northwind.test\",\"password\":\"corvane-demo\"}") << 401;
        QTest::newRow("missing password") << QByteArray("{\"email\":\"alice@northwind.test\"}") << 422;
        QTest::newRow("not an e-mail") << QByteArray("{\"email\":\"alice\",\"password\":\"x\"}") << 422;
        QTest::newRow("password not text") << QByteArray("{\"email\":\"alice@northwind.test\",\"password\":5}") << 422;
        // The text stops inside a string, so there is no object whose fields could be checked.
        QTest::newRow("malformed json") << QByteArray("{\"email\":\"alice@") << 400;
    }
    void signInRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        DevPbxClient api(m_base);
        // Uses send, not post, because a QJsonObject could not carry the malformed row.
        const ApiReply r = api.send("POST", QStringLiteral("/api/v1/mobile/auth/login"), body, "application/json");
        QCOMPARE(r.status, status);
        QVERIFY(!r[QStringLiteral("message")].toString().isEmpty());
        // Only the field errors have to come with an "errors" object; the 400 and 401 rows need
        // just the message.
        if (status == 422)
            QVERIFY(r[QStringLiteral("errors")].isObject());
    }

    void meReadsUserWithTenantAndExtension()
    {
        DevPbxClient api(m_base);
        // login returns an empty string on failure, so a refused sign-in stops the test here and
        // not at a confusing 401 below.
        QVERIFY(!api.login(QStringLiteral("ben@northwind.test")).isEmpty());
        const ApiReply r = api.get(QStringLiteral("/api/v1/mobile/auth/me"));
        QCOMPARE(r.status, 200);
        const QJsonObject user = r[QStringLiteral("user")].toObject();
        QCOMPARE(user.value(QStringLiteral("email")).toString(), QStringLiteral("ben@northwind.test"));
        QCOMPARE(r[QStringLiteral("tenant")].toObject().value(QStringLiteral("id")).toInt(), 1);
        QCOMPARE(r[QStringLiteral("extension")].toObject().value(QStringLiteral("extension_number")).toString(), QStringLiteral("1002"));
        // A missing or unparsable created_at gives an invalid QDateTime, so this checks presence
        // and ISO format together.
        QVERIFY(QDateTime::fromString(user.value(QStringLiteral("created_at")).toString(), Qt::ISODate).isValid());
    }

    void protectedPathsNeedAValidToken_data()
    {
        // Some paths name a record, such as contacts/1. They must still answer 401, not 404, so
        // the refusal may not depend on whether the record exists.
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        const QList<QPair<QByteArray, QString>> paths{
            {"GET", QStringLiteral("/api/v1/mobile/auth/me")},
            {"POST", QStringLiteral("/api/v1/mobile/auth/logout")},
            {"POST", QStringLiteral("/api/v1/mobile/auth/refresh")},
            {"GET", QStringLiteral("/api/v1/mobile/telephony/config")},
            {"GET", QStringLiteral("/api/v1/mobile/calls/active-call")},
            {"GET", QStringLiteral("/api/v1/calls-management/recent")},
            {"GET", QStringLiteral("/api/v1/mobile/contacts")},
            {"DELETE", QStringLiteral("/api/v1/mobile/contacts/1")},
            {"GET", QStringLiteral("/api/v1/mobile/presence/team")},
            {"GET", QStringLiteral("/api/v1/mobile/sms/phone-numbers")},
            {"POST", QStringLiteral("/api/v1/mobile/sms/conversations/1/messages")},
            {"GET", QStringLiteral("/api/v1/mobile/broadcasting/config")},
            {"POST", QStringLiteral("/api/v1/mobile/broadcasting/auth")},
            {"GET", QStringLiteral("/api/v1/mobile/voicemails")},
            {"GET", QStringLiteral("/api/v1/mobile/voicemails/1/audio")},
            {"PATCH", QStringLiteral("/api/v1/mobile/me/preferences")},
            {"POST", QStringLiteral("/api/v1/mobile/me/presence/dnd")},
            {"GET", QStringLiteral("/api/v1/mobile/me/profile/sessions")},
            {"POST", QStringLiteral("/api/v1/mobile/devices/unregister")},
        };
        for (const auto &p : paths) {
            // The method and path become part of the row name, for example "GET
            // /api/v1/mobile/auth/me no token", so a failure names the endpoint.
            QTest::addRow("%s %s no token", p.first.constData(), qPrintable(p.second)) << p.first << p.second;
        }
    }
    void protectedPathsNeedAValidToken()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        DevPbxClient api(m_base);
        // A new client has no token, so send leaves the Authorization header out. The second round
        // below sends the header with a value the server never issued; both must be refused alike.
        ApiReply r = api.send(method, path, "{}", "application/json");
        QCOMPARE(r.status, 401);
        QVERIFY(!r[QStringLiteral("message")].toString().isEmpty());
        api.setToken(QStringLiteral("forged-token-value"));
        r = api.send(method, path, "{}", "application/json");
        QCOMPARE(r.status, 401);
    }

    // Sign-in gives no refresh token; the refresh endpoint turns a valid
    // access token into a new pair, and refresh tokens are single use.
    void refreshIssuesRotatingRefreshTokens()
    {
        DevPbxClient api(m_base);
        const QString access = api.login(QStringLiteral("diego@northwind.test"));
        QVERIFY(!access.isEmpty());
        // login has stored the access token in the client, so this first refresh is made with an
        // access token as bearer.
        ApiReply r = api.post(QStringLiteral("/api/v1/mobile/auth/refresh"));
        QCOMPARE(r.status, 200);
        const QString newAccess = r[QStringLiteral("token")].toString();
        const QString refresh = r[QStringLiteral("refresh_token")].toString();
        QVERIFY(!newAccess.isEmpty());
        QVERIFY(!refresh.isEmpty());
        QVERIFY(newAccess != access);

        // The dev control expires the access tokens; the refresh token still works once.
        DevPbxClient dev(m_base);
        // A separate client without a token makes the control call, which picks the account by
        // e-mail and leaves the token held by api untouched.
        QCOMPARE(dev.post(QStringLiteral("/dev/tokens/expire"), {{QStringLiteral("email"), QStringLiteral("diego@northwind.test")}}).status, 200);
        api.setToken(newAccess);
        QCOMPARE(api.get(QStringLiteral("/api/v1/mobile/auth/me")).status, 401);

        api.setToken(refresh);
        QCOMPARE(api.get(QStringLiteral("/api/v1/mobile/auth/me")).status, 401); // not an access token
        // The refresh token travels in the same bearer header as an access token, so the client
        // needs no special call; setToken above has already switched it.
        r = api.post(QStringLiteral("/api/v1/mobile/auth/refresh"));
        QCOMPARE(r.status, 200);
        const QString third = r[QStringLiteral("token")].toString();
        // post doesn't update the client's token, so this presents the same refresh token a second
        // time.
        QCOMPARE(api.post(QStringLiteral("/api/v1/mobile/auth/refresh")).status, 401); // spent

        api.setToken(third);
        // Replaying the spent refresh token must not end the session it had already been exchanged
        // for.
        QCOMPARE(api.get(QStringLiteral("/api/v1/mobile/auth/me")).status, 200);
    }

    void logoutEndsTheSession()
    {
        DevPbxClient api(m_base);
        QVERIFY(!api.login(QStringLiteral("ben@northwind.test")).isEmpty());
        QCOMPARE(api.post(QStringLiteral("/api/v1/mobile/auth/logout")).status, 200);
        // The client keeps its token after logout, so these two calls send the ended one. It must
        // neither open a protected path nor be exchanged for a new token.
        QCOMPARE(api.get(QStringLiteral("/api/v1/mobile/auth/me")).status, 401);
        QCOMPARE(api.post(QStringLiteral("/api/v1/mobile/auth/refresh")).status, 401);
    }

    void passwordResetFlow()
    {
        const QString email = QStringLiteral("chloe@northwind.test");
        DevPbxClient api(m_base);
        // Other tests of the shared fixture sign chloe in with the demo
        // password: put it back however this test ends.
        auto restore = qScopeGuard([&] {
            // A failed QCOMPARE or QVERIFY returns from the test, which runs this guard. It uses
            // its own client without a token and requests a new reset token, since the one from
            // the test body may already be spent. The answers are not checked here.
            DevPbxClient guest(m_base);
            guest.post(QStringLiteral("/api/v1/mobile/auth/forgot-password"), {{QStringLiteral("email"), email}});
            const QString t = guest.get(QStringLiteral("/dev/reset-token?email=") + email)[QStringLiteral("token")].toString();
            guest.post(QStringLiteral("/api/v1/mobile/auth/reset-password"),
                       {{QStringLiteral("token"), t}, {QStringLiteral("email"), email},
                        {QStringLiteral("password"), QStringLiteral("corvane-demo")},
                        {QStringLiteral("password_confirmation"), QStringLiteral("corvane-demo")}});
        });
        QCOMPARE(api.post(QStringLiteral("/api/v1/mobile/auth/forgot-password"), {{QStringLiteral("email"), email}}).status, 200);
        // Unknown addresses get the same answer, and no token.
        QCOMPARE(api.post(QStringLiteral("/api/v1/mobile/auth/forgot-password"),
                          {{QStringLiteral("email"), QStringLiteral("nobody@northwind.test")}}).status, 200);
        QCOMPARE(api.get(QStringLiteral("/dev/reset-token?email=nobody@northwind.test")).status, 404);

        // The token is read through the /dev path, so the test needs no mailbox.
        const ApiReply outbox = api.get(QStringLiteral("/dev/reset-token?email=") + email);
        QCOMPARE(outbox.status, 200);
        const QString token = outbox[QStringLiteral("token")].toString();
        QVERIFY(!token.isEmpty());

        const auto validate = [&](const QString &t, const QString &e) {
            return api.post(QStringLiteral("/api/v1/mobile/auth/validate-reset-token"),
                            {{QStringLiteral("token"), t}, {QStringLiteral("email"), e}});
        };
        // A wrong token, or a right one paired with another user's address, is an ordinary answer
        // with valid set to false. An empty address is a field error instead and gives 422.
        QCOMPARE(validate(token, email)[QStringLiteral("valid")].toBool(), true);
        QCOMPARE(validate(token + QLatin1Char('x'), email)[QStringLiteral("valid")].toBool(), false);
        QCOMPARE(validate(token, QStringLiteral("ben@northwind.test"))[QStringLiteral("valid")].toBool(), false);
        QCOMPARE(validate(token, QString()).status, 422);

        const auto reset = [&](const QString &password, const QString &confirmation, const QString &t) {
            return api.post(QStringLiteral("/api/v1/mobile/auth/reset-password"),
                            {{QStringLiteral("token"), t}, {QStringLiteral("email"), email},
                             {QStringLiteral("password"), password}, {QStringLiteral("password_confirmation"), confirmation}});
        };
        // Each refused call has one thing wrong: a password that is too short, a confirmation that
        // differs, or an unknown token. They have to come before the successful reset, which
        // spends the token; that reset also shows that the refusals left the token usable.
        QCOMPARE(reset(QStringLiteral("short"), QStringLiteral("short"), token).status, 422);
        QCOMPARE(reset(QStringLiteral("new-password-1"), QStringLiteral("new-password-2"), token).status, 422);
        QCOMPARE(reset(QStringLiteral("new-password-1"), QStringLiteral("new-password-1"), QStringLiteral("bad")).status, 422);
        QCOMPARE(reset(QStringLiteral("new-password-1"), QStringLiteral("new-password-1"), token).status, 200);
        QCOMPARE(validate(token, email)[QStringLiteral("valid")].toBool(), false); // used up

        // Without a second argument login tries "corvane-demo", which must no longer work after
        // the reset.
        QVERIFY(api.login(email).isEmpty());
        QVERIFY(!api.login(email, QStringLiteral("new-password-1")).isEmpty());

        // Back to the demo password for later users of the fixture.
        api.setToken(QString());
        // The token from the sign-in above has been dropped, so this second reset runs without a
        // session, like the first one.
        QCOMPARE(api.post(QStringLiteral("/api/v1/mobile/auth/forgot-password"), {{QStringLiteral("email"), email}}).status, 200);
        const QString again = api.get(QStringLiteral("/dev/reset-token?email=") + email)[QStringLiteral("token")].toString();
        // The first token is spent, so the new request must issue a different one.
        QVERIFY(again != token);
        restore.dismiss();
        QCOMPARE(reset(QStringLiteral("corvane-demo"), QStringLiteral("corvane-demo"), again).status, 200);
        QVERIFY(!api.login(email).isEmpty());
    }

    // A real expiry, on a private instance with a one-second lifetime.
    void accessTokensExpire()
    {
        corvane::devpbx::DevPbxOptions options;
        // An in-memory database and ports of 0 keep this instance apart from the shared fixture.
        // With port 0 the system picks a free port, so the real number is read from server.ports()
        // after start.
        options.dbPath = QStringLiteral(":memory:");
        options.seedDemo = true;
        options.sip = false;
        options.tokenTtlSeconds = 1;
        options.ports = {0, 0, 0, 0};
        corvane::devpbx::DevPbxServer server(options);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));

        DevPbxClient api(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server.ports().http)));
        QVERIFY(!api.login(QStringLiteral("alice@northwind.test")).isEmpty());
        // Has to run within the token's one-second lifetime; it shows that the later 401 comes
        // from expiry and not from a bad sign-in.
        QCOMPARE(api.get(QStringLiteral("/api/v1/mobile/auth/me")).status, 200);
        // The macro evaluates the request again on each try, so it polls the server until the
        // answer turns to 401 and fails after about five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(api.get(QStringLiteral("/api/v1/mobile/auth/me")).status, 401, 5000);
        const ApiReply r = api.post(QStringLiteral("/api/v1/mobile/auth/refresh"));
        QCOMPARE(r.status, 401); // an expired access token cannot be refreshed
    }

private:
    // Set once in initTestCase and only read afterwards; each client converts it to a QUrl.
    QString m_base;
};

// Creates a QCoreApplication, which gives the network calls their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestAuth)
#include "tst_auth.moc"
