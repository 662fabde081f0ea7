// The password reset through the real client's views against devpbx: ask for
// a reset link from the sign-in screen, follow a forged link (invalid), then
// the link devpbx "sent" (form, success); devpbx then takes the new password,
// also through the sign-in form.
// With CORVANE_SCREENSHOT_DIR set, every screen is also saved in both themes.

#include "ClientRun.h"
#include "shared/widgets/MessageBarController.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace corvane;
using test::ClientRun;
using test::devpbxBaseUrl;

namespace {

const QString kEmail = QStringLiteral("chloe@northwind.test");
const QString kNewPassword = QStringLiteral("fresh-start-42");
// How long one direct request to devpbx may take: generous, because the
// memcheck twin runs this process many times slower.
constexpr int kRequestWaitMs = 30000;

/// The reset token devpbx recorded for the address (a dev control).
QString resetTokenFor(const QString &baseUrl, const QString &email) {
    QNetworkAccessManager network;
    QUrl url(baseUrl + QStringLiteral("/dev/reset-token"));
    url.setQuery(QUrlQuery{{QStringLiteral("email"), email}});
    QNetworkReply *reply = network.get(QNetworkRequest(url));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kRequestWaitMs))
        return {};
    const auto body = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return body.value(QStringLiteral("token")).toString();
}

/// The HTTP status of a sign-in with these credentials.
int signInStatus(const QString &baseUrl, const QString &email, const QString &password) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseUrl + QStringLiteral("/api/v1/mobile/auth/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password},
                           {QStringLiteral("device_name"), QStringLiteral("e2e")}};
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson());
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kRequestWaitMs))
        return 0;
    reply->deleteLater();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

/// POSTs a JSON body to devpbx and returns the HTTP status.
int postStatus(const QString &baseUrl, const QString &path, const QJsonObject &body) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseUrl + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = network.post(request, QJsonDocument(body).toJson());
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kRequestWaitMs))
        return 0;
    reply->deleteLater();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

/// Puts the demo password back through devpbx's own reset flow, so the shared
/// fixture is as other tests expect it whatever happened here.
bool restoreDemoPassword(const QString &baseUrl, const QString &email) {
    if (postStatus(baseUrl, QStringLiteral("/api/v1/mobile/auth/forgot-password"),
                   {{QStringLiteral("email"), email}}) != 200)
        return false;
    const QString token = resetTokenFor(baseUrl, email);
    if (token.isEmpty())
        return false;
    const QJsonObject reset{{QStringLiteral("token"), token}, {QStringLiteral("email"), email},
                            {QStringLiteral("password"), QStringLiteral("corvane-demo")},
                            {QStringLiteral("password_confirmation"), QStringLiteral("corvane-demo")}};
    return postStatus(baseUrl, QStringLiteral("/api/v1/mobile/auth/reset-password"), reset) == 200
           && signInStatus(baseUrl, email, QStringLiteral("corvane-demo")) == 200;
}

/// Saves what the window shows in both themes when a directory is given.
void shoot(ClientRun &run, const QString &name) {
    const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    const QString before = run.app->property("themeMode").toString();
    for (const char *mode : {"light", "dark"}) {
        run.app->setThemeMode(mode);
        QTest::qWait(450);  // past the theme animation
        run.window()->grabWindow().save(QDir(dir).filePath(name + QLatin1Char('-') + mode + QStringLiteral(".png")));
    }
    run.app->setThemeMode(before);
    QTest::qWait(300);
}

} // namespace

class TestE2ePasswordReset : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void resetThroughTheViews() {
        const QString baseUrl = devpbxBaseUrl();
        QVERIFY2(!baseUrl.isEmpty(), "devpbx fixture not running");
        // The reset changes a demo user's password on the shared fixture: put
        // it back however this test ends.
        auto restore = qScopeGuard([&] {
            if (!restoreDemoPassword(baseUrl, kEmail))
                qCritical("could not restore the demo password of %s", qPrintable(kEmail));
        });
        {
            SecureStorageService store(std::make_shared<KeychainSecretBackend>());
            auto task = store.clearAll();
            QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 10000);
        }
        ClientRun run(baseUrl, m_dir.filePath(QStringLiteral("prefs.ini")));
        QVERIFY(run.window());
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 10000);
        QTRY_VERIFY(run.item("emailField"));
        shoot(run, QStringLiteral("login"));

        // Sign-in screen → forgot password → confirmation naming the address.
        run.clickItem(run.control(QStringLiteral("Forgot password?")));
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/forgot-password"), 5000);
        QTRY_VERIFY(run.field(QStringLiteral("Email Address")));
        shoot(run, QStringLiteral("forgot-form"));
        run.typeInto(run.field(QStringLiteral("Email Address")), kEmail);
        run.clickItem(run.control(QStringLiteral("Send Reset Link")));
        QTRY_COMPARE_WITH_TIMEOUT(run.app->passwordReset()->status(), QStringLiteral("emailSent"), 10000);
        QTRY_VERIFY(run.control(QStringLiteral("Return to Login")));
        shoot(run, QStringLiteral("forgot-sent"));

        // A link with a token devpbx never issued.
        QUrl forged(QStringLiteral("/reset-password"));
        forged.setQuery(QUrlQuery{{QStringLiteral("token"), QStringLiteral("not-a-real-token")},
                                  {QStringLiteral("email"), kEmail}});
        run.app->router()->go(forged.toString());
        QTRY_VERIFY_WITH_TIMEOUT(run.control(QStringLiteral("Request New Link")), 10000);
        QVERIFY(!run.field(QStringLiteral("New Password")));
        shoot(run, QStringLiteral("reset-invalid"));

        // The link from the "e-mail".
        const QString token = resetTokenFor(baseUrl, kEmail);
        QVERIFY2(!token.isEmpty(), "devpbx recorded no reset token");
        QUrl link(QStringLiteral("/reset-password"));
        link.setQuery(QUrlQuery{{QStringLiteral("token"), token}, {QStringLiteral("email"), kEmail}});
        run.app->router()->go(link.toString());
        QTRY_VERIFY_WITH_TIMEOUT(run.field(QStringLiteral("New Password")), 10000);
        shoot(run, QStringLiteral("reset-form"));
        run.typeInto(run.field(QStringLiteral("New Password")), kNewPassword);
        run.typeInto(run.field(QStringLiteral("Confirm Password")), kNewPassword);
        run.clickItem(run.control(QStringLiteral("Reset Password")));
        QTRY_VERIFY_WITH_TIMEOUT(run.control(QStringLiteral("Return to Login")), 10000);
        QVERIFY(!run.field(QStringLiteral("New Password")));
        shoot(run, QStringLiteral("reset-success"));

        // The new password is the one devpbx now accepts.
        QCOMPARE(signInStatus(baseUrl, kEmail, kNewPassword), 200);
        QCOMPARE(signInStatus(baseUrl, kEmail, QStringLiteral("corvane-demo")), 401);
        run.clickItem(run.control(QStringLiteral("Return to Login")));
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 5000);

        // And it signs in through the form, in the same run as the forms above.
        QTRY_VERIFY(run.item("emailField"));
        run.type("emailField", kEmail);
        run.type("passwordField", kNewPassword);
        run.click("signInButton");
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/phone"), 10000);
        QCOMPARE(run.app->auth()->userEmail(), kEmail);

        restore.dismiss();
        QVERIFY2(restoreDemoPassword(baseUrl, kEmail), "the demo password could not be put back");
    }
};

QTEST_MAIN(TestE2ePasswordReset)
#include "tst_e2e_password_reset.moc"
