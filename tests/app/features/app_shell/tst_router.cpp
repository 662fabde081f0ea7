// Locations, parameters, redirects and rebuilds of the router.

#include "core/CoreProviders.h"
#include "features/app_shell/AppShellProviders.h"

#include <QSignalSpy>
#include <QTest>

using namespace corvane;

// Lets an AuthState be held in a QVariant, which the data column and QFETCH in redirects() need.
Q_DECLARE_METATYPE(corvane::AuthState)

namespace {
User someUser() {
    User u;
    u.id = 1;
    u.email = QStringLiteral("ann@acme.com");
    return u;
}
// The token is a placeholder; the router tests using this state depend only on its being the
// authenticated one.
AuthState signedIn() { return AuthStateAuthenticated{someUser(), QStringLiteral("tok")}; }
}

// Tests AppRouter at three levels. match() is called on its own for the mapping from a location to
// route, page and parameters. Routers built with a fixed auth state show the redirects and the
// page stack. The last test reads the router from a Container, where each different auth state
// yields a new router, and follows it through a failed restore and a failed sign-in.
class TestRouter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows cover three groups of states. While the session check is pending, a protected
    // location falls back to the splash at "/". In the other states without a session it becomes
    // /login, the splash included. When signed in, /login and the splash give way to /phone and
    // other locations stay. The forgot-password and reset pages are public and remain reachable
    // without a session.
    void redirects_data() {
        QTest::addColumn<AuthState>("state");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("shown");
        // Each alternative is wrapped in AuthState(...) because Qt Test requires a cell to have
        // exactly the type of its column.
        QTest::newRow("start shows splash") << AuthState(AuthStateInitial{}) << "/" << "/";
        QTest::newRow("deep link during check goes to splash") << AuthState(AuthStateInitial{}) << "/contacts/5" << "/";
        QTest::newRow("public page during check stays") << AuthState(AuthStateInitial{}) << "/forgot-password" << "/forgot-password";
        QTest::newRow("signed out: settings to login") << AuthState(AuthStateUnauthenticated{}) << "/settings" << "/login";
        QTest::newRow("signed out: splash to login") << AuthState(AuthStateUnauthenticated{}) << "/" << "/login";
        QTest::newRow("loading: login") << AuthState(AuthStateLoading{}) << "/phone" << "/login";
        QTest::newRow("error: login") << AuthState(AuthStateError{QStringLiteral("x")}) << "/call" << "/login";
        QTest::newRow("second factor: login") << AuthState(AuthStateRequires2fa{42, QStringLiteral("a@b.co")}) << "/" << "/login";
        // The location has to keep its query unchanged, with %40 still encoded; decoding happens
        // only in the parameters, as matching_data() shows.
        QTest::newRow("signed out: reset link stays")
            << AuthState(AuthStateUnauthenticated{}) << "/reset-password?token=abc&email=a%40b.co" << "/reset-password?token=abc&email=a%40b.co";
        QTest::newRow("signed in: login to phone") << signedIn() << "/login" << "/phone";
        QTest::newRow("signed in: splash to phone") << signedIn() << "/" << "/phone";
        QTest::newRow("signed in: deep link stays") << signedIn() << "/contacts/12" << "/contacts/12";
        QTest::newRow("signed in: unknown path stays") << signedIn() << "/nowhere" << "/nowhere";
        QTest::newRow("signed out: unknown path to login") << AuthState(AuthStateUnauthenticated{}) << "/nowhere" << "/login";
    }
    void redirects() {
        QFETCH(AuthState, state);
        QFETCH(QString, opened);
        QFETCH(QString, shown);
        // The router asks this function for the auth state instead of holding one, so a test sets
        // the state by what the function returns.
        AppRouter router([state] { return state; });
        router.go(opened);
        QCOMPARE(router.location(), shown);
    }

    // The route names the matched pattern and the page names what is shown for it. They differ
    // where routes share a page: /contacts/12 is the route "contact" on the page "contacts". The
    // extra is a value handed over beside the location.
    void matching_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariant>("extra");
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("inShell");
        QTest::addColumn<QVariantMap>("params");
        QTest::newRow("reset with both") << "/reset-password?token=t1&email=a%40b.co" << QVariant() << "resetPassword" << "resetPassword" << false
                                         << QVariantMap{{"token", "t1"}, {"email", "a@b.co"}};
        // Missing query values arrive as empty strings, so the keys are present in both cases.
        QTest::newRow("reset without query") << "/reset-password" << QVariant() << "resetPassword" << "resetPassword" << false
                                             << QVariantMap{{"token", ""}, {"email", ""}};
        // The conversation id becomes a number, and text that is not a number becomes 0. Contact,
        // call and voicemail ids stay strings, so the type in the expected map matters.
        QTest::newRow("timeline id") << "/messages/timeline/17" << QVariant() << "timeline" << "timeline" << true
                                     << QVariantMap{{"conversationId", qint64(17)}};
        QTest::newRow("timeline id not a number") << "/messages/timeline/abc" << QVariant() << "timeline" << "timeline" << true
                                                  << QVariantMap{{"conversationId", qint64(0)}};
        // The phone number id travels in the extra and not in the path; without an extra it is 0.
        QTest::newRow("new conversation with number") << "/messages/new" << QVariant(qint64(3)) << "newConversation" << "newConversation" << true
                                                      << QVariantMap{{"phoneNumberId", qint64(3)}};
        QTest::newRow("new conversation without") << "/messages/new" << QVariant() << "newConversation" << "newConversation" << true
                                                  << QVariantMap{{"phoneNumberId", qint64(0)}};
        QTest::newRow("contact shares the contacts page") << "/contacts/12" << QVariant() << "contact" << "contacts" << true
                                                          << QVariantMap{{"contactId", "12"}};
        QTest::newRow("recent call") << "/recents/call/9" << QVariant() << "recentCall" << "recents" << true << QVariantMap{{"callId", "9"}};
        QTest::newRow("voicemail item") << "/voicemail/4" << QVariant() << "voicemailItem" << "voicemail" << true << QVariantMap{{"voicemailId", "4"}};
        QTest::newRow("audio settings") << "/settings/audio" << QVariant() << "audioSettings" << "audioSettings" << true << QVariantMap{};
        QTest::newRow("call screen outside the shell") << "/call" << QVariant() << "call" << "call" << false << QVariantMap{};
        QTest::newRow("unknown") << "/nowhere" << QVariant() << "notFound" << "notFound" << false << QVariantMap{};
        // A path must match a pattern over its full length: the surplus "2" makes it unknown
        // instead of opening contact 1.
        QTest::newRow("too deep") << "/contacts/1/2" << QVariant() << "notFound" << "notFound" << false << QVariantMap{};
    }
    void matching() {
        QFETCH(QString, location);
        QFETCH(QVariant, extra);
        QFETCH(QString, route);
        QFETCH(QString, page);
        QFETCH(bool, inShell);
        QFETCH(QVariantMap, params);
        // Matching takes no auth state, so no redirect can affect the result.
        const RouteMatch m = AppRouter::match(location, extra);
        QCOMPARE(m.route, route);
        QCOMPARE(m.page, page);
        QCOMPARE(m.inShell, inShell);
        QCOMPARE(m.params, params);
    }

    void notFoundText() {
        AppRouter router([] { return signedIn(); });
        // The message quotes the location in full, including the query.
        router.go(QStringLiteral("/nowhere?x=1"));
        QCOMPARE(router.errorText(), QStringLiteral("Page not found: /nowhere?x=1"));
    }

    void stackOperations() {
        AppRouter router([] { return signedIn(); });
        // A new router starts at the splash, which the signed-in state turns into /phone.
        QCOMPARE(router.location(), QStringLiteral("/phone"));
        router.go(QStringLiteral("/settings/audio"));
        QCOMPARE(router.depth(), 2);  // the settings page below its child
        router.pop();
        QCOMPARE(router.location(), QStringLiteral("/settings"));
        router.push(QStringLiteral("/call"));
        // /call now lies on top of /settings. It has no shell of its own, so inShell() follows the
        // top page.
        QCOMPARE(router.depth(), 2);
        QVERIFY(!router.inShell());
        // The first pop removes /call; the second finds only /settings left and has no effect.
        router.pop();
        router.pop();  // the last page stays
        QCOMPARE(router.location(), QStringLiteral("/settings"));
        QSignalSpy changed(&router, &AppRouter::changed);
        router.go(QStringLiteral("/settings"));
        // Going to the location already shown must not emit changed().
        QCOMPARE(changed.count(), 0);
    }

    // However the forgot-password screen was reached (the link on the sign-in
    // form, or "Request New Link" on the reset screen), back leads to sign-in.
    void forgotPasswordLeadsBackToSignIn_data() {
        QTest::addColumn<QStringList>("moves");  // "go:<location>" or "push:<location>"
        QTest::newRow("pushed from sign-in") << QStringList{"go:/login", "push:/forgot-password"};
        QTest::newRow("from the reset screen") << QStringList{"go:/reset-password?token=abc", "go:/forgot-password"};
        QTest::newRow("opened directly") << QStringList{"go:/forgot-password"};
    }
    void forgotPasswordLeadsBackToSignIn() {
        QFETCH(QStringList, moves);
        AppRouter router([] { return AuthState{AuthStateUnauthenticated{}}; });
        for (const QString &move : moves) {
            // Takes everything after the first colon, so "push:/forgot-password" gives
            // "/forgot-password".
            const QString location = move.section(QLatin1Char(':'), 1);
            move.startsWith(QLatin1String("go:")) ? router.go(location) : router.push(location);
        }
        QCOMPARE(router.location(), QStringLiteral("/forgot-password"));
        // This holds even for the page opened directly with go(), so the sign-in page has to be
        // placed below it without ever having been visited.
        QVERIFY(router.canPop());
        router.pop();
        QCOMPARE(router.location(), QStringLiteral("/login"));
    }

    void rebuiltOnEveryDifferentAuthState() {
        // Only the configuration and the secret storage are replaced; the auth controller and the
        // router are the ones the container builds.
        Container container;
        auto secrets = std::make_shared<MemorySecretBackend>();
        // The API is set to a local port where no server is expected to answer, so the sign-in
        // below ends in an error without leaving the machine.
        container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(
            QMap<QString, QString>{{QStringLiteral("API_BASE_URL"), QStringLiteral("http://127.0.0.1:9")}}));
        container.overrideValue(secureStorageServiceProvider, std::make_shared<SecureStorageService>(secrets));
        QStringList locations;
        // The listener records the location of each router that replaces another. The first
        // router, at "/", is not in the list, which is why the list begins with "/login".
        Subscription sub = container.listen(routerProvider, [&](const std::shared_ptr<AppRouter> &router) {
            locations << router->location();
        });
        QCOMPARE(container.read(routerProvider)->location(), QStringLiteral("/"));
        QTRY_COMPARE(locations, QStringList{"/login"});  // restore found no session
        // The navigator key must point to the router now provided, not to the one it replaced.
        QCOMPARE(container.read(rootNavigatorKey)->router(), container.read(routerProvider).get());
        QCOMPARE(container.read(rootNavigatorKey)->label, QStringLiteral("root"));

        auto auth = container.read(authControllerProvider);
        auth->clearError();  // equal state: no rebuild
        User user;
        auth->updateUser(user);  // signed out: nothing changes
        // Neither call above may cause a rebuild, so the list still holds the single entry from
        // the restore.
        QCOMPARE(locations.size(), 1);
        auth->signIn(QStringLiteral("a@b.co"), QStringLiteral("secret1"));  // loading, then error (no server)
        QTRY_COMPARE_WITH_TIMEOUT(auth->status(), QStringLiteral("error"), 5000);
        // The location is the same each time, so the number of entries is what counts: one router
        // for the signed-out state, one for loading and one for the error.
        QCOMPARE(locations, (QStringList{"/login", "/login", "/login"}));
    }
};

// No window is needed here, but the auth calls and the waits do need the event loop of an
// application object.
QTEST_GUILESS_MAIN(TestRouter)
#include "tst_router.moc"
