/* The engine's embedding interface: how a native host program (the Windows
 * executable, or a test host on X11) starts the application and shows its
 * view inside a window of its own.
 *
 * Plain C, so a host needs no C++ runtime or Qt of its own. Native window
 * handles travel as CorvaneNativeWindow: an HWND on Windows, an X11 window id
 * elsewhere. Every call is made on the host's UI thread.
 */
#ifndef CORVANE_EMBED_H
#define CORVANE_EMBED_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(CORVANE_EMBED_IMPLEMENTATION)
#    define CORVANE_EMBED_EXPORT __declspec(dllexport)
#  else
#    define CORVANE_EMBED_EXPORT __declspec(dllimport)
#  endif
#else
#  define CORVANE_EMBED_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t CorvaneNativeWindow;

typedef struct CorvaneEngine_ *CorvaneEngineRef;
typedef struct CorvaneViewController_ *CorvaneViewControllerRef;
typedef struct CorvaneView_ *CorvaneViewRef;
typedef struct CorvanePluginRegistrar_ *CorvanePluginRegistrarRef;

/* Where the engine finds what it runs. Paths are UTF-8. */
typedef struct {
    size_t struct_size;            /* sizeof(CorvaneProject) */
    const char *assets_path;       /* the packaged assets, with the ".env" configuration */
    const char *icu_data_path;     /* Unicode data; an engine that carries its own may ignore it */
    const char *app_library_path;  /* the compiled application; an engine that carries it inside
                                      itself (the Qt one) ignores it */
    int entry_argument_count;      /* the application's arguments, program path excluded */
    const char **entry_arguments;
} CorvaneProject;

typedef void (*CorvaneNextFrameCallback)(void *user_data);

/* The engine: starts the application from the project, or returns NULL and
 * says why on standard error. Destroying a view controller destroys its
 * engine; an engine that never got one is destroyed here. */
CORVANE_EMBED_EXPORT CorvaneEngineRef CorvaneEngineCreate(const CorvaneProject *project);
CORVANE_EMBED_EXPORT bool CorvaneEngineDestroy(CorvaneEngineRef engine);

/* The registrar a native plugin registers itself with, by plugin name. */
CORVANE_EMBED_EXPORT CorvanePluginRegistrarRef CorvaneEngineGetPluginRegistrar(CorvaneEngineRef engine,
                                                                              const char *plugin_name);
CORVANE_EMBED_EXPORT CorvaneViewRef CorvanePluginRegistrarGetView(CorvanePluginRegistrarRef registrar);

CORVANE_EMBED_EXPORT void CorvaneEngineReloadSystemFonts(CorvaneEngineRef engine);

/* Called once, after the next frame is on screen. */
CORVANE_EMBED_EXPORT void CorvaneEngineSetNextFrameCallback(CorvaneEngineRef engine,
                                                           CorvaneNextFrameCallback callback,
                                                           void *user_data);

/* Runs the engine's pending work for at most max_wait_ms. A Windows host
 * never needs it (its message loop drives the engine); hosts with a loop of
 * their own call it from there. */
CORVANE_EMBED_EXPORT void CorvaneEngineProcessEvents(CorvaneEngineRef engine, int max_wait_ms);

/* The view controller: the engine's view, width x height physical pixels.
 * It takes the engine over: destroying it destroys the engine too. */
CORVANE_EMBED_EXPORT CorvaneViewControllerRef CorvaneViewControllerCreate(int width, int height,
                                                                         CorvaneEngineRef engine);
CORVANE_EMBED_EXPORT void CorvaneViewControllerDestroy(CorvaneViewControllerRef controller);
CORVANE_EMBED_EXPORT CorvaneEngineRef CorvaneViewControllerGetEngine(CorvaneViewControllerRef controller);
CORVANE_EMBED_EXPORT CorvaneViewRef CorvaneViewControllerGetView(CorvaneViewControllerRef controller);
CORVANE_EMBED_EXPORT void CorvaneViewControllerForceRedraw(CorvaneViewControllerRef controller);

/* Offers a message of the host's top-level window to the engine first.
 * Returns true when the engine handled it; *result is then the answer. */
CORVANE_EMBED_EXPORT bool CorvaneViewControllerHandleTopLevelWindowProc(CorvaneViewControllerRef controller,
                                                                       CorvaneNativeWindow window,
                                                                       unsigned int message, uintptr_t wparam,
                                                                       intptr_t lparam, intptr_t *result);

/* The view's own native window, and making it a child of the host's window
 * (the host then places it with its own window calls). */
CORVANE_EMBED_EXPORT CorvaneNativeWindow CorvaneViewGetNativeWindow(CorvaneViewRef view);
CORVANE_EMBED_EXPORT bool CorvaneViewSetParentWindow(CorvaneViewRef view, CorvaneNativeWindow parent);

/* Dots per inch of a monitor (an HMONITOR on Windows); 96 when unknown. */
CORVANE_EMBED_EXPORT unsigned int CorvaneGetDpiForMonitor(intptr_t monitor);

/* Re-opens the engine's standard output and error after the host attached
 * or allocated a console. */
CORVANE_EMBED_EXPORT void CorvaneEngineResyncOutputStreams(void);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE_EMBED_H */
