// The authentication controller and password reset against a loopback
// backend whose answers each test sets: sign-in outcomes, session restore and
// the sign-out sequence.

#include "AwaitSync.h"

#include "core/CoreProviders.h"
#include "core/error/AppException.h"
#include "features/auth/AuthProviders.h"
#include "features/calls/domain/RecentCallsNotifier.h"
#include "features/contacts/domain/ContactFormNotifier.h"
#include "features/contacts/domain/ContactQueries.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging/domain/TimelineNotifier.h"
#include "features/settings/data/SettingsController.h"
#include "features/sip/SipProviders.h"
#include "features/voicemail/domain/VoicemailsNotifier.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using test::awaitSync;

namespace {

// Runs AuthController and PasswordResetController over HTTP against a QHttpServer in the same
// process. A test sets its answers by path, and the route handler looks them up when a request
// arrives, so one server serves the whole run. Before each test init() empties the answers, logs,
// secrets and preferences; start() then builds a new container on them, and reading the controller
// from it sets off the session restore. For sign-out, the server requests, the steps and the
// discarded entries all write to g_events, so that a single comparison covers their order.
struct Answer {
    int status = 200;
    QByteArray body;
};

QStringList g_events;  // sign-out bookkeeping, in order

// The user's entries with the marks their features declare, in the order
// sign-out must discard them.
struct PerUserEntry {
    QString name;
    // Empty when a feature has not declared its provider as per-user; the sign-out test fails on
    // such an entry and names it.
    std::optional<PerUser> mark;
};
// Names and marks are read from the features' own providers, and the position in this list is the
// expected place in the sign-out order. A provider whose mark changes its place has to move here
// too, or the comparison in signOutRunsEveryStepInOrder() fails.
QList<PerUserEntry> perUserEntries() {
    return {{conversationsProvider.name(), conversationsProvider.perUser()},
            {recentCallsProvider.name(), recentCallsProvider.perUser()},
            {voicemailsProvider.name(), voicemailsProvider.perUser()},
            {timelineProvider.name(), timelineProvider.perUser()},
            {contactsListProvider.name(), contactsListProvider.perUser()},
            {quickAccessContactsProvider.name(), quickAccessContactsProvider.perUser()},
            {contactFormProvider.name(), contactFormProvider.perUser()},
            {settingsProvider.name(), settingsProvider.perUser()},
            {dndStateProvider.name(), dndStateProvider.perUser()},
            {sipControllerProvider.name(), sipControllerProvider.perUser()}};
}

// A stand-in for a per-user entry that records its discarding.
struct Tracked {};
// Takes over the name and mark of the real entry but builds an empty object, so the discarding
// order can be tested without starting calls, messaging or telephony. The name is captured by
// value because the dispose callback runs long after this function has returned. keepAlive is
// needed since the test reads the entry once and holds nothing: it must still exist when sign-out
// discards it.
Provider<Tracked> trackedProvider(const PerUserEntry &entry) {
    const QString name = entry.name;
    return Provider<Tracked>(
        name,
        [name](Ref &ref) {
            ref.onDispose([name] { g_events << QStringLiteral("invalidate ") + name; });
            return std::make_shared<Tracked>();
        },
        Disposal::keepAlive, {}, entry.mark);
}

} // namespace

// One object serves the whole run: the server and its port stay from initTestCase() on, while the
// container, secrets and preferences are replaced from test to test.
class TestAuthController : public QObject {
    Q_OBJECT

    QHttpServer m_server;
    // Stays 0 until initTestCase() has the server listening, so localUrl() is of use only after
    // that.
    quint16 m_port = 0;
    QMap<QString, Answer> m_answers;  // path -> answer
    QStringList m_paths;
    QTemporaryDir m_dir;

    std::unique_ptr<Container> m_container;
    // Kept outside the container so that a test can put a token in before start() and look at what
    // is left after the controller has run.
    std::shared_ptr<MemorySecretBackend> m_secrets;
    std::shared_ptr<PreferencesStore> m_prefs;

    void answer(const QString &path, int status, const QByteArray &body) { m_answers[path] = {status, body}; }

    // A fresh container, as at process start, pointed at `baseUrl`.
    void start(const QString &baseUrl, const std::vector<SignOutSteps::Step> &steps = {}) {
        // Replacing the container drops the previous one with its controllers. The overrides and
        // sign-out steps go in before anything reads the controller, because its restore starts on
        // first read and needs the URL and the stored token.
        m_container = std::make_unique<Container>();
        m_container->overrideValue(envConfigProvider, std::make_shared<EnvConfig>(
            QMap<QString, QString>{{QStringLiteral("API_BASE_URL"), baseUrl}}));
        m_container->overrideValue(secureStorageServiceProvider, std::make_shared<SecureStorageService>(m_secrets));
        m_container->overrideValue(preferencesProvider, m_prefs);
        for (const SignOutSteps::Step &step : steps)
            m_container->read(signOutStepsProvider)->add(step);
    }
    QString localUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    // Listening on port 0 makes the system pick a free port, and the probe gives it up when it
    // goes out of scope on return. The URL therefore names a port with no listener, and connecting
    // to it fails. The port must be read while the probe is still open.
    static QString closedUrl() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
    }
    std::shared_ptr<AuthController> controller() { return m_container->read(authControllerProvider); }
    // Waits for the session restore to leave the initial state.
    std::shared_ptr<AuthController> restored() {
        auto auth = controller();
        // QTRY_VERIFY leaves its function with a plain return, which a function returning a value
        // cannot contain, hence the lambda. After a timeout the failure is recorded but the
        // controller is still returned, so the calling test runs on.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!std::holds_alternative<AuthStateInitial>(auth->state()), 5000); }();
        return auth;
    }

private Q_SLOTS:
    void initTestCase() {
        for (const QString &path : {QStringLiteral("/api/v1/mobile/auth/login"), QStringLiteral("/api/v1/mobile/auth/me"),
                                    QStringLiteral("/api/v1/mobile/auth/logout"),
                                    QStringLiteral("/api/v1/mobile/auth/forgot-password"),
                                    QStringLiteral("/api/v1/mobile/auth/validate-reset-token"),
                                    QStringLiteral("/api/v1/mobile/auth/reset-password")}) {
            // The path is captured by value since the handler runs long after the loop variable
            // has gone.
            m_server.route(path, [this, path](const QHttpServerRequest &) {
                m_paths << path;
                // The last path segment names the event: "/api/v1/mobile/auth/logout" becomes
                // "server logout", the text the sign-out test expects.
                g_events << QStringLiteral("server ") + path.section(QLatin1Char('/'), -1);
                // A path the test has set no answer for gets a 404, so an unplanned request cannot
                // pass for a success.
                const Answer a = m_answers.value(path, Answer{404, R"({"message":"Route"})"});
                return QHttpServerResponse("application/json", a.body, QHttpServerResponder::StatusCode(a.status));
            });
        }
        // Port 0 lets the system choose a free port. The call returns the port it got, and 0 means
        // that listening failed.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port);
    }

    void init() {
        m_answers.clear();
        m_paths.clear();
        g_events.clear();
        m_secrets = std::make_shared<MemorySecretBackend>();
        // The file must go before the new store opens it, or preferences written by one test would
        // show up in the next.
        QFile::remove(m_dir.filePath("prefs.ini"));
        m_prefs = std::make_shared<PreferencesStore>(m_dir.filePath("prefs.ini"));
    }

    void signIn_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("finalState");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("tokenStored");
        QTest::newRow("success") << 200 << QByteArray(R"({"message":"ok","token":"tok","user":{"id":1,"email":"ann@acme.com","first_name":"Ann"},"tenant":{"id":2,"name":"Acme"}})")
                                 << "authenticated" << "" << true;
        // For a 401 the user sees a fixed text and not the server's "Invalid credentials"; the 422
        // row below passes the server's message through.
        QTest::newRow("401") << 401 << QByteArray(R"({"message":"Invalid credentials"})") << "error" << "Unauthorized access" << false;
        QTest::newRow("422 server text") << 422 << QByteArray(R"({"message":"The email field is required."})") << "error" << "The email field is required." << false;
        // The token is stored although the sign-in ends in an error: it is written before the
        // missing user is noticed.
        QTest::newRow("token without user") << 200 << QByteArray(R"({"message":"ok","token":"tok"})") << "error" << "Login failed" << true;
        QTest::newRow("second factor") << 200 << QByteArray(R"({"message":"2fa","requires_2fa":true,"user_id":42})") << "requires2fa" << "" << false;
        // Without the user id the second step cannot be made, so this is an error and not
        // "requires2fa". The empty error column means that the text is not compared.
        QTest::newRow("second factor without user id") << 200 << QByteArray(R"({"message":"2fa","requires_2fa":true})") << "error" << "" << false;
        // The token is there but the message is missing, so the answer is rejected as a whole.
        // Unlike the row "token without user", nothing is stored.
        QTest::newRow("unreadable answer") << 200 << QByteArray(R"({"token":"tok"})") << "error" << "" << false;
    }
    void signIn() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, finalState);
        QFETCH(QString, error);
        QFETCH(bool, tokenStored);
        answer("/api/v1/mobile/auth/login", status, body);
        start(localUrl());
        auto auth = restored();
        // Without a stored token the restore ends here. Waiting for it first keeps its state
        // change out of the list recorded below.
        QCOMPARE(auth->status(), QStringLiteral("unauthenticated"));

        QStringList seen;
        connect(auth.get(), &StateNotifierBase::stateChanged, this, [&] { seen << auth->status(); });
        QSignalSpy errors(auth.get(), &AuthController::errorOccurred);
        awaitSync(auth->login(QStringLiteral("ann@acme.com"), QStringLiteral("secret1")));
        // The whole list is compared, so an extra or repeated state between "loading" and the
        // final one fails too.
        QCOMPARE(seen, (QStringList{"loading", finalState}));
        if (!error.isEmpty())
            QCOMPARE(errors.value(0).value(0).toString(), error);
        // Holds for the rows with no expected text as well: an error state comes with exactly one
        // signal, and any other outcome with none.
        QCOMPARE(errors.count(), finalState == QLatin1String("error") ? 1 : 0);
        // Checked apart from the final state because the two can differ, as in the row "token
        // without user".
        QCOMPARE(m_secrets->values.contains(SecureStorageService::authTokenKey), tokenStored);
        if (finalState == QLatin1String("authenticated")) {
            QCOMPARE(auth->userName(), QStringLiteral("Ann"));
            QCOMPARE(auth->tenantName(), QStringLiteral("Acme"));
            QVERIFY(m_secrets->values.value(SecureStorageService::userDataKey).contains(QLatin1String("ann@acme.com")));
        }
    }

    void unreachableServer() {
        start(closedUrl());
        auto auth = restored();
        QSignalSpy errors(auth.get(), &AuthController::errorOccurred);
        awaitSync(auth->login(QStringLiteral("ann@acme.com"), QStringLiteral("secret1")));
        // If no signal came, value(0) gives an empty list and then an empty string, so the
        // comparison fails instead of reading out of range.
        QCOMPARE(errors.value(0).value(0).toString(), QStringLiteral("No internet connection"));
    }

    void sameErrorTwiceIsReportedTwice() {
        answer("/api/v1/mobile/auth/login", 401, R"({"message":"no"})");
        start(localUrl());
        auto auth = restored();
        QSignalSpy errors(auth.get(), &AuthController::errorOccurred);
        awaitSync(auth->login(QStringLiteral("ann@acme.com"), QStringLiteral("wrong1")));
        // Takes the controller from "error" back to "unauthenticated", as when a message is
        // dismissed. The second login fails with the same text and must still emit its own signal.
        auth->clearError();
        QCOMPARE(auth->status(), QStringLiteral("unauthenticated"));
        awaitSync(auth->login(QStringLiteral("ann@acme.com"), QStringLiteral("wrong1")));
        QCOMPARE(errors.count(), 2);
    }

    void restore_data() {
        QTest::addColumn<QVariant>("storedToken");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("finalState");
        QTest::addColumn<bool>("tokenKept");
        const QByteArray me = R"({"user":{"id":1,"email":"ann@acme.com"},"tenant":{"id":2,"name":"Acme"}})";
        QTest::newRow("no stored token") << QVariant() << true << 200 << "unauthenticated" << false;
        // An empty token counts as no session, but the key stays in the store; in the row above
        // there was no key to begin with.
        QTest::newRow("empty stored token") << QVariant("") << true << 200 << "unauthenticated" << true;
        QTest::newRow("valid session") << QVariant("tok") << true << 200 << "authenticated" << true;
        // Of these failures only the 401 removes the token. With a 500 or no connection the
        // session may still be valid, so the token is kept for a later start.
        QTest::newRow("rejected session clears the store") << QVariant("tok") << true << 401 << "unauthenticated" << false;
        QTest::newRow("server error keeps the token") << QVariant("tok") << true << 500 << "unauthenticated" << true;
        // The status is not used here: the controller is pointed at the closed port and never gets
        // an answer.
        QTest::newRow("unreachable keeps the token") << QVariant("tok") << false << 0 << "unauthenticated" << true;
    }
    void restore() {
        QFETCH(QVariant, storedToken);
        QFETCH(bool, reachable);
        QFETCH(int, status);
        QFETCH(QString, finalState);
        QFETCH(bool, tokenKept);
        answer("/api/v1/mobile/auth/me", status, R"({"user":{"id":1,"email":"ann@acme.com"},"tenant":{"id":2,"name":"Acme"}})");
        // An invalid QVariant stands for "no key at all", while QVariant("") is valid and stores
        // an empty token. The two rows need this difference.
        if (storedToken.isValid())
            m_secrets->values.insert(SecureStorageService::authTokenKey, storedToken.toString());
        start(reachable ? localUrl() : closedUrl());
        auto auth = controller();
        // Uses controller() and not restored(), so the state is still the initial one and the
        // listener below is connected before the restore can finish.
        QCOMPARE(auth->status(), QStringLiteral("initial"));
        QStringList seen;
        connect(auth.get(), &StateNotifierBase::stateChanged, this, [&] { seen << auth->status(); });
        QTRY_COMPARE_WITH_TIMEOUT(seen, QStringList{finalState}, 5000);  // never "loading" during a restore
        QCOMPARE(m_secrets->values.contains(SecureStorageService::authTokenKey), tokenKept);
        if (finalState == QLatin1String("authenticated")) {
            QCOMPARE(auth->tenantName(), QStringLiteral("Acme"));
            // The session has to come from the stored token alone, without a new login request.
            QVERIFY(!m_paths.contains(QStringLiteral("/api/v1/mobile/auth/login")));
        }
    }

    void signOutRunsEveryStepInOrder_data() {
        QTest::addColumn<bool>("stepsFail");
        QTest::addColumn<int>("logoutStatus");
        QTest::newRow("all well") << false << 200;
        QTest::newRow("every step fails") << true << 500;
    }
    void signOutRunsEveryStepInOrder() {
        QFETCH(bool, stepsFail);
        QFETCH(int, logoutStatus);
        // Here the user's fields stand at the top level, with no "user" or "tenant" around them as
        // in restore(); this form must restore a session too.
        answer("/api/v1/mobile/auth/me", 200, R"({"id":1,"email":"ann@acme.com"})");
        answer("/api/v1/mobile/auth/logout", logoutStatus, R"({"message":"bye"})");
        m_secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("tok"));
        m_prefs->setString(PreferencesStore::lastCalledNumberKey, QStringLiteral("5551234"));
        m_prefs->setBool(PreferencesStore::compactViewKey, true);
        m_prefs->setThemeMode(ThemeMode::dark);

        // Added out of order: the steps' own order decides.
        std::vector<SignOutSteps::Step> steps;
        // The first member is the step's place. Added as 3, 1, 2, they must run as realtime,
        // telephony, push. Each one logs its name before it may throw, so a failing step still
        // appears in the order.
        steps.push_back({3, QStringLiteral("push: "), [stepsFail]() -> QCoro::Task<> {
                             g_events << QStringLiteral("push");
                             if (stepsFail)
                                 throw std::runtime_error("push gone");
                             co_return;
                         }});
        steps.push_back({1, QStringLiteral("realtime: "), [stepsFail]() -> QCoro::Task<> {
                             g_events << QStringLiteral("realtime");
                             if (stepsFail)
                                 throw std::runtime_error("socket gone");
                             co_return;
                         }});
        steps.push_back({2, QStringLiteral("telephony: "), [stepsFail]() -> QCoro::Task<> {
                             g_events << QStringLiteral("telephony");
                             if (stepsFail)
                                 throw std::runtime_error("sip gone");
                             co_return;
                         }});
        start(localUrl(), steps);
        // Built in reverse: the marks, not the order of creation, decide.
        const QList<PerUserEntry> entries = perUserEntries();
        // Going through the list backwards creates the last entry first. If sign-out discarded
        // entries in order of creation, the comparison below would fail.
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
            QVERIFY2(entry->mark.has_value(), qPrintable(entry->name));
            // Reading creates the entry; one that was never created would have nothing to discard
            // and would leave no event.
            m_container->read(trackedProvider(*entry));
        }
        auto auth = restored();
        QCOMPARE(auth->status(), QStringLiteral("authenticated"));
        // Drops the "server me" event that the session restore has just caused, so that the list
        // starts with the sign-out.
        g_events.clear();

        QStringList seen;
        connect(auth.get(), &StateNotifierBase::stateChanged, this, [&] { seen << auth->status(); });
        bool threw = false;
        try {
            awaitSync(auth->logout());
        } catch (const NetworkException &) {
            threw = true;
        }
        QVERIFY(!threw);  // a failed server sign-out is only logged
        // The steps come first, then the request to the server, then the entries. The list is the
        // same for both rows: a step that throws, or a 500 from the server, must not keep the rest
        // from running.
        QStringList expected{"realtime", "telephony", "push", "server logout"};
        for (const PerUserEntry &entry : entries)
            expected << QStringLiteral("invalidate ") + entry.name;
        QCOMPARE(g_events, expected);
        QCOMPARE(seen, (QStringList{"loading", "unauthenticated"}));
        // The whole secret store must be empty, not just the token, since saved user data lives
        // there too.
        QVERIFY(m_secrets->values.isEmpty());
        // The last called number belongs to the user and goes. The compact view and the theme, set
        // before sign-out, must survive it.
        QVERIFY(!m_prefs->contains(PreferencesStore::lastCalledNumberKey));
        QCOMPARE(m_prefs->getBool(PreferencesStore::compactViewKey), std::optional<bool>(true));
        QCOMPARE(m_prefs->themeMode(), std::optional<ThemeMode>(ThemeMode::dark));
    }

    void updateUserOnlyWhenSignedIn() {
        start(localUrl());
        auto auth = restored();
        User user;
        user.id = 1;
        user.email = QStringLiteral("x@y.co");
        // With nobody signed in the call must change nothing; in particular, it must not turn the
        // given user into a session.
        auth->updateUser(user);
        QCOMPARE(auth->status(), QStringLiteral("unauthenticated"));
    }

    void passwordReset_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("finalState");
        QTest::addColumn<QString>("error");
        QTest::newRow("link sent") << "forgot-password" << 200 << QByteArray(R"({"message":"sent"})") << "emailSent" << "";
        QTest::newRow("link refused") << "forgot-password" << 422 << QByteArray("{\"message\":\"We can't find a user with that email address.\"}") << "error" << "We can't find a user with that email address.";
        QTest::newRow("token valid") << "validate-reset-token" << 200 << QByteArray(R"({"valid":true})") << "tokenValid" << "";
        QTest::newRow("valid missing means invalid") << "validate-reset-token" << 200 << QByteArray(R"({})") << "tokenInvalid" << "";
        // A failed check reads as an invalid token, not as an error: the error column is empty, so
        // no message may be emitted.
        QTest::newRow("check failing means invalid") << "validate-reset-token" << 500 << QByteArray(R"({})") << "tokenInvalid" << "";
        QTest::newRow("password set") << "reset-password" << 200 << QByteArray(R"({"message":"ok"})") << "success" << "";
        // This answer has its text under "error" and not "message", and it must reach the user all
        // the same.
        QTest::newRow("password refused") << "reset-password" << 422 << QByteArray(R"({"error":"This password reset token is invalid."})") << "error" << "This password reset token is invalid.";
    }
    void passwordReset() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, finalState);
        QFETCH(QString, error);
        // The path column does two jobs: it completes the URL to answer, and it picks the
        // controller call made below.
        answer(QStringLiteral("/api/v1/mobile/auth/") + path, status, body);
        start(localUrl());
        auto reset = m_container->read(passwordResetControllerProvider);
        QSignalSpy errors(reset.get(), &PasswordResetController::errorOccurred);
        const QString email = QStringLiteral("ann@acme.com");
        if (path == QLatin1String("forgot-password"))
            awaitSync(reset->sendResetEmail(email));
        else if (path == QLatin1String("validate-reset-token"))
            awaitSync(reset->validateToken(QStringLiteral("tok"), email));
        else
            awaitSync(reset->resetPassword(email, QStringLiteral("newpass12"), QStringLiteral("newpass12"), QStringLiteral("tok")));
        QCOMPARE(reset->status(), finalState);
        // With no signal recorded the value is an empty string, so the rows with an empty error
        // column also check that no text was reported.
        QCOMPARE(errors.value(0).value(0).toString(), error);
        // The address is kept after these two steps, so what follows can use it without asking
        // again.
        if (finalState == QLatin1String("emailSent") || finalState == QLatin1String("tokenValid"))
            QCOMPARE(reset->email(), email);
        // Clears nothing but an error: "error" goes back to "initial", while a result such as
        // "tokenValid" or "emailSent" stays as it is.
        reset->clearError();
        QCOMPARE(reset->status(), finalState == QLatin1String("error") ? QStringLiteral("initial") : finalState);
    }

    void resetScreenContent() {
        start(closedUrl());
        auto reset = m_container->read(passwordResetControllerProvider);
        // Without an email the link cannot be checked, so the answer is "invalid" even though no
        // validation has run. With both values, the next line gets "validating" from the same
        // untouched state.
        QCOMPARE(reset->resetScreenContent(QStringLiteral("tok"), QString()), QStringLiteral("invalid"));
        QCOMPARE(reset->resetScreenContent(QStringLiteral("tok"), QStringLiteral("a@b.co")), QStringLiteral("validating"));
        awaitSync(reset->validateToken(QStringLiteral("tok"), QStringLiteral("a@b.co")));  // no server: invalid
        QCOMPARE(reset->resetScreenContent(QStringLiteral("tok"), QStringLiteral("a@b.co")), QStringLiteral("invalid"));
        // The link was found invalid just before, but a failed reset leaves the state at "error",
        // and for that the screen shows the form. The same arguments thus give "validating",
        // "invalid" and "form" in turn, depending on the controller's state.
        awaitSync(reset->resetPassword(QStringLiteral("a@b.co"), QStringLiteral("12345678"), QStringLiteral("12345678"), QStringLiteral("tok")));
        QCOMPARE(reset->status(), QStringLiteral("error"));
        QCOMPARE(reset->resetScreenContent(QStringLiteral("tok"), QStringLiteral("a@b.co")), QStringLiteral("form"));
    }
};

QTEST_GUILESS_MAIN(TestAuthController)
#include "tst_auth_controller.moc"
