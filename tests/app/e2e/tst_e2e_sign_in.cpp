// The real client's views against devpbx: type the demo credentials into the
// sign-in form, fail once with a wrong password, sign in, and start again
// into the restored session. Runs on the offscreen platform with the private
// test keyring as the secure store.

#include "CorvaneApp.h"
#include "core/CoreProviders.h"
#include "shared/widgets/MessageBarController.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtGui/QWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtTest/qtestkeyboard.h>

using namespace corvane;

namespace {

QString devpbxBaseUrl() {
    QFile ready(qEnvironmentVariable("CORVANE_DEVPBX_READY_FILE"));
    if (!ready.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(ready.readAll()).object().value(QStringLiteral("base_url")).toString();
}

/// One run of the client: container, root object and views.
struct ClientRun {
    Container container;
    std::unique_ptr<CorvaneApp> app;
    std::unique_ptr<QQmlApplicationEngine> engine;

    ClientRun(const QString &baseUrl, const QString &prefsPath) {
        container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(
            QMap<QString, QString>{{QStringLiteral("API_BASE_URL"), baseUrl}}));
        container.overrideValue(preferencesProvider, std::make_shared<PreferencesStore>(prefsPath));
        app = std::make_unique<CorvaneApp>(container, std::nullopt);
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(app.get())}});
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/Main.qml")));
        if (auto *w = window()) {
            w->resize(950, 700);
            w->show();
            app->setWindow(w);
        }
    }
    ~ClientRun() {
        // As the real client ends: the window goes, the script engine is left
        // to the end of the process (see main), the root object and the
        // container's entries are destroyed.
        delete window();
        (void)engine.release();
        app.reset();
    }
    QQuickWindow *window() const {
        return engine->rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(engine->rootObjects().first());
    }
    QQuickItem *item(const char *name) const { return window()->findChild<QQuickItem *>(QLatin1String(name)); }
    QString location() { return app->router() ? app->router()->location() : QString(); }

    void type(const char *fieldName, const QString &text) {
        auto *input = item(fieldName)->property("inputItem").value<QQuickItem *>();
        QVERIFY(input);
        input->setProperty("text", QString());
        input->forceActiveFocus();
        for (const QChar c : text)
            QTest::keyClick(window(), c.toLatin1());
    }
    void click(const char *name) {
        QQuickItem *button = item(name);
        QVERIFY(button);
        const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
        QTest::mouseClick(window(), Qt::LeftButton, {}, centre.toPoint());
    }
};

} // namespace

class TestE2eSignIn : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void signInAndRestore() {
        const QString baseUrl = devpbxBaseUrl();
        QVERIFY2(!baseUrl.isEmpty(), "devpbx fixture not running");
        const QString prefs = m_dir.filePath(QStringLiteral("prefs.ini"));
        {
            // Clear what an earlier run may have stored.
            SecureStorageService store(std::make_shared<KeychainSecretBackend>());
            auto task = store.clearAll();
            QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 10000);
        }
        {
            ClientRun run(baseUrl, prefs);
            QVERIFY(run.window());
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 10000);
            QTRY_VERIFY(run.item("emailField"));

            auto *bar = run.window()->property("messageBar").value<MessageBarController *>();
            QVERIFY(bar);
            const int before = bar->serial();

            run.type("emailField", QStringLiteral("alice@northwind.test"));
            run.type("passwordField", QStringLiteral("wrong-password"));
            run.click("signInButton");
            QTRY_COMPARE_WITH_TIMEOUT(bar->serial(), before + 1, 10000);
            QCOMPARE(bar->text(), QStringLiteral("Unauthorized access"));
            QVERIFY(bar->isError());
            QCOMPARE(run.location(), QStringLiteral("/login"));
            // The same failure again shows the bar again.
            run.click("signInButton");
            QTRY_COMPARE_WITH_TIMEOUT(bar->serial(), before + 2, 10000);

            run.type("passwordField", QStringLiteral("corvane-demo"));
            run.click("signInButton");
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/phone"), 10000);
            QCOMPARE(run.app->auth()->userEmail(), QStringLiteral("alice@northwind.test"));
        }
        {
            // A new start restores the session without the form.
            ClientRun run(baseUrl, prefs);
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/phone"), 10000);
            QVERIFY(!run.item("signInButton"));
            QCOMPARE(run.app->auth()->extensionNumber(), QStringLiteral("1001"));
            run.app->auth()->signOut();
            QTRY_COMPARE_WITH_TIMEOUT(run.location(), QStringLiteral("/login"), 10000);
        }
    }
};

QTEST_MAIN(TestE2eSignIn)
#include "tst_e2e_sign_in.moc"
