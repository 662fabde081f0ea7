#pragma once

// One run of the application: the configuration, the container's root scope,
// the root object and the QML engine with the main window. The entry and the
// embedding interface both start the application through it.

#include <QString>

#include <functional>
#include <memory>

class QQuickWindow;

namespace corvane {

class AppSession {
public:
    /// Reads the ".env" asset and the saved theme and builds the root object.
    /// Needs a QGuiApplication. Returns null with the reason in `error`.
    static std::unique_ptr<AppSession> start(const QString &assetsDir, QString &error);
    ~AppSession();

    AppSession(const AppSession &) = delete;
    AppSession &operator=(const AppSession &) = delete;

    /// Loads the main view. `onWindow` runs as soon as the root window exists,
    /// before it is shown. Returns the window, or null with `error` set.
    QQuickWindow *loadMainWindow(const std::function<void(QQuickWindow &)> &onWindow, QString &error);

private:
    AppSession();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace corvane
