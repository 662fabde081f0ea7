#pragma once
// One run of the real client's views in a test: its own container pointed at
// devpbx, the root object, the QML engine and the window, with helpers to type
// into fields and click controls the way a user does.

#include "CorvaneApp.h"
#include "core/CoreProviders.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtGui/QWindow>
#include <QtTest/qtestkeyboard.h>

namespace test {

/// A visible item by object name, looked up through the visual tree
/// (delegates and sheet contents are not object children of the window).
inline QQuickItem *findVisible(QQuickItem *root, const QString &name) {
    if (!root || !root->isVisible())
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems()) {
        if (QQuickItem *found = findVisible(child, name))
            return found;
    }
    return nullptr;
}

using namespace corvane;

/// The devpbx of the CTest fixture: one value of its ready file.
inline QJsonValue devpbxReady(const QString &key) {
    QFile ready(qEnvironmentVariable("CORVANE_DEVPBX_READY_FILE"));
    if (!ready.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(ready.readAll()).object().value(key);
}

inline QString devpbxBaseUrl() { return devpbxReady(QStringLiteral("base_url")).toString(); }

struct ClientRun {
    Container container;
    std::unique_ptr<CorvaneApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;

    /// `moreEnv`: further keys of the .env asset (e.g. EXTRA_CA_FILE).
    ClientRun(const QString &baseUrl, const QString &prefsPath, QMap<QString, QString> moreEnv = {}) {
        moreEnv.insert(QStringLiteral("API_BASE_URL"), baseUrl);
        container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(std::move(moreEnv)));
        container.overrideValue(preferencesProvider, std::make_shared<PreferencesStore>(prefsPath));
        app = std::make_unique<CorvaneApp>(container, std::nullopt);
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        app->attachTo(*engine);
        engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(app.get())}});
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/Main.qml")));
        if (auto *w = window()) {
            w->resize(950, 700);
            w->show();
            app->setWindow(w);
        }
    }
    ~ClientRun() {
        // As the real client ends: the view first, then the root object, then
        // the container's entries.
        app->setWindow(nullptr);
        engine.reset();
        app.reset();
    }
    QQuickWindow *window() const {
        return engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    }
    QQuickItem *item(const char *name) const { return window()->findChild<QQuickItem *>(QLatin1String(name)); }
    QString location() { return app->router() ? app->router()->location() : QString(); }

    /// Every visible item on screen, walking the visual tree.
    QList<QQuickItem *> visibleItems() const {
        QList<QQuickItem *> out;
        QList<QQuickItem *> pending{window()->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *next = pending.takeLast();
            if (!next->isVisible())
                continue;
            out.append(next);
            pending.append(next->childItems());
        }
        return out;
    }
    /// A visible control by its shown text ("Send Reset Link").
    QQuickItem *control(const QString &text) const {
        const auto items = visibleItems();
        for (QQuickItem *candidate : items) {
            if (candidate->isVisible() && candidate->property("text").toString() == text
                && candidate->metaObject()->indexOfSignal("clicked()") >= 0)
                return candidate;
        }
        return nullptr;
    }
    /// The input of a visible labelled field ("Email", "New Password").
    QQuickItem *field(const QString &label) const {
        const auto items = visibleItems();
        for (QQuickItem *candidate : items) {
            if (candidate->isVisible() && candidate->property("label").toString() == label)
                return candidate->property("inputItem").value<QQuickItem *>();
        }
        return nullptr;
    }

    void typeInto(QQuickItem *input, const QString &text) {
        QVERIFY(input);
        input->setProperty("text", QString());
        input->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    void type(const char *fieldName, const QString &text) {
        QQuickItem *named = item(fieldName);
        QVERIFY(named);
        typeInto(named->property("inputItem").value<QQuickItem *>(), text);
    }
    void clickItem(QQuickItem *button) {
        QVERIFY(button);
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
    void click(const char *name) { clickItem(item(name)); }
};

} // namespace test
