// The audio settings screen's QML over its controller and a scripted media
// engine: the state reaches the view and the view's controls reach the
// notifier. With CORVANE_SCREENSHOT_DIR set it also saves the screen in both
// looks (run it under Xvfb to see it as the client draws it).

#include "AudioFakes.h"

#include "features/audio_settings/AudioSettingsProviders.h"
#include "features/audio_settings/presentation/AudioSettingsController.h"
#include "shared/theme/AppTheme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

// Hosts AudioSettingsScreen in a real window and follows one session through it, from first
// listing to stopped tests. Fakes go into a container, a controller is built on that container,
// and a small QML root receives the controller as a required property. From there the test acts on
// items found by object name and compares their properties with the controller's state. The steps
// depend on each other: the second microphone is chosen while no test runs, then both tests are
// started and finally stopped.
class TestAudioSettingsView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void screenShowsTheStateAndDrivesIt() {
        Container container;
        auto media = std::make_shared<FakeMediaDevices>();
        auto player = std::make_shared<PlayerLog>();
        container.overrideValue<MediaDevices>(mediaDevicesProvider, media);
        container.overrideValue(audioPlayerFactoryProvider, std::make_shared<AudioPlayerFactory>([player] {
            return std::unique_ptr<AudioPlayer>(std::make_unique<FakeAudioPlayer>(player));
        }));
        // The long label must come back whole from the selector's displayText below, whatever the
        // view does to fit it on screen.
        media->devices = {mic("a", "Built-in Microphone (Analog Stereo) with a rather long device name"),
                            mic("b", ""), speaker("x", "Built-in Speakers")};
        AppTheme theme(false);
        theme.setSwitchDuration(0);
        auto *controller = new AudioSettingsController(container);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        AppTheme::provide(engine, &theme);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Corvane.Shared\nimport Corvane.AudioSettings\n"
                          "Rectangle { width: 760; height: 640; color: AppTheme.scaffoldBackground\n"
                          "  required property AudioSettingsController controller\n"
                          "  AudioSettingsScreen { anchors.fill: parent; anchors.margins: 24;"
                          " controller: parent.controller; backdrop: null } }",
                          QUrl(QStringLiteral("qrc:/audio-settings-test.qml")));
        // The required controller property has to be given at creation; set afterwards, it would
        // be too late and creation would fail. Because root is declared after the container, theme
        // and engine, it is destroyed before them, and so is the controller it comes to own.
        std::unique_ptr<QObject> root(component.createWithInitialProperties(
            {{QStringLiteral("controller"), QVariant::fromValue(controller)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        // Hands the controller over to root, which deletes it; nothing else here does.
        controller->setParent(root.get());
        QQuickWindow window;
        window.resize(760, 640);
        auto *rootItem = qobject_cast<QQuickItem *>(root.get());
        // This sets the visual parent and not the owner: root stays with its unique_ptr and the
        // window does not delete it.
        rootItem->setParentItem(window.contentItem());
        window.show();

        // Searches again on every call, so an item created later is still found. It returns null
        // when there is no such item, which is why the first use waits for one.
        auto item = [&](const char *name) { return rootItem->findChild<QQuickItem *>(QLatin1String(name)); };
        QTRY_VERIFY(item("micTestButton") && item("micTestButton")->isVisible());
        // The test has not asked for a refresh: the first listing comes by itself and selects the
        // first microphone.
        QTRY_COMPARE(controller->inputIndex(), 0);
        QCOMPARE(item("inputSelector")->property("currentIndex").toInt(), 0);
        QCOMPARE(item("inputSelector")->property("displayText").toString(),
                 QStringLiteral("Built-in Microphone (Analog Stereo) with a rather long device name"));
        QCOMPARE(item("micTestText")->property("text").toString(), QStringLiteral("Verify your microphone is working"));
        // The count is taken just before the click, so one more enumeration can be put down to the
        // button.
        const int listings = media->enumerations;
        QMetaObject::invokeMethod(item("refreshButton"), "clicked");
        QTRY_COMPARE(media->enumerations, listings + 1);
        QCOMPARE(item("inputSelector")->property("currentIndex").toInt(), 0);
        // This emits the signal as if the user had picked row 1, without moving the selector
        // itself. That displayText then reads "Default Device" shows the choice has come back to
        // the view.
        QMetaObject::invokeMethod(item("inputSelector"), "activated", Q_ARG(int, 1));
        QTRY_COMPARE(*controller->state().selectedInputId, QStringLiteral("b"));
        QCOMPARE(item("inputSelector")->property("displayText").toString(), QStringLiteral("Default Device"));
        QVERIFY(!item("levelBar")->isVisible());

        const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (!shots.isEmpty()) {
            // The waits before each grab give the window time to draw and the popup time to open
            // or close.
            QTest::qWait(300);
            window.grabWindow().save(shots + QStringLiteral("/audio-settings-idle-light.png"));
            auto *popup = item("inputSelector")->property("popup").value<QObject *>();
            QMetaObject::invokeMethod(popup, "open");
            QTest::qWait(400);
            window.grabWindow().save(shots + QStringLiteral("/audio-settings-popup-light.png"));
            QMetaObject::invokeMethod(popup, "close");
            QTest::qWait(300);
        }

        // The test buttons work from the keyboard.
        item("micTestButton")->forceActiveFocus(Qt::TabFocusReason);
        // The key goes to the window, which passes it to the item with active focus, so the button
        // must have taken focus first.
        QTest::keyClick(&window, Qt::Key_Return);
        QTRY_VERIFY(controller->testingMic());
        QTRY_VERIFY(item("levelBar")->isVisible());
        QCOMPARE(item("micTestButton")->property("text").toString(), QStringLiteral("Stop"));
        // The microphone test is still running: the two tests do not exclude each other, and each
        // is stopped on its own at the end.
        QMetaObject::invokeMethod(item("speakerTestButton"), "clicked");
        QTRY_VERIFY(controller->testingSpeakers());
        QTRY_COMPARE(item("speakerTestText")->property("text").toString(), QStringLiteral("Playing sample sound..."));

        if (!shots.isEmpty()) {
            QTest::qWait(300);
            window.grabWindow().save(shots + QStringLiteral("/audio-settings-light.png"));
            // The theme changes under the live screen, so the dark picture shows the same running
            // tests as the light one.
            theme.setDark(true);
            QTest::qWait(300);
            window.grabWindow().save(shots + QStringLiteral("/audio-settings-dark.png"));
        }
        QMetaObject::invokeMethod(item("micTestButton"), "clicked");
        QTRY_VERIFY(!controller->testingMic());
        QMetaObject::invokeMethod(item("speakerTestButton"), "clicked");
        QTRY_VERIFY(!controller->testingSpeakers());
    }
};

// A GUI application is needed here because the test opens a window.
QTEST_MAIN(TestAudioSettingsView)
#include "tst_settings_audio_view.moc"
