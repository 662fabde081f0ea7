// The application library's entry, run by the host once per process.

#include "AppSession.h"
#include "CorvaneApp.h"
#include "core/utils/Logging.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace corvane {
namespace {

#ifdef __GLIBC__
// glibc gives every thread that allocates a heap of its own, up to eight per
// core; the render thread, the script engine's and the media threads would
// each keep megabytes of freed memory. Two heaps are plenty for a process
// whose work is mostly on the main thread. Set as the library loads, before
// any of those threads exists.
[[maybe_unused]] const int g_allocatorArenas = [] {
    mallopt(M_ARENA_MAX, 2);
    return 2;
}();
#endif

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

    // 2. The ".env" asset and the saved theme, the container's root scope and
    //    the root object; without the asset there is nothing to talk to.
    QString error;
    auto session = AppSession::start(QString::fromLocal8Bit(assetsDir), error);
    if (!session) {
        std::fprintf(stderr, "Corvane cannot start: %s\n", qPrintable(error));
        return 1;
    }

    // 3. Window set-up: a ready-to-show request applied as soon as the root
    //    window exists. From here on everything is event-driven.
    auto onWindow = [&sinceStart](QQuickWindow &window) {
        applyWindowOptions(window, WindowOptions{});
        QObject::connect(&window, &QQuickWindow::frameSwapped, qApp, [&sinceStart, w = &window] {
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
            QTimer::singleShot(shot.isEmpty() ? 0 : delay, qApp, [w, shot, exitAfter] {
                if (!shot.isEmpty())
                    w->grabWindow().save(shot);
                if (exitAfter)
                    QCoreApplication::exit(0);
            });
        }, Qt::QueuedConnection);
    };
    if (!session->loadMainWindow(onWindow, error)) {
        std::fprintf(stderr, "Corvane cannot start: %s\n", qPrintable(error));
        return 1;
    }
    return QGuiApplication::exec();
}
