// The real client's views against devpbx: type the demo credentials into the
// sign-in form, fail once with a wrong password, sign in, and start again
// into the restored session; a session the server stops accepting ends on
// the sign-in form with its message. Runs on the offscreen platform with the
// private test keyring as the secure store.

#include "ClientRun.h"
#include "core/network/ApiEndpoints.h"
#include "features/auth/presentation/AuthController.h"
#include "shared/widgets/MessageBarController.h"

#include "AwaitSync.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

using namespace corvane;
using ::test::ClientRun;
using ::test::devpbxBaseUrl;

class TestE2eSignIn : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void signInAndRestore() {
        const QString baseUrl = devpbxBaseUrl();
        QVERIFY2(!baseUrl.isEmpty(), "devpbx fixture not running");
        const QString prefs = m_dir.filePath(QStringLiteral("prefs.ini"));
        {
            // Clear what an earlier run may have stored.
            SecureStorageService store(std::make_shared<KeychainSecretBackend>());
            auto task = store.clearAll();
            QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 10000);
        }
        {
            ClientRun run(baseUrl, prefs);
            QVERIFY(run.window());
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 10000);
            QTRY_VERIFY(run.item("emailField"));

            auto *bar = run.window()->property("messageBar").value<MessageBarController *>();
            QVERIFY(bar);
            const int before = bar->serial();

            run.type("emailField", QStringLiteral("alice@northwind.test"));
            run.type("passwordField", QStringLiteral("wrong-password"));
            run.click("signInButton");
            QTRY_COMPARE_WITH_TIMEOUT(bar->serial(), before + 1, 10000);
            QCOMPARE(bar->text(), QStringLiteral("Unauthorized access"));
            QVERIFY(bar->isError());
            QCOMPARE(run.location(), QStringLiteral("/login"));
            // The same failure again shows the bar again.
            run.click("signInButton");
            QTRY_COMPARE_WITH_TIMEOUT(bar->serial(), before + 2, 10000);

            run.type("passwordField", QStringLiteral("corvane-demo"));
            run.click("signInButton");
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/phone"), 10000);
            QCOMPARE(run.app->auth()->userEmail(), QStringLiteral("alice@northwind.test"));
        }
        {
            // A new start restores the session without the form.
            ClientRun run(baseUrl, prefs);
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/phone"), 10000);
            QVERIFY(!run.item("signInButton"));
            QCOMPARE(run.app->auth()->extensionNumber(), QStringLiteral("1001"));
            // "Sign Out" is in the user menu of the top bar.
            QQuickItem *menu = nullptr;
            QTRY_VERIFY((menu = ::test::findVisible(run.window()->contentItem(), QStringLiteral("userMenuButton"))));
            run.clickItem(menu);
            QTRY_VERIFY(run.control(QStringLiteral("Sign Out")));
            run.clickItem(run.control(QStringLiteral("Sign Out")));
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 10000);
            QTRY_VERIFY(run.item("emailField"));
            // The form shows at once; the sign-out finishes after the server answered.
            QTRY_COMPARE_WITH_TIMEOUT(run.app->auth()->status(), QStringLiteral("unauthenticated"), 10000);
        }
    }

    // The server stops accepting the session's token (devpbx expires it; the
    // sign-in handed out no refresh token): the next request ends the
    // session, the sign-in form says why, and the stored token is gone.
    void expiredSessionReturnsToTheSignInForm() {
        const QString baseUrl = devpbxBaseUrl();
        QVERIFY2(!baseUrl.isEmpty(), "devpbx fixture not running");
        QTemporaryDir dir;
        ClientRun run(baseUrl, dir.filePath(QStringLiteral("prefs.ini")));
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 10000);
        QTRY_VERIFY(run.item("emailField"));
        auto *bar = run.window()->property("messageBar").value<MessageBarController *>();
        QVERIFY(bar);
        run.type("emailField", QStringLiteral("chloe@northwind.test"));
        run.type("passwordField", QStringLiteral("corvane-demo"));
        run.click("signInButton");
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/phone"), 10000);

        QNetworkAccessManager network;
        QNetworkRequest expire(QUrl(baseUrl + QStringLiteral("/dev/tokens/expire")));
        expire.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        std::unique_ptr<QNetworkReply> reply(network.post(expire, QByteArray(R"({"email":"chloe@northwind.test"})")));
        QTRY_VERIFY_WITH_TIMEOUT(reply->isFinished(), 10000);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

        const int before = bar->serial();
        try {
            corvane::test::awaitSync(run.container.read(dioClientProvider)->get(ApiEndpoints::me));
            QFAIL("an expired token was accepted");
        } catch (const std::exception &) {
        }
        QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bar->serial() > before, 10000);
        QCOMPARE(bar->text(), AuthController::sessionExpiredMessage());
        QVERIFY(bar->isError());
        QVERIFY(run.item("emailField"));
        const auto token = corvane::test::awaitSync(run.container.read(secureStorageServiceProvider)->getToken());
        QVERIFY(!token || token->isEmpty());
    }
};

QTEST_MAIN(TestE2eSignIn)
#include "tst_e2e_sign_in.moc"
