/*
 * Binds the UI engine's C interface at run time: it loads the library, looks up each function by
 * name and fills a table of typed pointers that the rest of the runner calls through. The table is
 * published in a global once every lookup has succeeded, so a caller gets either a complete
 * interface or null. Load() has to succeed before Get() returns anything, and a failure leaves its
 * reason in a shared error string.
 */
#include "engine_library.h"

#include "utils.h"

#include <windows.h>


namespace {

EngineLibrary g_library;
bool g_loaded = false;
std::string g_error;

// The pointer type is deduced from the field passed in, so the cast always matches that field's
// declaration. A missing name adds a line to g_error rather than replacing it.
template <typename Function>
bool Resolve(HMODULE module, const char *name, Function &function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
    if (function == nullptr)
        g_error += std::string("the UI engine library has no ") + name + "\n";
    return function != nullptr;
}

}  // namespace

const EngineLibrary *EngineLibrary::Load(const std::wstring &path) {
    // Once a load has succeeded, later calls return the same table and ignore the path.
    if (g_loaded)
        return &g_library;
    // The library's own dependencies are looked for beside it first.
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
        g_error = "cannot load the application library " + Utf8FromUtf16(path.c_str()) + " (error "
                  + std::to_string(GetLastError()) + ")\n";
        return nullptr;
    }
    // Filled as a local copy, so a library lacking a function leaves g_library untouched.
    EngineLibrary library;
    bool complete = true;
    // &= evaluates its right side even after a failure, unlike &&, so one run reports every
    // missing function.
    complete &= Resolve(module, "CorvaneEngineCreate", library.EngineCreate);
    complete &= Resolve(module, "CorvaneEngineDestroy", library.EngineDestroy);
    complete &= Resolve(module, "CorvaneEngineGetPluginRegistrar", library.EngineGetPluginRegistrar);
    complete &= Resolve(module, "CorvaneEngineReloadSystemFonts", library.EngineReloadSystemFonts);
    complete &= Resolve(module, "CorvaneEngineSetNextFrameCallback", library.EngineSetNextFrameCallback);
    complete &= Resolve(module, "CorvaneViewControllerCreate", library.ViewControllerCreate);
    complete &= Resolve(module, "CorvaneViewControllerDestroy", library.ViewControllerDestroy);
    complete &= Resolve(module, "CorvaneViewControllerGetEngine", library.ViewControllerGetEngine);
    complete &= Resolve(module, "CorvaneViewControllerGetView", library.ViewControllerGetView);
    complete &= Resolve(module, "CorvaneViewControllerForceRedraw", library.ViewControllerForceRedraw);
    complete &= Resolve(module, "CorvaneViewControllerHandleTopLevelWindowProc",
                        library.ViewControllerHandleTopLevelWindowProc);
    complete &= Resolve(module, "CorvaneViewGetNativeWindow", library.ViewGetNativeWindow);
    complete &= Resolve(module, "CorvaneViewSetParentWindow", library.ViewSetParentWindow);
    complete &= Resolve(module, "CorvaneGetDpiForMonitor", library.GetDpiForMonitor);
    complete &= Resolve(module, "CorvaneEngineResyncOutputStreams", library.ResyncOutputStreams);
    if (!complete) {
        // The pointers already resolved die with the local table, so nothing refers to the module
        // once it is unloaded.
        FreeLibrary(module);
        return nullptr;
    }
    g_library = library;
    g_loaded = true;
    return &g_library;
}

const EngineLibrary *EngineLibrary::Get() { return g_loaded ? &g_library : nullptr; }

const std::string &EngineLibrary::LoadError() { return g_error; }
