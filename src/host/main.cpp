// The desktop host: finds the application library in the "data" directory
// beside the executable and runs its entry with the assets directory.

#include <QLibrary>
#include <QString>

#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::filesystem::path executableDir(const char *argv0) {
#ifdef _WIN32
    // GetModuleFileNameW returns the buffer size when the path was cut short, so a length of
    // MAX_PATH counts as a failure and falls through to argv[0].
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        return std::filesystem::path(buffer).parent_path();
#else
    std::error_code error;
    // The error_code overload reports a missing /proc entry without throwing, which lets the
    // argv[0] fallback run.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        return self.parent_path();
#endif
    return std::filesystem::absolute(argv0).parent_path();
}

} // namespace

int main(int argc, char **argv) {
    using Entry = int (*)(int, char **, const char *);

    const auto dataDir = executableDir(argv[0]) / "data";
    // No prefix or suffix is given: QLibrary tries the platform's own forms, such as libapp.so or
    // app.dll.
    const QString libraryPath = QString::fromStdString((dataDir / "app").string());
    QLibrary library(libraryPath);
    if (!library.load()) {
        std::fprintf(stderr, "corvane_desktop: cannot load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 2;
    }
    // The lookup is by plain symbol name, so the library must export the entry with C linkage and
    // exactly the Entry signature; the cast checks nothing.
    auto entry = reinterpret_cast<Entry>(library.resolve("corvane_app_main"));
    if (!entry) {
        std::fprintf(stderr, "corvane_desktop: the application library has no entry point\n");
        return 2;
    }
    const std::string assets = (dataDir / "assets").string();
    return entry(argc, argv, assets.c_str());
}
