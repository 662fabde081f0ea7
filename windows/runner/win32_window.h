#pragma once

#include <windows.h>

#include <string>

// A top-level window with its own window class, DPI-scaled creation and the
// title bar following the system's light or dark setting. Subclasses put
// their content in OnCreate and take it down in OnDestroy.
class Win32Window {
public:
    struct Point {
        unsigned int x;
        unsigned int y;
    };
    struct Size {
        unsigned int width;
        unsigned int height;
    };

    Win32Window();
    virtual ~Win32Window();

    // Creates the window, hidden, at `origin` and `size` given in logical
    // pixels and scaled to the DPI of the monitor nearest the origin. Returns
    // whether the window and its content (OnCreate) were created.
    bool Create(const std::wstring &title, const Point &origin, const Size &size);

    // Shows the window in its normal state.
    bool Show();

    // Destroys the window and, with the last window, the window class.
    void Destroy();

    // Makes `content` the child filling the client area.
    void SetChildContent(HWND content);

    HWND GetHandle() const { return window_handle_; }

    // Posts the quit message when the window is destroyed.
    void SetQuitOnClose(bool quit_on_close) { quit_on_close_ = quit_on_close; }

    RECT GetClientArea() const;

protected:
    virtual LRESULT MessageHandler(HWND window, UINT const message, WPARAM const wparam,
                                   LPARAM const lparam) noexcept;

    // Called once the window exists; returning false fails Create.
    virtual bool OnCreate();

    // Called as the window is being destroyed.
    virtual void OnDestroy();

    HWND child_content() const { return child_content_; }

private:
    friend class WindowClassRegistrar;

    static LRESULT CALLBACK WndProc(HWND const window, UINT const message, WPARAM const wparam,
                                    LPARAM const lparam) noexcept;
    static Win32Window *GetThisFromHandle(HWND const window) noexcept;

    // Sets the immersive dark-mode attribute from "AppsUseLightTheme"; a
    // missing value leaves the title bar as it is.
    static void UpdateTheme(HWND const window);

    bool quit_on_close_ = false;
    HWND window_handle_ = nullptr;
    HWND child_content_ = nullptr;
};
