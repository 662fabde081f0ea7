// A native X11 host for the application library: a plain xcb window with the
// engine's view embedded through the C interface, the way the Windows host
// does it. Checks the first frame, the view following its parent's size and
// the view going away before its parent. Exits 0 when all holds.

#include "embed/corvane_embed.h"

#include <xcb/xcb.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

int failures = 0;

void check(bool condition, const char *what) {
    std::printf("%s: %s\n", condition ? "PASS" : "FAIL", what);
    if (!condition)
        ++failures;
}

struct Host {
    xcb_connection_t *connection = nullptr;
    xcb_window_t parent = 0;
    CorvaneViewControllerRef controller = nullptr;
    CorvaneEngineRef engine = nullptr;
    CorvaneNativeWindow child = 0;
    int frames = 0;

    static void onFrame(void *self) { ++static_cast<Host *>(self)->frames; }

    // Asks for a frame and runs the engine until it is reported.
    bool waitForFrame() {
        const int before = frames;
        CorvaneEngineSetNextFrameCallback(engine, &Host::onFrame, this);
        CorvaneViewControllerForceRedraw(controller);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (frames == before && std::chrono::steady_clock::now() < deadline)
            CorvaneEngineProcessEvents(engine, 20);
        // Let the frame reach the server before anyone looks at it.
        for (int i = 0; i < 10; ++i)
            CorvaneEngineProcessEvents(engine, 20);
        return frames > before;
    }

    void configure(xcb_window_t window, uint32_t width, uint32_t height) {
        const uint32_t values[] = {0, 0, width, height};
        xcb_configure_window(connection, window,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH
                                 | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
        xcb_flush(connection);
    }

    // The pixel the server holds for the child at (x, y); 0 is black, what
    // the server shows where nothing was drawn (Xvfb runs with -br).
    uint32_t pixel(int x, int y) {
        auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, static_cast<xcb_window_t>(child),
                                    static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1, ~0u);
        xcb_get_image_reply_t *reply = xcb_get_image_reply(connection, cookie, nullptr);
        if (!reply)
            return 0;
        uint32_t value = 0;
        const int length = xcb_get_image_data_length(reply);
        const uint8_t *data = xcb_get_image_data(reply);
        for (int i = 0; i < length && i < 4; ++i)
            value |= uint32_t(data[i]) << (8 * i);
        free(reply);
        return value & 0xffffff;
    }

    std::pair<int, xcb_window_t> childrenOfParent() {
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr);
        if (!tree)
            return {-1, 0};
        const int count = xcb_query_tree_children_length(tree);
        const xcb_window_t first = count > 0 ? xcb_query_tree_children(tree)[0] : 0;
        free(tree);
        return {count, first};
    }
};

} // namespace

int main() {
    // The display comes from the fixture; Qt draws in software so what the
    // server holds is what the view drew.
    const char *fixture = std::getenv("CORVANE_XVFB_DIR");
    std::string display;
    if (fixture)
        std::ifstream(std::string(fixture) + "/display") >> display;
    if (display.empty()) {
        std::fprintf(stderr, "no X display from the fixture (CORVANE_XVFB_DIR)\n");
        return 1;
    }
    setenv("DISPLAY", (":" + display).c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QT_QUICK_BACKEND", "software", 1);

    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("corvane-embed-" + std::to_string(getpid()));
    fs::create_directories(dir / "assets");
    std::ofstream(dir / "assets" / ".env") << "API_BASE_URL=http://127.0.0.1:9\n";
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);

    Host host;
    host.connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(host.connection)) {
        std::fprintf(stderr, "cannot connect to the X display :%s\n", display.c_str());
        return 1;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(host.connection)).data;
    host.parent = xcb_generate_id(host.connection);
    const uint32_t background[] = {screen->black_pixel};
    xcb_create_window(host.connection, XCB_COPY_FROM_PARENT, host.parent, screen->root, 10, 10, 640, 480, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, background);
    xcb_flush(host.connection);

    const std::string assets = (dir / "assets").string();
    const char *arguments[] = {"--from-host", "\xc3\xa9t\xc3\xa9"};
    const CorvaneProject project{sizeof(CorvaneProject), assets.c_str(), "icudtl.dat", "app.so", 2, arguments};
    host.engine = CorvaneEngineCreate(&project);
    check(host.engine != nullptr, "the engine starts from the project");
    if (!host.engine)
        return 1;
    CorvanePluginRegistrarRef registrar = CorvaneEngineGetPluginRegistrar(host.engine, "window_manager");

    host.controller = CorvaneViewControllerCreate(640, 480, host.engine);
    check(host.controller != nullptr, "a view controller of the window's size");
    if (!host.controller)
        return 1;
    check(CorvaneViewControllerGetEngine(host.controller) == host.engine, "the controller runs that engine");
    CorvaneViewRef view = CorvaneViewControllerGetView(host.controller);
    check(view != nullptr && CorvanePluginRegistrarGetView(registrar) == view, "a plugin's registrar hands out the view");
    host.child = CorvaneViewGetNativeWindow(view);
    check(host.child != 0, "the view has a native window");

    // As the Windows host does: the view becomes the child filling the hidden
    // window, which is shown once the first frame is reported.
    check(CorvaneViewSetParentWindow(view, host.parent), "the view is made a child of the host's window");
    host.configure(static_cast<xcb_window_t>(host.child), 640, 480);
    for (int i = 0; i < 10; ++i)
        CorvaneEngineProcessEvents(host.engine, 10);
    check(host.childrenOfParent() == std::make_pair(1, static_cast<xcb_window_t>(host.child)),
          "the view's window is the parent's only child");
    check(host.waitForFrame(), "the first frame is reported while the window is hidden");

    xcb_map_window(host.connection, host.parent);
    xcb_flush(host.connection);
    check(host.waitForFrame(), "a frame is drawn once the window is shown");
    check(host.pixel(630, 470) != 0, "the view fills the window's 640 x 480");

    // The parent grows; the host resizes the child (WM_SIZE on Windows) and
    // the view draws over the whole new area.
    host.configure(host.parent, 900, 700);
    host.configure(static_cast<xcb_window_t>(host.child), 900, 700);
    for (int i = 0; i < 20; ++i)
        CorvaneEngineProcessEvents(host.engine, 20);
    check(host.waitForFrame(), "a frame after the resize");
    check(host.pixel(890, 690) != 0 && host.pixel(630, 470) != 0, "the view follows the window to 900 x 700");

    // Closing: the view (and the engine with it) goes first, the window stays.
    CorvaneViewControllerDestroy(host.controller);
    // The engine's own connection to the server is closed by now; give the
    // server a moment to finish what it sent.
    int children = host.childrenOfParent().first;
    for (int i = 0; i < 50 && children != 0; ++i) {
        usleep(20000);
        children = host.childrenOfParent().first;
    }
    check(children == 0, "the view's window is gone before its parent");
    xcb_destroy_window(host.connection, host.parent);
    xcb_flush(host.connection);
    check(!xcb_connection_has_error(host.connection), "the host's connection is intact");
    xcb_disconnect(host.connection);
    fs::remove_all(dir);
    std::printf("%d failure(s)\n", failures);
    return failures == 0 ? 0 : 1;
}
