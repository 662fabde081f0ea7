/* A native plugin that records its registration. Built once per plugin name
 * (TEST_PLUGIN_NAME, TEST_PLUGIN_ENTRY). */
#include "corvane_embed.h"
#include "test_log.h"

__declspec(dllexport) void TEST_PLUGIN_ENTRY(CorvanePluginRegistrarRef registrar) {
    test_log("plugin %s registered registrar=%p", TEST_PLUGIN_NAME, (void *)registrar);
}
