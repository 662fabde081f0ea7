// Draws the call screens, the dialer and the call sheets in their states, in
// both looks and both window sizes, into PNG files to look at:
//
//   call_screens_gallery OUT_DIR [scene...]
//   call_screens_gallery OUT_DIR stress    (flips a call between held and
//                                           active 400 times; no pictures)
//
// The telephony controller is the tests' scripted stand-in; the rest of the
// client is real. Run it under Xvfb to see the frosted panels as a user does.

#include "FakeCallOperations.h"

#include "CorvaneApp.h"
#include "core/CoreProviders.h"
#include "features/app_shell/AppShellProviders.h"
#include "features/call_screens/CallScreensProviders.h"
#include "features/call_screens/presentation/ActiveCallController.h"
#include "features/call_screens/presentation/PhoneController.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using corvane::test::FakeCallOperations;

namespace {

AuthState signedIn() {
    User u;
    u.id = 1;
    u.email = QStringLiteral("alice@northwind.test");
    return AuthStateAuthenticated{u, QStringLiteral("t")};
}

// Builds the call that most scenes start from, with the fixed id call-1. A scene then changes only
// the fields it is about before it publishes the session.
CallSession caller(CallDirection direction, CallStatus status) {
    CallSession s = test::session(QStringLiteral("call-1"), direction, status);
    s.remoteName = QStringLiteral("Ben Carter");
    s.remoteNumber = QStringLiteral("1002");
    // A ringing call gets no connected time here. For the others 309 s ago is 5 min 9 s, so the
    // status line shows about 05:09. It is measured from the real clock, so the picture may show
    // slightly more after the settle time.
    if (status != CallStatus::ringing)
        s.connectedTime = QDateTime::currentDateTime().addSecs(-309);
    return s;
}

// Finds the screen by its objectName in the window and reads its `controller` property as T. The
// result is null while the screen has not been built, or when the property holds another type, so
// the scenes test it before use.
template <class T>
T *findController(QQuickWindow *window, const char *screenName) {
    auto *screen = window->findChild<QQuickItem *>(QLatin1String(screenName));
    return screen ? screen->property("controller").value<T *>() : nullptr;
}

} // namespace

// Builds the client around a container with test substitutes, loads the real Main.qml and then
// walks the scenes. Each scene publishes a telephony state through `calls` and moves the router,
// the QML reacts to both, and after a settle time the window is saved as a picture. The path of
// each picture goes to standard output. The exit code is 1 when the window could not be loaded.
int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Without arguments the pictures go to the current directory and `only` stays empty, which the
    // loop at the end takes as every scene.
    const QDir out(args.value(1, QStringLiteral(".")));
    QStringList only = args.mid(2);

    // Holds the preferences file, so a run neither reads nor changes the user's own settings. It
    // is declared before the container and therefore deleted after it.
    QTemporaryDir dir;
    Container container;
    // The overrides go in before CorvaneApp receives the container, so what it resolves from there
    // are these substitutes. The loopback address keeps API requests on this machine.
    container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(QMap<QString, QString>{
                                                   {QStringLiteral("API_BASE_URL"), QStringLiteral("http://127.0.0.1:9")}}));
    container.overrideValue(preferencesProvider,
                            std::make_shared<PreferencesStore>(dir.filePath(QStringLiteral("prefs.ini"))));
    container.overrideValue(secureStorageServiceProvider,
                            std::make_shared<SecureStorageService>(std::make_shared<MemorySecretBackend>()));
    container.overrideValue(routerProvider, makeQObject<AppRouter>([] { return signedIn(); }));
    // The scenes keep this pointer to the fake while the app gets the same object through its
    // interface, so a publish() here is what the screens see.
    auto calls = std::make_shared<FakeCallOperations>();
    container.overrideValue(callOperationsProvider, std::shared_ptr<CallOperations>(calls));

    CorvaneApp root(container, ThemeMode::light);
    // The passes below switch between light and dark. With no switch duration a picture cannot
    // catch the colours half way.
    root.theme()->setSwitchDuration(0);
    // Declared after `root` and so destroyed before it: the QML objects that hold the `app`
    // property go before the object it points to.
    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    root.attachTo(engine);
    // Initial properties are applied while the root object is created, so they have to be set
    // before load().
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&root)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/Main.qml")));
    // rootObjects() is empty when the QML failed to load, and the cast gives null when the root is
    // not a window. Both end the program with code 1.
    auto *window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    if (!window)
        return 1;
    root.setWindow(window);
    window->show();
    AppRouter *router = root.router();

    // One picture's recipe. `setUp` publishes the state and navigates, and the loop at the end
    // does the waiting and the saving. The lambdas capture by reference, so `calls`, `router` and
    // `window` must outlive the list.
    struct Scene {
        QString name;
        std::function<void()> setUp;
        // Wait between setUp and the picture. The status line says "Connected" until the
        // controller's first tick puts the elapsed time there, which a short wait could miss.
        int settleMs = 400;
        bool fullOnly = false;  ///< the compact view has its own dial pad
    };
    const QList<Scene> scenes = {
        {QStringLiteral("incoming"), [&] {
             calls->publish(test::withCall(caller(CallDirection::inbound, CallStatus::ringing)));
             router->go(QStringLiteral("/incoming-call"));
         }},
        {QStringLiteral("calling"), [&] {
             // Without a name the number moves up to the name's line, so this scene shows the
             // caller block with one line only.
             CallSession s = caller(CallDirection::outbound, CallStatus::ringing);
             s.remoteName.reset();
             s.remoteNumber = QStringLiteral("5551234567");
             calls->publish(test::withCall(s));
             router->go(QStringLiteral("/call"));
         }},
        {QStringLiteral("active"), [&] {
             calls->publish(test::withCall(caller(CallDirection::outbound, CallStatus::active)));
             router->go(QStringLiteral("/call"));
         }, 1400},
        {QStringLiteral("held"), [&] {
             // The status and the isOnHold flag are separate fields and a held call needs both:
             // the flag turns the Hold button into Resume. Muting it as well shows a second
             // highlighted control in the same picture.
             CallSession s = caller(CallDirection::outbound, CallStatus::held);
             s.isOnHold = true;
             s.isMuted = true;
             calls->publish(test::withCall(s));
             router->go(QStringLiteral("/call"));
         }},
        {QStringLiteral("held-by-remote"), [&] {
             // The far end's hold leaves the status active and sets only this flag, so the status
             // line changes but our own Hold button does not.
             CallSession s = caller(CallDirection::inbound, CallStatus::active);
             s.isHeldByRemote = true;
             calls->publish(test::withCall(s));
             router->go(QStringLiteral("/call"));
         }},
        {QStringLiteral("call-waiting"), [&] {
             SipState state = test::withCall(caller(CallDirection::outbound, CallStatus::active));
             CallSession waiting = test::session(QStringLiteral("call-2"), CallDirection::inbound, CallStatus::ringing);
             waiting.remoteName = QStringLiteral("Dana Whitfield");
             waiting.remoteNumber = QStringLiteral("1004");
             state.waitingSession = waiting;
             calls->publish(state);
             router->go(QStringLiteral("/call"));
         }, 1400},
        {QStringLiteral("two-calls"), [&] {
             // The newer call is the current one and the first call sits held in consultSession,
             // as after answering a waiting call. The two connected times differ, 42 s against 309
             // s, so the calls can be told apart.
             CallSession second = test::session(QStringLiteral("call-2"), CallDirection::inbound, CallStatus::active);
             second.remoteName = QStringLiteral("Dana Whitfield");
             second.remoteNumber = QStringLiteral("1004");
             second.connectedTime = QDateTime::currentDateTime().addSecs(-42);
             SipState state = test::withCall(second);
             CallSession held = caller(CallDirection::outbound, CallStatus::held);
             held.isOnHold = true;
             state.consultSession = held;
             calls->publish(state);
             router->go(QStringLiteral("/call"));
         }, 1400},
        {QStringLiteral("conference"), [&] {
             CallSession s = caller(CallDirection::outbound, CallStatus::active);
             s.isSpeakerOn = true;
             SipState state = test::withCall(s);
             state.conferenceRoom = QStringLiteral("3000");
             calls->publish(state);
             router->go(QStringLiteral("/call"));
         }, 1400},
        {QStringLiteral("keypad"), [&] {
             calls->publish(test::withCall(caller(CallDirection::outbound, CallStatus::active)));
             router->go(QStringLiteral("/call"));
             // go() does not build the screen at once. Running the event loop briefly lets it
             // appear, otherwise findController() would return null and the keypad would stay
             // closed.
             QTest::qWait(50);
             if (auto *c = findController<ActiveCallController>(window, "activeCallScreen")) {
                 c->activate(QStringLiteral("keypad"));
                 // The typed keys are cleared 3000 ms after the last one, so the 1400 ms settle
                 // time still finds "123" on the line.
                 for (const char *k : {"1", "2", "3"})
                     c->pressKey(QString::fromLatin1(k));
             }
         }, 1400},
        {QStringLiteral("transfer"), [&] {
             calls->publish(test::withCall(caller(CallDirection::outbound, CallStatus::active)));
             router->go(QStringLiteral("/call"));
             QTest::qWait(50);
             if (auto *c = findController<ActiveCallController>(window, "activeCallScreen"))
                 c->activate(QStringLiteral("transfer"));
         }, 900},
        {QStringLiteral("conference-sheet"), [&] {
             // Here the current call is held and the consult call active, the reverse of the
             // two-calls scene, with a conference room already joined when the sheet opens.
             SipState state = test::withCall(caller(CallDirection::outbound, CallStatus::held));
             state.conferenceRoom = QStringLiteral("3000");
             state.conferenceExtension = QStringLiteral("3000");
             state.consultSession = caller(CallDirection::outbound, CallStatus::active);
             calls->publish(state);
             router->go(QStringLiteral("/call"));
             QTest::qWait(50);
             if (auto *c = findController<ActiveCallController>(window, "activeCallScreen"))
                 c->activate(QStringLiteral("conference"));
         }, 900},
        {QStringLiteral("phone"), [&] {
             calls->publish(test::registered());
             router->go(QStringLiteral("/phone"));
             QTest::qWait(100);
             if (auto *c = findController<PhoneController>(window, "phoneScreen"))
                 c->pasteText(QStringLiteral("5551234567"));
         }, 800, true},
        {QStringLiteral("phone-offline"), [&] {
             SipState state;
             state.status = SipConnectionStatus::error;
             state.errorMessage = QStringLiteral("Connection refused");
             calls->publish(state);
             router->go(QStringLiteral("/phone"));
         }, 800, true},
    };

    // Taken only when "stress" is the sole argument after OUT_DIR. Next to other names it would be
    // just another filter that matches no scene.
    if (only == QStringList{QStringLiteral("stress")}) {
        // Flip the call between held and active many times (rebuilding the
        // control rows), the way a long call with hold and mute does.
        CallSession active = caller(CallDirection::outbound, CallStatus::active);
        calls->publish(test::withCall(active));
        router->go(QStringLiteral("/call"));
        // Hold follows i % 2 and mute i % 3, so the combinations repeat every six rounds: i = 3 is
        // held and muted, i = 4 is neither.
        for (int i = 0; i < 400; ++i) {
            CallSession s = active;
            s.isOnHold = i % 2;
            s.isMuted = i % 3 == 0;
            s.status = s.isOnHold ? CallStatus::held : CallStatus::active;
            calls->publish(test::withCall(s));
            // Lets the event loop handle each state before the next one is published.
            QTest::qWait(15);
            // True at i = 49, 99 and so on up to 399, so the call screen is left and entered again
            // eight times during the run.
            if (i % 50 == 49) {
                router->go(QStringLiteral("/phone"));
                QTest::qWait(30);
                router->go(QStringLiteral("/call"));
            }
        }
        std::printf("stress done\n");
        return 0;
    }

    // Four passes over 13 scenes. The two dialer scenes are skipped in the compact passes, so a
    // run without a filter makes 2 x 13 + 2 x 11 = 48 pictures.
    for (const bool compact : {false, true}) {
        for (const bool dark : {false, true}) {
            root.setThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            // toggle() only flips the view, so the current one is compared first.
            if (root.compactView()->isCompact() != compact)
                root.compactView()->toggle();
            for (const Scene &scene : scenes) {
                if ((!only.isEmpty() && !only.contains(scene.name)) || (compact && scene.fullOnly))
                    continue;
                router->go(QStringLiteral("/settings"));  // leave the screen so it is built afresh
                QTest::qWait(50);
                scene.setUp();
                // The shell sizes the window for its layout; the call screens keep it.
                window->resize(compact ? QSize(500, 480) : QSize(1100, 780));
                // Parks the pointer in the bottom right corner so that no button is drawn as
                // hovered. It comes after the resize because the corner depends on the new size.
                QCursor::setPos(window->mapToGlobal(QPoint(window->width() - 2, window->height() - 2)));
                QTest::qWait(scene.settleMs);
                // For example "held-dark-compact.png".
                const QString file = out.filePath(QStringLiteral("%1-%2-%3.png")
                                                      .arg(scene.name, dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                                           compact ? QStringLiteral("compact") : QStringLiteral("full")));
                window->grabWindow().save(file);
                std::printf("%s\n", qPrintable(file));
            }
        }
    }
    return 0;
}
