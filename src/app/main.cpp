// The application library's entry, run by the host once per process.

#include "CorvaneApp.h"
#include "core/CoreProviders.h"
#include "core/utils/Logging.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace corvane {
namespace {

struct WindowOptions {
    QSize size{950, 700};
    QSize minimumSize{400, 300};
};

/// Sizes, centres, shows and focuses the root window once it exists.
void applyWindowOptions(QQuickWindow &window, const WindowOptions &options) {
    window.setWindowStates(Qt::WindowNoState);
    window.setMinimumSize(options.minimumSize);
    window.resize(options.size);
    if (const QScreen *screen = window.screen()) {
        const QRect available = screen->availableGeometry();
        window.setPosition(available.center() - QPoint(options.size.width() / 2, options.size.height() / 2));
    }
    window.show();
    window.requestActivate();
}

} // namespace
} // namespace corvane

extern "C" Q_DECL_EXPORT int corvane_app_main(int argc, char **argv, const char *assetsDir) {
    using namespace corvane;

    // 1. The UI toolkit first: nothing else may touch the platform before it.
    //    A widgets application, for the tray icon and its menu.
    QApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
    QGuiApplication::setApplicationName(CorvaneApp::appTitle);
    QGuiApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QElapsedTimer sinceStart;
    sinceStart.start();

    // 2. The ".env" asset; without it there is nothing to talk to.
    const QString assets = QString::fromLocal8Bit(assetsDir);
    auto env = EnvConfig::load(assets);
    if (!env.config) {
        std::fprintf(stderr, "Corvane cannot start: %s\n", qPrintable(env.error));
        return 1;
    }

    // 3. The theme mode saved by the previous run.
    auto preferences = std::make_shared<PreferencesStore>();
    const std::optional<ThemeMode> savedTheme = preferences->themeMode();

    // 4. Window set-up: a ready-to-show request applied as soon as the root
    //    window exists; failures leave the window as the host made it.
    CorvaneApp *rootObject = nullptr;
    auto onRootCreated = [&sinceStart, &rootObject](QObject *object) {
        try {
            auto *window = qobject_cast<QQuickWindow *>(object);
            if (!window)
                throw std::runtime_error("the root object is not a window");
            applyWindowOptions(*window, WindowOptions{});
            if (rootObject)
                rootObject->setWindow(window);
            QObject::connect(window, &QQuickWindow::frameSwapped, qApp, [&sinceStart, window] {
                static bool first = true;
                if (!first)
                    return;
                first = false;
                qCInfo(lcCore).noquote() << QStringLiteral("First frame after %1 ms").arg(sinceStart.elapsed());
                // Developer aids: save what the window shows after an optional
                // delay (for looking at screens), and quit after the first frame.
                const QString shot = qEnvironmentVariable("CORVANE_SCREENSHOT");
                const int delay = qEnvironmentVariableIntValue("CORVANE_SCREENSHOT_DELAY_MS");
                const bool exitAfter = qEnvironmentVariableIsSet("CORVANE_EXIT_AFTER_FIRST_FRAME");
                QTimer::singleShot(shot.isEmpty() ? 0 : delay, qApp, [window, shot, exitAfter] {
                    if (!shot.isEmpty())
                        window->grabWindow().save(shot);
                    if (exitAfter)
                        QCoreApplication::exit(0);
                });
            }, Qt::QueuedConnection);
        } catch (const std::exception &e) {
            qCWarning(lcCore).noquote() << "Window manager initialization skipped:" << e.what();
        }
    };

    // 5. The container's root scope and the root object; from here on
    //    everything is event-driven. Destruction runs in reverse: the view
    //    first, then the root object, then the container's entries.
    Container container;
    container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(*env.config));
    container.overrideValue(preferencesProvider, preferences);
    CorvaneApp root(container, savedTheme);
    rootObject = &root;

    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app,
                     [&onRootCreated](QObject *object, const QUrl &) { onRootCreated(object); });
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    root.attachTo(engine);
    engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&root)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        std::fprintf(stderr, "Corvane cannot start: the main view failed to load\n");
        return 1;
    }
    const int status = QGuiApplication::exec();
    root.setWindow(nullptr);
    return status;
}
