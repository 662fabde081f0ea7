/*
 * Brings the application up in two steps and takes it down in a fixed order. The first step reads
 * the configuration, puts the loaded values into the container and builds the root object; the
 * second creates the QML engine, hands it the root object and loads the main view. Both report
 * failure with a null result and a text in the caller's error string. The root object refers to
 * the container and the views point to the root object, so each must go before what it depends on.
 */
#include "AppSession.h"

#include "CorvaneApp.h"
#include "shared/theme/SystemColorScheme.h"
#include "core/CoreProviders.h"

#include <QQmlApplicationEngine>
#include <QQuickWindow>

namespace corvane {

// Declaration order is destruction order reversed: the QML engine (and with
// it the window) goes first, then the root object, then the container.
struct AppSession::Private {
    Container container;
    std::unique_ptr<CorvaneApp> root;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

AppSession::AppSession() : d(std::make_unique<Private>()) {}

AppSession::~AppSession() {
    // The root object briefly outlives the engine, so it lets go of the window before the engine
    // destroys it.
    if (d->root)
        d->root->setWindow(nullptr);
    d->engine.reset();
    d->root.reset();
}

std::unique_ptr<AppSession> AppSession::start(const QString &assetsDir, QString &error) {
    auto env = EnvConfig::load(assetsDir);
    if (!env.config) {
        error = env.error;
        return nullptr;
    }
    auto preferences = std::make_shared<PreferencesStore>();
    const std::optional<ThemeMode> savedTheme = preferences->themeMode();

    std::unique_ptr<AppSession> session(new AppSession);
    // The overrides must precede the root object, whose constructor already reads from the
    // container. Without this one, readers would get a default EnvConfig and with it the localhost
    // fallback address.
    session->d->container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(*env.config));
    session->d->container.overrideValue(preferencesProvider, preferences);
    session->d->root = std::make_unique<CorvaneApp>(session->d->container, savedTheme);
    session->d->root->setColorScheme(makeDesktopColorScheme());
    return session;
}

QQuickWindow *AppSession::loadMainWindow(const std::function<void(QQuickWindow &)> &onWindow, QString &error) {
    d->engine = std::make_unique<QQmlApplicationEngine>();
    CorvaneApp *root = d->root.get();
    const QMetaObject::Connection created = QObject::connect(
        d->engine.get(), &QQmlApplicationEngine::objectCreated, d->engine.get(),
                     [root, &onWindow](QObject *object, const QUrl &) {
                         auto *window = qobject_cast<QQuickWindow *>(object);
                         // A failed load also emits objectCreated, with a null object; the error
                         // text is worked out from rootObjects() further down.
                         if (!window)
                             return;
                         root->setWindow(window);
                         onWindow(*window);
                     });
    d->engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    root->attachTo(*d->engine);
    d->engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(root)}});
    d->engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/Main.qml")));
    // The callback referred to a local; nothing calls it after the load.
    QObject::disconnect(created);
    const QList<QObject *> roots = d->engine->rootObjects();
    auto *window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
    if (!window) {
        error = roots.isEmpty() ? QStringLiteral("the main view failed to load")
                                : QStringLiteral("the root object is not a window");
        return nullptr;
    }
    return window;
}

} // namespace corvane
