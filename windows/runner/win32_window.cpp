/*
 * Wraps one Win32 top-level window in a C++ object that derived classes extend through OnCreate,
 * OnDestroy and MessageHandler. Create() passes the object's pointer to Windows; the window
 * procedure stores it in the window on WM_NCCREATE and from then on routes messages to that object
 * until WM_NCDESTROY. A count of live windows, shared by all objects, decides when the window
 * class may be unregistered. Destroy() can be reached from the owner or from WM_DESTROY, so the
 * handle is cleared before each step that could lead back into it.
 */
#include "win32_window.h"

#include "engine_library.h"
#include "resource.h"

#include <dwmapi.h>

namespace {

// Defined by newer SDKs only.
#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

constexpr const wchar_t kWindowClassName[] = L"CORVANE_DESKTOP_WINDOW";

constexpr const wchar_t kThemeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr const wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

// Live windows of the class; the class goes with the last one.
int g_active_window_count = 0;

// Truncates toward zero: 1280 at a scale of 1.25 gives 1600.
int Scale(int value, double scale) { return static_cast<int>(value * scale); }

// Scales the non-client area (title bar, borders) with the monitor's DPI,
// where the system offers it (Windows 10 1607 and later).
void EnableFullDpiSupportIfAvailable(HWND window) {
    // User32 is already loaded in a process that has a window, and this call takes no reference,
    // so there is nothing to release.
    HMODULE user32 = GetModuleHandleW(L"User32.dll");
    if (user32 == nullptr)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
        reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
    if (enable != nullptr)
        enable(window);
}

// Falls back to 96 DPI, a scale of 100%, when the engine library is not loaded.
unsigned int MonitorDpi(HMONITOR monitor) {
    const EngineLibrary *engine = EngineLibrary::Get();
    return engine ? engine->GetDpiForMonitor(reinterpret_cast<intptr_t>(monitor)) : 96;
}

}  // namespace

// Registers the window class on first use and unregisters it on request.
class WindowClassRegistrar {
public:
    static WindowClassRegistrar *GetInstance() {
        static WindowClassRegistrar instance;
        return &instance;
    }

    const wchar_t *GetWindowClass() {
        if (!registered_) {
            WNDCLASSW window_class{};
            window_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
            window_class.lpszClassName = kWindowClassName;
            window_class.style = CS_HREDRAW | CS_VREDRAW;
            window_class.cbClsExtra = 0;
            window_class.cbWndExtra = 0;
            window_class.hInstance = GetModuleHandle(nullptr);
            window_class.hIcon = LoadIcon(window_class.hInstance, MAKEINTRESOURCE(IDI_APP_ICON));
            // With no background brush Windows does not erase the client area, which the child
            // content is meant to cover.
            window_class.hbrBackground = nullptr;
            window_class.lpszMenuName = nullptr;
            window_class.lpfnWndProc = Win32Window::WndProc;
            RegisterClassW(&window_class);
            registered_ = true;
        }
        return kWindowClassName;
    }

    void UnregisterWindowClass() {
        UnregisterClassW(kWindowClassName, nullptr);
        // Lets the next GetWindowClass() register the class again.
        registered_ = false;
    }

private:
    bool registered_ = false;
};

Win32Window::Win32Window() = default;

Win32Window::~Win32Window() { Destroy(); }

bool Win32Window::Create(const std::wstring &title, const Point &origin, const Size &size) {
    // An object that already has a window loses it here, so Create() can be called again.
    Destroy();

    // Must follow Destroy(), which may have just unregistered the class.
    const wchar_t *window_class = WindowClassRegistrar::GetInstance()->GetWindowClass();

    const POINT target_point = {static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
    HMONITOR monitor = MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
    // At 144 DPI the factor is 1.5, so a 1280 by 720 window at (10, 10) is created as 1920 by 1080
    // at (15, 15).
    const double scale_factor = MonitorDpi(monitor) / 96.0;

    // WS_OVERLAPPEDWINDOW does not include WS_VISIBLE, so the window stays hidden until Show().
    // The last argument comes back in WM_NCCREATE as lpCreateParams.
    HWND window = CreateWindowW(window_class, title.c_str(), WS_OVERLAPPEDWINDOW, Scale(origin.x, scale_factor),
                                Scale(origin.y, scale_factor), Scale(size.width, scale_factor),
                                Scale(size.height, scale_factor), nullptr, nullptr, GetModuleHandle(nullptr), this);
    if (!window)
        return false;

    UpdateTheme(window);
    // If OnCreate() fails the window still exists; a later Destroy(), at the latest from the
    // destructor, removes it.
    return OnCreate();
}

// ShowWindow reports whether the window was visible before, so the first successful call returns
// false.
bool Win32Window::Show() { return ShowWindow(window_handle_, SW_SHOWNORMAL); }

// Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, find no stored object and get
// the default handling.
LRESULT CALLBACK Win32Window::WndProc(HWND const window, UINT const message, WPARAM const wparam,
                                      LPARAM const lparam) noexcept {
    if (message == WM_NCCREATE) {
        auto *create_struct = reinterpret_cast<CREATESTRUCT *>(lparam);
        SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
        auto *that = static_cast<Win32Window *>(create_struct->lpCreateParams);
        EnableFullDpiSupportIfAvailable(window);
        // Set here rather than after CreateWindowW returns, because messages sent during creation,
        // such as WM_SIZE, already use the handle.
        that->window_handle_ = window;
        ++g_active_window_count;
    } else if (message == WM_NCDESTROY) {
        // The window's last message: it no longer counts, and no object
        // hears from it again.
        if (GetThisFromHandle(window) != nullptr) {
            SetWindowLongPtr(window, GWLP_USERDATA, 0);
            --g_active_window_count;
        }
    } else if (Win32Window *that = GetThisFromHandle(window)) {
        return that->MessageHandler(window, message, wparam, lparam);
    }
    return DefWindowProc(window, message, wparam, lparam);
}

LRESULT Win32Window::MessageHandler(HWND hwnd, UINT const message, WPARAM const wparam,
                                    LPARAM const lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        // Windows is already destroying this window, so the handle is cleared to keep Destroy()
        // from calling DestroyWindow on it again.
        window_handle_ = nullptr;
        Destroy();
        // Makes GetMessageW return 0, which ends the message loop.
        if (quit_on_close_)
            PostQuitMessage(0);
        return 0;

    case WM_DPICHANGED: {
        // Windows proposes a rectangle suited to the new DPI. Applying it resizes the window, and
        // the resulting WM_SIZE fits the content.
        auto *suggested = reinterpret_cast<RECT *>(lparam);
        const LONG width = suggested->right - suggested->left;
        const LONG height = suggested->bottom - suggested->top;
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }

    case WM_SIZE: {
        const RECT rect = GetClientArea();
        // No content exists yet when WM_SIZE arrives during creation.
        if (child_content_ != nullptr) {
            // The content fills the client area.
            MoveWindow(child_content_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
        }
        return 0;
    }

    case WM_ACTIVATE:
        // Keyboard input goes to the focused window, so focus is passed on to the content whenever
        // the frame receives this message.
        if (child_content_ != nullptr)
            SetFocus(child_content_);
        return 0;

    case WM_DWMCOLORIZATIONCOLORCHANGED:
        UpdateTheme(hwnd);
        return 0;
    }

    return DefWindowProc(hwnd, message, wparam, lparam);
}

// When the owner calls this, DestroyWindow sends WM_DESTROY, whose handler enters here again: the
// handle is null and the count still includes this window, so the nested call just repeats
// OnDestroy(). WM_NCDESTROY then lowers the count, and the outer call unregisters the class if it
// reached 0.
void Win32Window::Destroy() {
    OnDestroy();

    if (window_handle_) {
        HWND window = window_handle_;
        window_handle_ = nullptr;
        DestroyWindow(window);
    }
    // A class cannot go while a window of it exists: inside WM_DESTROY the
    // window is still there, and the object's destruction comes back here.
    if (g_active_window_count == 0)
        WindowClassRegistrar::GetInstance()->UnregisterWindowClass();
}

// Null before WM_NCCREATE has stored the object and after WM_NCDESTROY has cleared it.
Win32Window *Win32Window::GetThisFromHandle(HWND const window) noexcept {
    return reinterpret_cast<Win32Window *>(GetWindowLongPtr(window, GWLP_USERDATA));
}

void Win32Window::SetChildContent(HWND content) {
    child_content_ = content;
    const RECT frame = GetClientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(child_content_);
}

// The left and top of a client rectangle are 0, so right and bottom are its width and height.
// Without a window the zeroed rectangle is returned.
RECT Win32Window::GetClientArea() const {
    RECT frame{};
    GetClientRect(window_handle_, &frame);
    return frame;
}

bool Win32Window::OnCreate() { return true; }

void Win32Window::OnDestroy() {}

void Win32Window::UpdateTheme(HWND const window) {
    DWORD light_mode = 0;
    DWORD light_mode_size = sizeof(light_mode);
    const LSTATUS result = RegGetValueW(HKEY_CURRENT_USER, kThemeKey, kLightThemeValue, RRF_RT_REG_DWORD, nullptr,
                                        &light_mode, &light_mode_size);
    // When the value is absent or not a DWORD, the title bar keeps its current look.
    if (result != ERROR_SUCCESS)
        return;
    // The registry value says whether apps use the light theme, so 0 means dark. The attribute
    // takes a four-byte BOOL, not a C++ bool.
    const BOOL enable_dark_mode = light_mode == 0;
    DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &enable_dark_mode, sizeof(enable_dark_mode));
}
