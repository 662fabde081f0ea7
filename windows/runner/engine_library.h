#pragma once

// The UI engine's embedding interface, from the application library in the
// "data" directory ("data\app.so"), loaded once per process.

#include "corvane_embed.h"

#include <string>

struct EngineLibrary {
    decltype(&::CorvaneEngineCreate) EngineCreate = nullptr;
    decltype(&::CorvaneEngineDestroy) EngineDestroy = nullptr;
    decltype(&::CorvaneEngineGetPluginRegistrar) EngineGetPluginRegistrar = nullptr;
    decltype(&::CorvaneEngineReloadSystemFonts) EngineReloadSystemFonts = nullptr;
    decltype(&::CorvaneEngineSetNextFrameCallback) EngineSetNextFrameCallback = nullptr;
    decltype(&::CorvaneViewControllerCreate) ViewControllerCreate = nullptr;
    decltype(&::CorvaneViewControllerDestroy) ViewControllerDestroy = nullptr;
    decltype(&::CorvaneViewControllerGetEngine) ViewControllerGetEngine = nullptr;
    decltype(&::CorvaneViewControllerGetView) ViewControllerGetView = nullptr;
    decltype(&::CorvaneViewControllerForceRedraw) ViewControllerForceRedraw = nullptr;
    decltype(&::CorvaneViewControllerHandleTopLevelWindowProc) ViewControllerHandleTopLevelWindowProc = nullptr;
    decltype(&::CorvaneViewGetNativeWindow) ViewGetNativeWindow = nullptr;
    decltype(&::CorvaneViewSetParentWindow) ViewSetParentWindow = nullptr;
    decltype(&::CorvaneGetDpiForMonitor) GetDpiForMonitor = nullptr;
    decltype(&::CorvaneEngineResyncOutputStreams) ResyncOutputStreams = nullptr;

    // The library at `path`, or null when it is missing or lacks part of the
    // interface (LoadError() then says why). Loading prints nothing: it runs
    // before the console is set up.
    static const EngineLibrary *Load(const std::wstring &path);
    // The library loaded, or null.
    static const EngineLibrary *Get();
    static const std::string &LoadError();
};
