// The real client against devpbx: sign in, open the audio settings from the
// frame, run the microphone test on the media engine's generated input, and
// leave again (the devices are released). With CORVANE_SCREENSHOT_DIR set it
// also saves the screen in both looks (run it under Xvfb to see the blur).

#include "CorvaneApp.h"
#include "core/CoreProviders.h"
#include "features/audio_settings/AudioSettingsProviders.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

QString devpbxBaseUrl() {
    QFile ready(qEnvironmentVariable("CORVANE_DEVPBX_READY_FILE"));
    if (!ready.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(ready.readAll()).object().value(QStringLiteral("base_url")).toString();
}

} // namespace

class TestE2eAudioSettings : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void openTestAndLeave() {
        const QString baseUrl = devpbxBaseUrl();
        QVERIFY2(!baseUrl.isEmpty(), "devpbx fixture not running");

        Container container;
        container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(
            QMap<QString, QString>{{QStringLiteral("API_BASE_URL"), baseUrl}}));
        container.overrideValue(preferencesProvider,
                                std::make_shared<PreferencesStore>(m_dir.filePath(QStringLiteral("prefs.ini"))));
        // The speaker test stays silent here: only the devices are real.
        container.overrideValue(audioPlayerFactoryProvider, std::make_shared<AudioPlayerFactory>([] {
            struct Silent : AudioPlayer {
                bool playing = false;
                QCoro::Task<> setAsset(QString) override { co_return; }
                QCoro::Task<> setLooping(bool) override { co_return; }
                QCoro::Task<> play() override { playing = true; co_return; }
                QCoro::Task<> stop() override { playing = false; co_return; }
                bool isPlaying() const override { return playing; }
                void release() override { playing = false; }
            };
            return std::unique_ptr<AudioPlayer>(std::make_unique<Silent>());
        }));
        auto *app = new CorvaneApp(container, ThemeMode::light);
        auto *engine = new QQmlApplicationEngine;
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        app->attachTo(*engine);
        engine->setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(app)}});
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/App/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        auto *window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        window->resize(1100, 760);
        window->show();
        app->setWindow(window);
        auto item = [window](const char *name) { return window->findChild<QQuickItem *>(QLatin1String(name)); };

        // A session an earlier run left behind is restored; otherwise sign in.
        QTRY_VERIFY_WITH_TIMEOUT(app->router() && (app->router()->location() == QStringLiteral("/login") ||
                                                   app->router()->location() == QStringLiteral("/phone")),
                                 15000);
        if (app->router()->location() == QStringLiteral("/login"))
            app->auth()->signIn(QStringLiteral("alice@northwind.test"), QStringLiteral("corvane-demo"));
        QTRY_COMPARE_WITH_TIMEOUT(app->router()->location(), QStringLiteral("/phone"), 15000);

        app->router()->go(QStringLiteral("/settings/audio"));
        QTRY_VERIFY_WITH_TIMEOUT(item("micTestButton") && item("micTestButton")->isVisible(), 10000);
        QVERIFY(container.exists(audioDevicesProvider));
        // The first listing runs on its own; with no sound server it may list nothing.
        auto notifier = container.read(audioDevicesProvider);
        QTRY_VERIFY_WITH_TIMEOUT(!notifier->state().isLoading && !item("loadingIndicator")->isVisible(), 10000);

        QMetaObject::invokeMethod(item("micTestButton"), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(notifier->state().isTestingMic, 5000);
        QCOMPARE(item("micTestText")->property("text").toString(), QStringLiteral("Checking input levels..."));
        QMetaObject::invokeMethod(item("speakerTestButton"), "clicked");
        QTRY_VERIFY(notifier->state().isTestingSpeakers);

        const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            QTest::qWait(600);
            window->grabWindow().save(shots + QStringLiteral("/e2e-audio-settings-light.png"));
            app->setThemeMode(QStringLiteral("dark"));
            QTest::qWait(600);
            window->grabWindow().save(shots + QStringLiteral("/e2e-audio-settings-dark.png"));
            app->setThemeMode(QStringLiteral("light"));
        }

        // Leaving the screen releases the devices.
        notifier.reset();
        app->router()->go(QStringLiteral("/phone"));
        QTRY_VERIFY_WITH_TIMEOUT(!container.exists(audioDevicesProvider), 5000);

        app->auth()->signOut();
        QTRY_COMPARE_WITH_TIMEOUT(app->router()->location(), QStringLiteral("/login"), 10000);
        // As in the sign-in test: the views are left to the end of the process.
        window->hide();
    }
};

QTEST_MAIN(TestE2eAudioSettings)
#include "tst_e2e_audio_settings.moc"
