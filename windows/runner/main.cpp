// corvane_desktop.exe: the program the user starts on Windows. It creates the
// top-level window, starts the UI engine with the application library from
// the "data" directory beside it, and runs the message loop until the window
// closes.

#include "engine_library.h"
#include "host_window.h"
#include "utils.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
    const std::wstring data = GetExecutableDirectory() + L"\\data";
    // Loaded before the console is set up, so its output streams can follow.
    const EngineLibrary *engine = EngineLibrary::Load(data + L"\\app.so");

    // Diagnostics go to the console the program was started from, or to a new
    // one when a debugger started it.
    CreateAndAttachConsole();

    if (engine == nullptr) {
        std::fprintf(stderr, "Corvane cannot start: %s", EngineLibrary::LoadError().c_str());
        std::fflush(stderr);
        return EXIT_FAILURE;
    }

    // The engine's plugins use COM on this thread.
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    HostProject project;
    project.assets_path = Utf8FromUtf16((data + L"\\assets").c_str());
    project.icu_data_path = Utf8FromUtf16((data + L"\\icudtl.dat").c_str());
    project.app_library_path = Utf8FromUtf16((data + L"\\app.so").c_str());
    project.entry_arguments = GetCommandLineArguments();

    auto *window = new HostWindow(*engine, std::move(project));
    const Win32Window::Point origin{10, 10};
    const Win32Window::Size size{1280, 720};
    if (!window->Create(L"Corvane", origin, size)) {
        delete window;
        ::CoUninitialize();
        return EXIT_FAILURE;
    }
    window->SetQuitOnClose(true);

    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    ::CoUninitialize();
    delete window;
    return EXIT_SUCCESS;
}
