#pragma once

#include "corvane_embed.h"
#include "engine_library.h"
#include "win32_window.h"

#include <string>
#include <vector>

// Where the engine finds the application, all under the "data" directory
// beside the executable, and the arguments for the application's entry.
struct HostProject {
    std::string assets_path;
    std::string icu_data_path;
    std::string app_library_path;
    std::vector<std::string> entry_arguments;
};

// The application's window: the engine's view fills its client area.
class HostWindow : public Win32Window {
public:
    HostWindow(const EngineLibrary &engine, HostProject project);
    ~HostWindow() override;

protected:
    bool OnCreate() override;
    void OnDestroy() override;
    LRESULT MessageHandler(HWND window, UINT const message, WPARAM const wparam,
                           LPARAM const lparam) noexcept override;

private:
    static void OnFirstFrame(void *self);

    const EngineLibrary &engine_;
    HostProject project_;
    // Owns the engine; created in OnCreate, destroyed in OnDestroy.
    CorvaneViewControllerRef view_controller_ = nullptr;
};
