// The embedding interface over Qt: the engine is one application session in
// this process, its view the session's Qt Quick window, made a child of the
// host's native window through QWindow::fromWinId.

#include "embed/corvane_embed.h"

#include "AppSession.h"
#include "CorvaneApp.h"

#include <QApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <xcb/xcb.h>
#endif

namespace {

// Whether the host's top-level window is on screen. A view inside a hidden
// window is never exposed, so Qt draws nothing until the host shows it.
bool hostWindowVisible(CorvaneNativeWindow parent) {
#ifdef _WIN32
    return IsWindowVisible(GetAncestor(reinterpret_cast<HWND>(parent), GA_ROOT));
#else
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t *connection = x11->connection();
    auto cookie = xcb_get_window_attributes(connection, static_cast<xcb_window_t>(parent));
    xcb_get_window_attributes_reply_t *reply = xcb_get_window_attributes_reply(connection, cookie, nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
#endif
}

} // namespace

struct CorvanePluginRegistrar_ {
    CorvaneEngine_ *engine;
};

struct CorvaneEngine_ {
    // QGuiApplication keeps references to these for its whole life.
    std::vector<std::string> arguments;
    std::vector<char *> argv;
    int argc = 0;
    std::unique_ptr<QApplication> ownApplication;
    std::unique_ptr<corvane::AppSession> session;
    QPointer<QQuickWindow> window;
    std::unique_ptr<QWindow> hostWindow;  // the foreign parent
    CorvaneNativeWindow hostHandle = 0;
    std::vector<std::string> registrarNames;
    std::vector<std::unique_ptr<CorvanePluginRegistrar_>> registrars;
    CorvaneNextFrameCallback nextFrame = nullptr;
    void *nextFrameData = nullptr;
    bool controlled = false;

    void frameDone() {
        if (!nextFrame)
            return;
        auto callback = nextFrame;
        nextFrame = nullptr;
        callback(nextFrameData);
    }

    ~CorvaneEngine_() {
        // The window belongs to the session's QML engine; it goes before the
        // foreign parent it is a child of.
        session.reset();
        hostWindow.reset();
        ownApplication.reset();
    }
};

struct CorvaneViewController_ {
    CorvaneEngine_ *engine;
};

// The view is the controller's engine seen from the host's side.
struct CorvaneView_ {};

namespace {
CorvaneViewRef viewOf(CorvaneEngine_ *engine) { return reinterpret_cast<CorvaneViewRef>(engine); }
CorvaneEngine_ *engineOf(CorvaneViewRef view) { return reinterpret_cast<CorvaneEngine_ *>(view); }
} // namespace

extern "C" {

CorvaneEngineRef CorvaneEngineCreate(const CorvaneProject *project) {
    if (!project || project->struct_size < sizeof(CorvaneProject) || !project->assets_path) {
        std::fprintf(stderr, "Corvane cannot start: the host gave no project\n");
        return nullptr;
    }
    auto engine = std::make_unique<CorvaneEngine_>();
    engine->arguments.emplace_back("corvane");
    for (int i = 0; i < project->entry_argument_count; ++i)
        engine->arguments.emplace_back(project->entry_arguments[i] ? project->entry_arguments[i] : "");
    for (std::string &argument : engine->arguments)
        engine->argv.push_back(argument.data());
    engine->argv.push_back(nullptr);
    engine->argc = static_cast<int>(engine->arguments.size());

    if (!QGuiApplication::instance()) {
        engine->ownApplication = std::make_unique<QApplication>(engine->argc, engine->argv.data());
        QGuiApplication::setOrganizationName(QStringLiteral("Corvane"));
        QGuiApplication::setApplicationName(corvane::CorvaneApp::appTitle);
        QGuiApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    }
    QString error;
    engine->session = corvane::AppSession::start(QString::fromUtf8(project->assets_path), error);
    if (!engine->session) {
        std::fprintf(stderr, "Corvane cannot start: %s\n", qPrintable(error));
        return nullptr;
    }
    return engine.release();
}

bool CorvaneEngineDestroy(CorvaneEngineRef engine) {
    if (!engine || engine->controlled)
        return false;
    delete engine;
    return true;
}

CorvanePluginRegistrarRef CorvaneEngineGetPluginRegistrar(CorvaneEngineRef engine, const char *plugin_name) {
    if (!engine || !plugin_name)
        return nullptr;
    // The platform services are part of the application itself; a plugin's
    // registrar only hands it the view.
    engine->registrarNames.emplace_back(plugin_name);
    engine->registrars.push_back(std::make_unique<CorvanePluginRegistrar_>(CorvanePluginRegistrar_{engine}));
    return engine->registrars.back().get();
}

CorvaneViewRef CorvanePluginRegistrarGetView(CorvanePluginRegistrarRef registrar) {
    return registrar ? viewOf(registrar->engine) : nullptr;
}

void CorvaneEngineReloadSystemFonts(CorvaneEngineRef engine) {
    if (engine && engine->window)
        engine->window->update();
}

void CorvaneEngineSetNextFrameCallback(CorvaneEngineRef engine, CorvaneNextFrameCallback callback, void *user_data) {
    if (!engine)
        return;
    engine->nextFrame = callback;
    engine->nextFrameData = user_data;
}

void CorvaneEngineProcessEvents(CorvaneEngineRef engine, int max_wait_ms) {
    if (!engine)
        return;
    // Waits for the engine's next event, or the timer when nothing comes.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(qMax(0, max_wait_ms));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

CorvaneViewControllerRef CorvaneViewControllerCreate(int width, int height, CorvaneEngineRef engine) {
    if (!engine || engine->controlled || width <= 0 || height <= 0)
        return nullptr;
    QString error;
    QQuickWindow *window = engine->session->loadMainWindow([](QQuickWindow &) {}, error);
    if (!window) {
        std::fprintf(stderr, "Corvane cannot start: %s\n", qPrintable(error));
        return nullptr;
    }
    engine->window = window;
    const qreal ratio = window->devicePixelRatio();
    window->setFlags(Qt::FramelessWindowHint);
    window->resize(qRound(width / ratio), qRound(height / ratio));
    window->create();
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [engine] { engine->frameDone(); },
                     Qt::QueuedConnection);
    engine->controlled = true;
    return new CorvaneViewController_{engine};
}

void CorvaneViewControllerDestroy(CorvaneViewControllerRef controller) {
    if (!controller)
        return;
    delete controller->engine;
    delete controller;
}

CorvaneEngineRef CorvaneViewControllerGetEngine(CorvaneViewControllerRef controller) {
    return controller ? controller->engine : nullptr;
}

CorvaneViewRef CorvaneViewControllerGetView(CorvaneViewControllerRef controller) {
    return controller && controller->engine->window ? viewOf(controller->engine) : nullptr;
}

void CorvaneViewControllerForceRedraw(CorvaneViewControllerRef controller) {
    if (!controller || !controller->engine->window)
        return;
    CorvaneEngine_ *engine = controller->engine;
    engine->window->update();
    // Qt draws nothing for a view inside a hidden window, yet the host waits
    // for a frame before it shows the window: once the scene is loaded the
    // view is ready, and that counts as its frame.
    QTimer::singleShot(0, engine->window.data(), [engine] {
        if (engine->hostHandle && !hostWindowVisible(engine->hostHandle))
            engine->frameDone();
    });
}

bool CorvaneViewControllerHandleTopLevelWindowProc(CorvaneViewControllerRef controller, CorvaneNativeWindow,
                                                   unsigned int, uintptr_t, intptr_t, intptr_t *) {
    // Qt follows the top-level window through its own child window; the host
    // handles everything else.
    Q_UNUSED(controller);
    return false;
}

CorvaneNativeWindow CorvaneViewGetNativeWindow(CorvaneViewRef view) {
    CorvaneEngine_ *engine = engineOf(view);
    return engine && engine->window ? static_cast<CorvaneNativeWindow>(engine->window->winId()) : 0;
}

bool CorvaneViewSetParentWindow(CorvaneViewRef view, CorvaneNativeWindow parent) {
    CorvaneEngine_ *engine = engineOf(view);
    if (!engine || !engine->window || !parent)
        return false;
    std::unique_ptr<QWindow> host(QWindow::fromWinId(static_cast<WId>(parent)));
    if (!host)
        return false;
    engine->window->setParent(host.get());
    engine->window->setPosition(0, 0);
    engine->window->show();
    engine->hostWindow = std::move(host);
    engine->hostHandle = parent;
    return true;
}

unsigned int CorvaneGetDpiForMonitor(intptr_t monitor) {
#ifdef _WIN32
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        auto getDpi = reinterpret_cast<GetDpiForMonitorFn>(GetProcAddress(shcore, "GetDpiForMonitor"));
        UINT x = 0, y = 0;
        const bool ok = getDpi && SUCCEEDED(getDpi(reinterpret_cast<HMONITOR>(monitor), 0, &x, &y));
        FreeLibrary(shcore);
        if (ok && x > 0)
            return x;
    }
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned int>(dpi) : 96;
#else
    Q_UNUSED(monitor);
    return 96;
#endif
}

void CorvaneEngineResyncOutputStreams(void) {
#ifdef _WIN32
    if (GetConsoleWindow()) {
        FILE *unused = nullptr;
        freopen_s(&unused, "CONOUT$", "w", stdout);
        freopen_s(&unused, "CONOUT$", "w", stderr);
    }
#endif
    std::fflush(stdout);
    std::fflush(stderr);
}

} // extern "C"
