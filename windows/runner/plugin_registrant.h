#pragma once

#include "engine_library.h"

// Registers the native platform services with the engine, in a fixed order.
// A service whose library is not beside the executable is logged and skipped.
void RegisterPlugins(const EngineLibrary &engine, CorvaneEngineRef running);
