#include "firebase_core_plugin.h"


namespace {

// The registrar the service was registered with; it lives as long as the
// engine, and the service answers the application through it.
CorvanePluginRegistrarRef g_registrar = nullptr;

}  // namespace

void FirebaseCorePluginRegisterWithRegistrar(CorvanePluginRegistrarRef registrar) {
    g_registrar = registrar;
}
