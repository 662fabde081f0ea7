#pragma once

#include "corvane_embed.h"

// Firebase core services, built into the executable: initialises the
// Firebase apps the application configures.
void FirebaseCorePluginRegisterWithRegistrar(CorvanePluginRegistrarRef registrar);
