// The connection indicator widgets as a dial pad places them: their look
// follows the status, and the banner takes no space once registered. With
// CORVANE_SCREENSHOT_DIR set it also saves every status side by side.

#include "features/sip/presentation/SipStatusStyle.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

// Loads the status banner and the signal bars from a small inline QML scene and checks them
// through their QML properties. The scene's root has one status property that both widgets bind
// to, so setting it once from C++ drives them together. The main test takes that status from error
// to registered to disconnected, and the gallery is drawn only when the environment variable names
// a folder.
class TestSipStatusWidgets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // Uses the application library, so that it is linked and its QML module registered.
        QVERIFY(corvane::SipStatusStyle::staticMetaObject.className());
    }

    void widgetsTakeTheirLookFromTheStatus() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport QtQuick.Layouts\nimport Corvane.Telephony\n"
                          "ColumnLayout { width: 320\n property string status: \"error\"\n"
                          "  SipStatusBanner { objectName: \"banner\"; Layout.fillWidth: true; status: parent.status;"
                          " errorText: \"\" }\n"
                          "  SignalQualityIndicator { objectName: \"bars\"; status: parent.status; size: 18 } }",
                          QUrl(QStringLiteral("qrc:/indicators-test.qml")));
        // create() hands the object to the caller. It is declared after the engine, so it is
        // destroyed before the engine it depends on.
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *banner = root->findChild<QQuickItem *>(QStringLiteral("banner"));
        auto *bars = root->findChild<QQuickItem *>(QStringLiteral("bars"));
        QVERIFY(banner && bars);

        // An error without a message: only "Error" and the refresh mark.
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->property("shownLabel").toString(), QStringLiteral("Error"));
        QVERIFY(!banner->property("errorShown").toBool());
        QCOMPARE(banner->property("trailing").toString(), QStringLiteral("refresh"));
        QCOMPARE(bars->height(), 18.0);

        // The bindings follow within setProperty(), so the results can be read on the next line
        // without waiting.
        root->setProperty("status", QStringLiteral("registered"));
        QVERIFY(!banner->isVisible());
        // Being hidden is not enough for a parent that sizes itself by implicit height, so that
        // has to drop to 0 as well.
        QCOMPARE(banner->implicitHeight(), 0.0);

        root->setProperty("status", QStringLiteral("disconnected"));
        // The text was a plain value in the scene, so writing it here breaks no binding. It also
        // shows that a message appears in the disconnected state, not only in the error state.
        banner->setProperty("errorText", QStringLiteral("Max retries exceeded"));
        QVERIFY(banner->isVisible());
        QVERIFY(banner->property("errorShown").toBool());
        QVERIFY(banner->implicitHeight() > 0);

        // Developer aid: every status side by side, saved as a picture.
        const QString shots = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            saveGallery(shots + QStringLiteral("/sip-status-indicators.png"));
    }

private:
    static void saveGallery(const QString &path) {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(
            "import QtQuick\nimport QtQuick.Layouts\nimport Corvane.Telephony\n"
            "Rectangle { width: 420; height: column.implicitHeight + 32; color: \"#f8fafc\"\n"
            " ColumnLayout { id: column; x: 16; y: 16; width: 388; spacing: 10\n"
            "  Repeater { model: [\"disconnected\", \"connecting\", \"connected\", \"error\", \"registered\"]\n"
            "   RowLayout { required property string modelData; Layout.fillWidth: true; spacing: 12\n"
            "    SignalQualityIndicator { status: modelData; size: 18 }\n"
            "    SipStatusBanner { Layout.fillWidth: true; status: modelData;"
            " errorText: modelData === \"error\" ? \"Registration failed: 403 Forbidden\" : \"\" } } } } }",
            QUrl(QStringLiteral("qrc:/indicator-gallery.qml")));
        std::unique_ptr<QObject> root(component.create());
        // On failure this returns from the helper only; the running test is still marked as
        // failed.
        QVERIFY2(root, qPrintable(component.errorString()));
        QQuickWindow window;
        auto *item = qobject_cast<QQuickItem *>(root.get());
        window.resize(int(item->width()), int(item->height()));
        // This sets the visual parent only, so root still owns the item. The window is declared
        // later and is therefore destroyed first.
        item->setParentItem(window.contentItem());
        window.show();
        // Runs the event loop so that the window can appear and draw before it is grabbed.
        QTest::qWait(400);
        window.grabWindow().save(path);
    }
};

QTEST_MAIN(TestSipStatusWidgets)
#include "tst_sip_status_widgets.moc"
