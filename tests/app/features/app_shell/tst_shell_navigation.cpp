// The signed-in frame's navigation as calls come and go, and its window sizes.

#include "features/app_shell/AppShellProviders.h"
#include "features/app_shell/presentation/AppShellController.h"
#include "features/app_shell/presentation/CompactViewNotifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

// Checks the shell controller from two sides. A table feeds pairs of call states to
// callStateNavigation and applies the resulting steps with runStep, while the other tests let the
// controller react by itself to a feed, a resume, the start of services or the compact flag. Each
// test builds its router, feed and window before the controller, which gets raw pointers to the
// router and window, so they outlive it. Results that may need the event loop are awaited with
// QTRY_COMPARE; a plain QCOMPARE demands that the effect is already there. The metatype
// declarations let whole call states travel through the data table.
Q_DECLARE_METATYPE(corvane::CallStateView)
Q_DECLARE_METATYPE(std::optional<corvane::CallStateView>)

namespace {

// hasActiveCall is derived from the status: "active", "held" and "transferring" set it, while
// "ringing" and "ended" leave it false. The session is filled in even for "ended", so an ended
// call is a different state from idle().
CallStateView call(const QString &id, bool inbound, const QString &status, bool answering = false) {
    CallStateView s;
    s.currentSession = CallSessionView{id, inbound, status};
    s.isAnswering = answering;
    s.hasActiveCall = status == QLatin1String("active") || status == QLatin1String("held")
                      || status == QLatin1String("transferring");
    return s;
}
CallStateView idle() { return {}; }

// The routers get this as their answer about who is signed in; navigation() then checks that go()
// really reaches the wanted page before any step runs.
AuthState signedIn() {
    User u;
    u.id = 1;
    u.email = QStringLiteral("a@b.co");
    return AuthStateAuthenticated{u, QStringLiteral("t")};
}

} // namespace

class TestShellNavigation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls navigation() once per row. "location" is the page before the change and
    // "after" the page expected at the end, so equal values mean that no move may happen.
    void navigation_data() {
        QTest::addColumn<std::optional<CallStateView>>("prev");
        QTest::addColumn<CallStateView>("next");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("after");

        using S = std::optional<CallStateView>;
        // An empty S() means that there was no earlier state at all, which is not the same as
        // S(idle()).
        QTest::newRow("incoming call from a settings page") << S() << call("a", true, "ringing") << "/settings/profile" << "/incoming-call";
        QTest::newRow("same ringing call again: nothing") << S(call("a", true, "ringing")) << call("a", true, "ringing") << "/phone" << "/phone";
        // Only isAnswering differs between the two states; the status is still "ringing", so the
        // flag alone must lead to the call screen.
        QTest::newRow("answer started") << S(call("a", true, "ringing")) << call("a", true, "ringing", true) << "/incoming-call" << "/call";
        QTest::newRow("rejected while ringing") << S(call("a", true, "ringing")) << call("a", true, "ended") << "/incoming-call" << "/phone";
        QTest::newRow("outgoing ringing") << S(idle()) << call("b", false, "ringing") << "/phone" << "/call";
        QTest::newRow("call connected") << S(call("b", false, "ringing")) << call("b", false, "active") << "/contacts" << "/call";
        QTest::newRow("hang up returns to phone") << S(call("b", false, "active")) << idle() << "/call" << "/phone";
        // Here the next state still holds the session, with status "ended", and the user is
        // already on another page, so unlike the hang-up row nothing may move.
        QTest::newRow("ended elsewhere: stay") << S(call("b", false, "active")) << call("b", false, "ended") << "/settings" << "/settings";
        QTest::newRow("answer guard dropped ends on phone") << S(call("a", true, "ringing", true)) << idle() << "/call" << "/phone";
        // The published state names the new ringing call while the first is still up.
        CallStateView waiting = call("c", true, "ringing");
        // Set by hand because call() gives false for "ringing". Call b is still up, so the flag is
        // true on both sides while the session changes from b to c.
        waiting.hasActiveCall = true;
        QTest::newRow("second incoming during a call: no screen change") << S(call("b", false, "active")) << waiting << "/call" << "/call";
        QTest::newRow("incoming while on call screen stays") << S(idle()) << call("c", true, "ringing") << "/call" << "/call";
        // "active" and "held" both set hasActiveCall, so the flag does not go from false to true
        // as it does in the "call connected" row.
        QTest::newRow("held is not a new connection") << S(call("b", false, "active")) << call("b", false, "held") << "/call" << "/call";
    }
    void navigation() {
        QFETCH(std::optional<CallStateView>, prev);
        QFETCH(CallStateView, next);
        QFETCH(QString, location);
        QFETCH(QString, after);

        AppRouter router([] { return signedIn(); });
        router.go(location);
        QCOMPARE(router.location(), location);
        // Without a feed nothing else reports call states to the controller, so the steps run
        // below are what the row measures.
        AppShellController shell(&router, nullptr, {}, nullptr, nullptr);
        // callStateNavigation is not given the current page, so a rule that depends on it has to
        // be applied in runStep, while the step is carried out.
        for (const NavigationStep &step : callStateNavigation(prev, next))
            shell.runStep(step);
        QCOMPARE(router.location(), after);
    }

    void followsThePublishedState() {
        AppRouter router([] { return signedIn(); });
        auto feed = std::make_shared<CallStateFeed>();
        AppShellController shell(&router, feed, {}, nullptr, nullptr);
        // The spy has to exist before the first publish, or the request that comes with the move
        // to the call screen would be missed.
        QSignalSpy unfocus(&shell, &AppShellController::unfocusRequested);
        feed->publish(call("x", false, "ringing"));
        QTRY_COMPARE(router.location(), QStringLiteral("/call"));
        QCOMPARE(unfocus.count(), 1);
        // Both states are published with no wait between them, so only the final page is checked.
        feed->publish(call("x", false, "active"));
        feed->publish(idle());
        QTRY_COMPARE(router.location(), QStringLiteral("/phone"));
    }

    void existingCallAndResume() {
        AppRouter router([] { return signedIn(); });
        auto feed = std::make_shared<CallStateFeed>();
        // Published before the controller exists: it has to find this call by looking at the
        // feed's present state, not by waiting for a change.
        feed->publish(call("x", true, "active"));
        int ensured = 0;
        ShellServices services;
        services.ensureTelephonyConnected = [&ensured] { ++ensured; };
        AppShellController shell(&router, feed, services, nullptr, nullptr);
        QTRY_COMPARE(router.location(), QStringLiteral("/call"));  // the check after start-up
        // Moves away while the call is still up, so that the resume has something to correct.
        router.go(QStringLiteral("/phone"));
        shell.onResumed();
        QCOMPARE(ensured, 0);  // never during a call
        QTRY_COMPARE(router.location(), QStringLiteral("/call"));
        feed->publish(idle());
        shell.onResumed();
        // With the feed idle again the same resume does ask for the connection, and does so before
        // onResumed() returns.
        QCOMPARE(ensured, 1);
    }

    void servicesStartOnceInOrder() {
        QStringList order;
        ShellServices services;
        // The co_return after the throw is not reached, but it makes the lambda a coroutine. The
        // exception is therefore kept in the task and appears when the task is awaited, not when
        // the function is called.
        services.initializeNotifications = [&order]() -> QCoro::Task<> {
            order << QStringLiteral("notifications");
            throw std::runtime_error("no notification service");
            co_return;
        };
        services.initializeTelephony = [&order]() -> QCoro::Task<> {
            order << QStringLiteral("telephony");
            co_return;
        };
        services.loadPhoneNumbers = [&order] { order << QStringLiteral("numbers"); };
        AppRouter router([] { return signedIn(); });
        AppShellController shell(&router, nullptr, services, nullptr, nullptr);
        shell.startServices();
        // The failed first step must not hold back the other two. The extra parentheses keep the
        // commas in the braces from splitting the macro's arguments.
        QTRY_COMPARE(order, (QStringList{"notifications", "telephony", "numbers"}));
        QVERIFY(shell.servicesInitialized());
    }

    void windowSizesFollowTheFlag() {
        QTemporaryDir dir;
        auto prefs = std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("p.ini")));
        CompactViewNotifier compact(prefs);
        QWindow window;
        window.resize(950, 700);
        AppRouter router([] { return signedIn(); });
        AppShellController shell(&router, nullptr, {}, &compact, &window);
        // The flag's value is not known yet right after construction, and the window keeps its
        // size until it is.
        QCOMPARE(shell.layout(), QStringLiteral("loading"));
        QTRY_COMPARE(shell.layout(), QStringLiteral("desktop"));
        QCOMPARE(window.size(), QSize(1100, 780));
        QCOMPARE(window.minimumSize(), QSize(800, 600));
        compact.toggle();
        QCOMPARE(shell.layout(), QStringLiteral("compact"));
        QCOMPARE(window.size(), QSize(500, 480));
        // The maximum equals the size, so the compact window cannot grow; the desktop look only
        // has a lower bound of 800 by 600.
        QCOMPARE(window.maximumSize(), QSize(500, 480));

        // A frame created while the flag already has its value leaves the window alone.
        window.setMinimumSize(QSize(0, 0));
        // The limits are opened before the resize because the compact maximum of 500 by 480 lies
        // below 700 by 600.
        window.setMaximumSize(QSize(4096, 4096));
        window.resize(700, 600);
        AppShellController later(&router, nullptr, {}, &compact, &window);
        QCOMPARE(window.size(), QSize(700, 600));
    }
};

// The window test creates a QWindow, which needs a GUI application object, so the guiless main
// would not do here.
QTEST_MAIN(TestShellNavigation)
#include "tst_shell_navigation.moc"
