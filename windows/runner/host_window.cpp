/*
 * Hosts the engine's view inside a plain top-level window. Creation builds an engine from the
 * project's paths, gives it to a view controller, registers the plugins and makes the view a child
 * of the window, which stays hidden until the first frame is ready. From then on each window
 * message is offered to the engine before the base class handles it. Teardown runs through
 * OnDestroy, which may be entered more than once.
 */
#include "host_window.h"

#include "plugin_registrant.h"


// The engine table is held by reference and must outlive the window.
HostWindow::HostWindow(const EngineLibrary &engine, HostProject project)
    : engine_(engine), project_(std::move(project)) {}

// The base class's destructor no longer reaches this class's OnDestroy: the
// view controller goes here, before the window.
HostWindow::~HostWindow() { Destroy(); }

bool HostWindow::OnCreate() {
    if (!Win32Window::OnCreate())
        return false;

    const RECT frame = GetClientArea();

    // These pointers borrow from the strings in project_, which must not change while they are in
    // use.
    std::vector<const char *> arguments;
    for (const std::string &argument : project_.entry_arguments)
        arguments.push_back(argument.c_str());
    CorvaneProject project{};
    // Tells the library the size of the struct this code was compiled with.
    project.struct_size = sizeof(project);
    project.assets_path = project_.assets_path.c_str();
    project.icu_data_path = project_.icu_data_path.c_str();
    project.app_library_path = project_.app_library_path.c_str();
    project.entry_argument_count = static_cast<int>(arguments.size());
    project.entry_arguments = arguments.empty() ? nullptr : arguments.data();

    // The view is exactly the client area; the controller takes the engine over.
    CorvaneEngineRef engine = engine_.EngineCreate(&project);
    if (engine != nullptr) {
        view_controller_ = engine_.ViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, engine);
        // No controller exists to own the engine in this case, so it is released here.
        if (view_controller_ == nullptr)
            engine_.EngineDestroy(engine);
    }
    if (view_controller_ == nullptr || engine_.ViewControllerGetEngine(view_controller_) == nullptr
        || engine_.ViewControllerGetView(view_controller_) == nullptr) {
        // A controller that was created but is incomplete stays in view_controller_ and is
        // released by OnDestroy.
        return false;
    }
    CorvaneEngineRef running = engine_.ViewControllerGetEngine(view_controller_);
    RegisterPlugins(engine_, running);

    CorvaneViewRef view = engine_.ViewControllerGetView(view_controller_);
    HWND content = reinterpret_cast<HWND>(engine_.ViewGetNativeWindow(view));
    // The view gets its parent before it is placed, because a child window's position is relative
    // to its parent's client area.
    engine_.ViewSetParentWindow(view, reinterpret_cast<CorvaneNativeWindow>(GetHandle()));
    SetChildContent(content);

    // Hidden until the engine has something to show.
    engine_.EngineSetNextFrameCallback(running, &HostWindow::OnFirstFrame, this);
    // Requested after the callback is set, so the frame it produces can show the window.
    engine_.ViewControllerForceRedraw(view_controller_);
    return true;
}

void HostWindow::OnFirstFrame(void *self) { static_cast<HostWindow *>(self)->Show(); }

void HostWindow::OnDestroy() {
    if (view_controller_ != nullptr) {
        CorvaneViewControllerRef controller = view_controller_;
        // Cleared before the controller is destroyed: messages sent meanwhile then bypass the
        // engine, and a second call finds nothing to do.
        view_controller_ = nullptr;
        engine_.ViewControllerDestroy(controller);
    }
    Win32Window::OnDestroy();
}

LRESULT HostWindow::MessageHandler(HWND hwnd, UINT const message, WPARAM const wparam,
                                   LPARAM const lparam) noexcept {
    // The engine sees top-level messages first.
    if (view_controller_ != nullptr) {
        intptr_t result = 0;
        // A nonzero return means the engine has dealt with the message, and result is the answer
        // for Windows.
        if (engine_.ViewControllerHandleTopLevelWindowProc(view_controller_, reinterpret_cast<CorvaneNativeWindow>(hwnd),
                                                           message, wparam, lparam, &result)) {
            return result;
        }
    }

    switch (message) {
    // The engine reloads its fonts, and the message still goes on to the base class.
    case WM_FONTCHANGE:
        if (view_controller_ != nullptr)
            engine_.EngineReloadSystemFonts(engine_.ViewControllerGetEngine(view_controller_));
        break;
    }

    return Win32Window::MessageHandler(hwnd, message, wparam, lparam);
}
