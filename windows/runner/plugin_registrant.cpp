/*
 * Connects the native services to a running engine by walking a fixed table. For each row it finds
 * a registration function, either compiled in or exported by a DLL beside the executable, asks the
 * engine for a registrar under the row's name and passes one to the other. A row that fails at any
 * of these steps is logged to stderr and skipped, so the application starts without that service.
 */
#include "plugin_registrant.h"

#include "firebase_core_plugin.h"
#include "utils.h"

#include <windows.h>

#include <cstdio>

namespace {

using RegisterWithRegistrar = void (*)(CorvanePluginRegistrarRef registrar);

// A row is one of two kinds: a DLL row sets library and entry and leaves built_in null, and a
// built-in row does the reverse.
struct Plugin {
    const char *name;      // the registrar's name for it
    const wchar_t *library;  // beside the executable; null: built into it
    const char *entry;
    RegisterWithRegistrar built_in;
};

// The registration order; later services may rely on earlier ones.
const Plugin kPlugins[] = {
    {"network_status", L"network_status_plugin.dll", "NetworkStatusPluginRegisterWithRegistrar", nullptr},
    {"file_drop", L"file_drop_plugin.dll", "FileDropPluginRegisterWithRegistrar", nullptr},
    {"firebase_core", nullptr, nullptr, &FirebaseCorePluginRegisterWithRegistrar},
    {"secure_storage", L"secure_storage_plugin.dll", "SecureStoragePluginRegisterWithRegistrar", nullptr},
    {"webrtc_media", L"webrtc_media_plugin.dll", "WebrtcMediaPluginRegisterWithRegistrar", nullptr},
    {"screen_info", L"screen_info_plugin.dll", "ScreenInfoPluginRegisterWithRegistrar", nullptr},
    {"open_url", L"open_url_plugin.dll", "OpenUrlPluginRegisterWithRegistrar", nullptr},
    {"window_manager", L"window_manager_plugin.dll", "WindowManagerPluginRegisterWithRegistrar", nullptr},
};

RegisterWithRegistrar FindEntry(const Plugin &plugin) {
    // Tested first because a built-in row has a null library, which must not reach the path
    // concatenation below.
    if (plugin.built_in != nullptr)
        return plugin.built_in;
    const std::wstring path = GetExecutableDirectory() + L"\\" + plugin.library;
    HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    // Loading also fails when a DLL the plugin itself depends on cannot be found, so this branch
    // covers more than an absent file.
    if (module == nullptr) {
        std::fprintf(stderr, "Plugin %s is not present (%s); skipped\n", plugin.name,
                     Utf8FromUtf16(plugin.library).c_str());
        return nullptr;
    }
    // The library stays loaded for the life of the process.
    auto entry = reinterpret_cast<RegisterWithRegistrar>(reinterpret_cast<void *>(GetProcAddress(module, plugin.entry)));
    if (entry == nullptr) {
        std::fprintf(stderr, "Plugin %s has no %s; skipped\n", plugin.name, plugin.entry);
        // Nothing from the module is in use yet, so it can be unloaded; the null entry makes the
        // caller skip the row.
        FreeLibrary(module);
    }
    return entry;
}

}  // namespace

void RegisterPlugins(const EngineLibrary &engine, CorvaneEngineRef running) {
    for (const Plugin &plugin : kPlugins) {
        RegisterWithRegistrar entry = FindEntry(plugin);
        if (entry == nullptr)
            continue;
        // Requested after the entry is found, so no registrar is asked for on behalf of a plugin
        // that cannot load.
        CorvanePluginRegistrarRef registrar = engine.EngineGetPluginRegistrar(running, plugin.name);
        if (registrar == nullptr) {
            std::fprintf(stderr, "Plugin %s: the engine has no registrar for it; skipped\n", plugin.name);
            continue;
        }
        entry(registrar);
    }
    std::fflush(stderr);
}
