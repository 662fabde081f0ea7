/* A UI engine for testing the Windows host: the embedding interface in plain
 * Win32. Its view is a child window painted with GDI; a frame is "drawn" a
 * short while after a redraw is asked for, whether or not the view is on
 * screen. Every call it receives is recorded (test_log.h).
 *
 * CORVANE_TEST_ENGINE_FAIL=engine|view makes the engine or its view fail to
 * start; CORVANE_TEST_ENGINE_HANDLE=<message number> makes the engine handle
 * that top-level message itself. */
#define CORVANE_EMBED_IMPLEMENTATION
#include "corvane_embed.h"
#include "test_log.h"

#include <stdlib.h>
#include <stdio.h>
#include <string.h>

#define FRAME_TIMER 1
// Capacity of the array inside the engine. With 16 slots taken, a 17th request gets NULL from
// CorvaneEngineGetPluginRegistrar.
#define MAX_REGISTRARS 16

// Lives inside its engine's own array, so a registrar pointer held by a plugin keeps its address
// until the engine is freed, and dies with it.
struct CorvanePluginRegistrar_ {
    struct CorvaneEngine_ *engine;
    char name[64];
};

// This one object also stands in for the view: a CorvaneViewRef is the engine pointer cast, and
// the view functions cast it back. It comes zeroed from calloc, so view stays NULL until a
// controller has made the window.
struct CorvaneEngine_ {
    // Set once a view controller has taken the engine. From then on CorvaneEngineDestroy refuses
    // it and CorvaneViewControllerDestroy frees it.
    int controlled;
    HWND view;
    // Kept so that CorvaneViewControllerDestroy can log whether the host's window still exists at
    // that point.
    HWND parent;
    CorvaneNextFrameCallback next_frame;
    void *next_frame_data;
    int frames;
    struct CorvanePluginRegistrar_ registrars[MAX_REGISTRARS];
    int registrar_count;
};

struct CorvaneViewController_ {
    struct CorvaneEngine_ *engine;
};

static const wchar_t kViewClass[] = L"CorvaneTestEngineView";

// GetEnvironmentVariableW returns 0 for an unset variable and the needed size when the buffer is
// too small, so the length test rejects both before the buffer is compared. The match is exact and
// case-sensitive.
static int env_equals(const wchar_t *name, const wchar_t *value) {
    wchar_t buffer[64];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 64);
    return length > 0 && length < 64 && wcscmp(buffer, value) == 0;
}

// Returns 0 when no message is configured. Base 0 lets wcstoul take decimal or hex, so 16 and 0x10
// both select WM_CLOSE.
static UINT handled_message(void) {
    wchar_t buffer[32];
    const DWORD length = GetEnvironmentVariableW(L"CORVANE_TEST_ENGINE_HANDLE", buffer, 32);
    return length > 0 && length < 32 ? (UINT)wcstoul(buffer, NULL, 0) : 0;
}

// A view that has no parent yet is its own root, so root != window makes this 0 until
// CorvaneViewSetParentWindow has run.
static int root_visible(HWND window) {
    HWND root = window ? GetAncestor(window, GA_ROOT) : NULL;
    return root != NULL && root != window && IsWindowVisible(root);
}

static void paint(HWND view) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(view, &ps);
    RECT rect;
    GetClientRect(view, &rect);
    HBRUSH background = CreateSolidBrush(RGB(0xF4, 0xF6, 0xF8));
    FillRect(dc, &rect, background);
    DeleteObject(background);
    RECT band = rect;
    band.bottom = band.top + 64;
    HBRUSH accent = CreateSolidBrush(RGB(0x00, 0x6D, 0x88));
    FillRect(dc, &band, accent);
    DeleteObject(accent);

    SetBkMode(dc, TRANSPARENT);
    HFONT font = CreateFontW(-28, 0, 0, 0, FW_SEMIBOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                             L"Tahoma");
    // The previous font is selected back before the new one is deleted, because a GDI object must
    // not be deleted while a DC still has it selected.
    HGDIOBJ old = SelectObject(dc, font);
    SetTextColor(dc, RGB(0xFF, 0xFF, 0xFF));
    RECT title = band;
    title.left += 24;
    DrawTextW(dc, L"Test engine view", -1, &title, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    SetTextColor(dc, RGB(0x20, 0x24, 0x28));
    wchar_t text[128];
    wsprintfW(text, L"Client area %d \x00D7 %d physical pixels", (int)(rect.right - rect.left),
              (int)(rect.bottom - rect.top));
    // The size text is centred in what the 64-pixel band leaves: in a client area 600 high the
    // body runs from 64 to 600, so the text sits around 332.
    RECT body = rect;
    body.top = band.bottom;
    DrawTextW(dc, text, -1, &body, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    SelectObject(dc, old);
    DeleteObject(font);
    EndPaint(view, &ps);
}

static LRESULT CALLBACK view_proc(HWND view, UINT message, WPARAM wparam, LPARAM lparam) {
    // NULL for messages sent while CreateWindowExW is still running, since the pointer is stored
    // after it returns; hence the check in WM_TIMER.
    struct CorvaneEngine_ *engine = (struct CorvaneEngine_ *)GetWindowLongPtrW(view, GWLP_USERDATA);
    switch (message) {
    case WM_PAINT:
        paint(view);
        return 0;
    case WM_SIZE:
        // The new client size is packed in lparam, width in the low word: 0x02580320 logs as
        // 800x600.
        test_log("view WM_SIZE %dx%d", (int)LOWORD(lparam), (int)HIWORD(lparam));
        InvalidateRect(view, NULL, TRUE);
        return 0;
    case WM_SETFOCUS:
        test_log("view WM_SETFOCUS");
        return 0;
    case WM_TIMER:
        if (wparam == FRAME_TIMER && engine != NULL) {
            // SetTimer repeats until it is killed, so this keeps it to one frame per redraw
            // request.
            KillTimer(view, FRAME_TIMER);
            engine->frames++;
            // Logged before the callback and again after it, so the log shows whether the host
            // made its window visible from inside the callback.
            test_log("frame %d parent_visible=%d", engine->frames, root_visible(view));
            if (engine->next_frame != NULL) {
                CorvaneNextFrameCallback callback = engine->next_frame;
                // Cleared before the call, which makes the callback one-shot and lets it register
                // a successor that the clearing does not wipe out.
                engine->next_frame = NULL;
                callback(engine->next_frame_data);
                test_log("next-frame callback returned parent_visible=%d", root_visible(view));
            }
        }
        return 0;
    case WM_DESTROY:
        test_log("view WM_DESTROY");
        return 0;
    }
    return DefWindowProcW(view, message, wparam, lparam);
}

CorvaneEngineRef CorvaneEngineCreate(const CorvaneProject *project) {
    // The size is checked before other fields are read, so a shorter, differently built struct is
    // turned down. A larger one is accepted.
    if (project == NULL || project->struct_size < sizeof(CorvaneProject))
        return NULL;
    test_log("EngineCreate assets=%s icu=%s app=%s argc=%d", project->assets_path, project->icu_data_path,
             project->app_library_path, project->entry_argument_count);
    for (int i = 0; i < project->entry_argument_count; ++i)
        test_log("arg %s", project->entry_arguments[i]);
    if (env_equals(L"CORVANE_TEST_ENGINE_FAIL", L"engine")) {
        fprintf(stderr, "test engine: refusing to start\n");
        return NULL;
    }
    return (CorvaneEngineRef)calloc(1, sizeof(struct CorvaneEngine_));
}

bool CorvaneEngineDestroy(CorvaneEngineRef engine) {
    test_log("EngineDestroy");
    if (engine == NULL || engine->controlled)
        return false;
    free(engine);
    return true;
}

CorvanePluginRegistrarRef CorvaneEngineGetPluginRegistrar(CorvaneEngineRef engine, const char *plugin_name) {
    if (engine == NULL || plugin_name == NULL || engine->registrar_count == MAX_REGISTRARS)
        return NULL;
    // Each call takes a fresh slot, even for a name already registered; slots are not given back.
    // A name over 63 characters is cut in the slot but logged whole.
    struct CorvanePluginRegistrar_ *registrar = &engine->registrars[engine->registrar_count++];
    registrar->engine = engine;
    snprintf(registrar->name, sizeof(registrar->name), "%s", plugin_name);
    test_log("registrar %s registrar=%p", plugin_name, (void *)registrar);
    return registrar;
}

CorvaneViewRef CorvanePluginRegistrarGetView(CorvanePluginRegistrarRef registrar) {
    return registrar != NULL && registrar->engine->view != NULL ? (CorvaneViewRef)registrar->engine : NULL;
}

void CorvaneEngineReloadSystemFonts(CorvaneEngineRef engine) {
    (void)engine;
    test_log("ReloadSystemFonts");
}

// Holds one pending callback: a second call before the frame replaces the first, and NULL cancels
// it. It fires from the view's WM_TIMER, so a redraw has to be requested as well.
void CorvaneEngineSetNextFrameCallback(CorvaneEngineRef engine, CorvaneNextFrameCallback callback, void *user_data) {
    test_log("SetNextFrameCallback");
    engine->next_frame = callback;
    engine->next_frame_data = user_data;
}

void CorvaneEngineProcessEvents(CorvaneEngineRef engine, int max_wait_ms) {
    (void)engine;
    (void)max_wait_ms;
}

CorvaneViewControllerRef CorvaneViewControllerCreate(int width, int height, CorvaneEngineRef engine) {
    test_log("ViewControllerCreate %dx%d", width, height);
    // An engine takes one controller at most; a second attempt gets NULL and leaves the first
    // untouched.
    if (engine == NULL || engine->controlled)
        return NULL;
    struct CorvaneViewController_ *controller = calloc(1, sizeof(*controller));
    controller->engine = engine;
    engine->controlled = 1;
    // The simulated view failure still returns a controller that owns the engine. The caller
    // notices it by CorvaneViewControllerGetView returning NULL, and destroying the controller is
    // then what frees the engine.
    if (env_equals(L"CORVANE_TEST_ENGINE_FAIL", L"view")) {
        fprintf(stderr, "test engine: no view\n");
        return controller;
    }
    WNDCLASSW view_class = {0};
    view_class.lpfnWndProc = view_proc;
    view_class.hInstance = GetModuleHandleW(NULL);
    view_class.hCursor = LoadCursor(NULL, IDC_ARROW);
    view_class.lpszClassName = kViewClass;
    RegisterClassW(&view_class);
    // Created as a hidden popup without a parent; CorvaneViewSetParentWindow later turns it into a
    // visible child.
    engine->view = CreateWindowExW(0, kViewClass, L"", WS_POPUP, 0, 0, width, height, NULL, NULL,
                                   GetModuleHandleW(NULL), NULL);
    SetWindowLongPtrW(engine->view, GWLP_USERDATA, (LONG_PTR)engine);
    return controller;
}

void CorvaneViewControllerDestroy(CorvaneViewControllerRef controller) {
    if (controller == NULL)
        return;
    struct CorvaneEngine_ *engine = controller->engine;
    test_log("ViewControllerDestroy parent_exists=%d", engine->parent != NULL && IsWindow(engine->parent) ? 1 : 0);
    // The window goes first: view_proc still receives messages during DestroyWindow, and its timer
    // goes with it, so no frame can reach the engine after the free below.
    if (engine->view != NULL)
        DestroyWindow(engine->view);
    test_log("EngineDestroy (with its view controller)");
    free(engine);
    free(controller);
}

CorvaneEngineRef CorvaneViewControllerGetEngine(CorvaneViewControllerRef controller) {
    return controller != NULL ? controller->engine : NULL;
}

CorvaneViewRef CorvaneViewControllerGetView(CorvaneViewControllerRef controller) {
    return controller != NULL && controller->engine->view != NULL ? (CorvaneViewRef)controller->engine : NULL;
}

// The frame comes from a timer and not from WM_PAINT, so it arrives for a hidden window too.
// Asking again within the 300 ms restarts the same timer, giving one frame for both requests.
void CorvaneViewControllerForceRedraw(CorvaneViewControllerRef controller) {
    test_log("ForceRedraw");
    HWND view = controller->engine->view;
    InvalidateRect(view, NULL, TRUE);
    // The frame is ready a little later, as a real engine's would be.
    SetTimer(view, FRAME_TIMER, 300, NULL);
}

bool CorvaneViewControllerHandleTopLevelWindowProc(CorvaneViewControllerRef controller, CorvaneNativeWindow window,
                                                   unsigned int message, uintptr_t wparam, intptr_t lparam,
                                                   intptr_t *result) {
    (void)controller;
    (void)window;
    // Stays NULL for messages not listed, which are left out of the log but can still be handled
    // below.
    const char *name = NULL;
    switch (message) {
    case WM_SHOWWINDOW: name = "WM_SHOWWINDOW"; break;
    case WM_SIZE: name = "WM_SIZE"; break;
    case WM_ACTIVATE: name = "WM_ACTIVATE"; break;
    case WM_FONTCHANGE: name = "WM_FONTCHANGE"; break;
    case WM_DWMCOLORIZATIONCOLORCHANGED: name = "WM_DWMCOLORIZATIONCOLORCHANGED"; break;
    case WM_CLOSE: name = "WM_CLOSE"; break;
    case WM_DESTROY: name = "WM_DESTROY"; break;
    }
    // The zero test keeps WM_NULL from matching the 0 that handled_message returns when nothing is
    // configured.
    const int handle = message != 0 && message == handled_message();
    if (name != NULL) {
        if (message == WM_SIZE)
            test_log("top %s %dx%d%s", name, (int)LOWORD(lparam), (int)HIWORD(lparam), handle ? " handled" : "");
        else
            test_log("top %s wparam=%d%s", name, (int)wparam, handle ? " handled" : "");
    }
    // The result is written only when the message is claimed; otherwise the caller's value stays
    // as it was.
    if (handle)
        *result = 0;
    return handle;
}

CorvaneNativeWindow CorvaneViewGetNativeWindow(CorvaneViewRef view) {
    struct CorvaneEngine_ *engine = (struct CorvaneEngine_ *)view;
    return engine != NULL ? (CorvaneNativeWindow)engine->view : 0;
}

bool CorvaneViewSetParentWindow(CorvaneViewRef view, CorvaneNativeWindow parent) {
    struct CorvaneEngine_ *engine = (struct CorvaneEngine_ *)view;
    test_log("SetParentWindow");
    if (engine == NULL || engine->view == NULL || parent == 0)
        return false;
    engine->parent = (HWND)parent;
    // The style changes before SetParent because Windows expects WS_POPUP to be replaced by
    // WS_CHILD before a window gets a parent. With WS_VISIBLE set, the view shows as soon as its
    // parent does.
    SetWindowLongPtrW(engine->view, GWL_STYLE, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    SetParent(engine->view, (HWND)parent);
    return true;
}

unsigned int CorvaneGetDpiForMonitor(intptr_t monitor) {
    typedef HRESULT(WINAPI * GetDpiForMonitorFn)(HMONITOR, int, UINT *, UINT *);
    // 96 is the DPI of 100% scaling and remains the answer when shcore.dll, its function or the
    // query itself is unavailable.
    unsigned int dpi = 96;
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (shcore != NULL) {
        GetDpiForMonitorFn get_dpi = (GetDpiForMonitorFn)(void *)GetProcAddress(shcore, "GetDpiForMonitor");
        UINT x = 0, y = 0;
        if (get_dpi != NULL && SUCCEEDED(get_dpi((HMONITOR)monitor, 0, &x, &y)) && x > 0)
            dpi = x;
        FreeLibrary(shcore);
    }
    test_log("GetDpiForMonitor %u", dpi);
    return dpi;
}

void CorvaneEngineResyncOutputStreams(void) { test_log("ResyncOutputStreams"); }
