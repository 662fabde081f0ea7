#pragma once
// What the screen galleries and the scroll clients share: a client wired to a
// loopback backend, a window holding the views' QML, the loop that draws each
// scene in both looks and both sizes into PNG files, and the scroll figures.

#include "CorvaneApp.h"
#include "core/CoreProviders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace corvane::viewhost {

inline QQuickItem *findItem(QQuickItem *root, const QString &objectName) {
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

/// How a gallery draws its scenes: file names "<prefix>-<scene>-<look>.png",
/// the wide window's size (the compact one is a phone's), and the waits for
/// the first load before a scene's set-up and for its effects after it.
struct Shots {
    QString prefix;
    QSize wideSize{1180, 780};
    int settleMs = 400;
    int afterMs = 700;
};

/// A client whose backend is `baseUrl`, its preferences in a scratch
/// directory and an in-memory secret store (holding `token` when given).
/// Override more of `container` before `load`.
class Host {
public:
    explicit Host(const QString &baseUrl, const QString &token = {}) {
        container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(QMap<QString, QString>{
                                                       {QStringLiteral("API_BASE_URL"), baseUrl}}));
        container.overrideValue(preferencesProvider,
                                std::make_shared<PreferencesStore>(m_dir.filePath(QStringLiteral("prefs.ini"))));
        auto secrets = std::make_shared<MemorySecretBackend>();
        if (!token.isEmpty())
            secrets->values.insert(SecureStorageService::authTokenKey, token);
        container.overrideValue(secureStorageServiceProvider, std::make_shared<SecureStorageService>(secrets));
    }

    ~Host() {
        // Views first, then the window, the engine and the client they use.
        m_component.reset();
        m_window.reset();
        m_engine.reset();
        m_app.reset();
    }

    Container container;

    /// Builds the client, its QML engine and a shown window around the
    /// component `qml`, whose root takes a required `app` property.
    bool load(const QByteArray &qml, QSize size = {1180, 780}, bool transparent = true) {
        m_app = std::make_unique<CorvaneApp>(container, ThemeMode::light);
        m_app->theme()->setSwitchDuration(0);
        m_engine = std::make_unique<QQmlEngine>();
        m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        m_app->attachTo(*m_engine);
        m_window = std::make_unique<QQuickWindow>();
        if (transparent)
            m_window->setColor(Qt::transparent);
        m_window->resize(size);
        m_window->show();
        m_component = std::make_unique<QQmlComponent>(m_engine.get());
        m_component->setData(qml, QUrl());
        if (m_component->isError()) {
            fprintf(stderr, "%s\n", qPrintable(m_component->errorString()));
            return false;
        }
        return true;
    }

    CorvaneApp &app() { return *m_app; }
    QQuickWindow &window() { return *m_window; }

    /// A new root item of the component, given `app` and `properties`; placed
    /// in the window and sized to it unless `place` is false.
    QQuickItem *create(QVariantMap properties = {}, bool place = true) {
        properties.insert(QStringLiteral("app"), QVariant::fromValue(m_app.get()));
        auto *item = qobject_cast<QQuickItem *>(m_component->createWithInitialProperties(properties));
        if (!item) {
            fprintf(stderr, "%s\n", qPrintable(m_component->errorString()));
            return nullptr;
        }
        if (place) {
            item->setParentItem(m_window->contentItem());
            item->setSize(m_window->size());
        }
        return item;
    }

    /// Draws every scene named in `only` (all when empty) in the light look,
    /// then the dark one, into `out`. `before(scene)` runs before the page is
    /// made and returns its extra properties; `setUp(scene, page)` brings the
    /// page into the scene's state. A scene type has `name` and `wide`.
    template <class Scene, class Before, class SetUp>
    int drawScenes(const QList<Scene> &scenes, const QDir &out, const QStringList &only, const Shots &shots,
                   Before before, SetUp setUp) {
        for (const bool dark : {false, true}) {
            m_app->setThemeMode(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const Scene &scene : scenes) {
                if (!only.isEmpty() && !only.contains(scene.name))
                    continue;
                const QVariantMap properties = before(scene);
                m_app->compactView()->setCompact(!scene.wide);
                m_window->resize(scene.wide ? shots.wideSize : QSize(380, 700));
                QQuickItem *page = create(properties);
                if (!page)
                    return 1;
                QTest::qWait(shots.settleMs);
                setUp(scene, page);
                QTest::qWait(shots.afterMs);
                const QString file = out.filePath(
                    QStringLiteral("%1-%2-%3.png").arg(shots.prefix, scene.name, dark ? "dark" : "light"));
                m_window->grabWindow().save(file);
                printf("%s\n", qPrintable(file));
                delete page;
                QTest::qWait(50);
            }
        }
        return 0;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CorvaneApp> m_app;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQmlComponent> m_component;
};

/// Frame times of a list scrolled from its top to its end, `step` pixels per
/// frame (one synchronous render each), in milliseconds, sorted.
inline QList<double> scrollFrames(QQuickWindow &window, QQuickItem *list, int step) {
    QList<double> frames;
    QElapsedTimer clock;
    qreal end = list->property("contentHeight").toReal() - list->height();
    for (qreal y = 0; y < end; y += step) {
        clock.restart();
        list->setProperty("contentY", y);
        window.grabWindow();
        frames.append(clock.nsecsElapsed() / 1e6);
        // The list's estimate of its height grows as it meets new rows.
        const qreal grown = list->property("contentHeight").toReal() - list->height();
        if (grown > end)
            end = grown;
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

/// The figures a scroll benchmark reads: worst, 99th percentile and median.
struct FrameFigures {
    double worst = 0;
    double p99 = 0;
    double median = 0;
};

inline FrameFigures frameFigures(const QList<double> &sorted) {
    FrameFigures f;
    if (sorted.isEmpty())
        return f;
    f.worst = sorted.last();
    f.median = sorted.at(sorted.size() / 2);
    f.p99 = sorted.at(std::min<qsizetype>(sorted.size() - 1, sorted.size() * 99 / 100));
    return f;
}

} // namespace corvane::viewhost
