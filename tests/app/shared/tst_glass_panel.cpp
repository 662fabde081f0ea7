// The frosted panel: its fill in each look, the blur it asks for, the part
// of the backdrop it follows, and the view placing its child.

#include "shared/theme/AppTheme.h"
#include "shared/widgets/LiquidGlassStyle.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;

namespace {

// Takes an opaque base colour and replaces just its alpha, so the expected fills in the light look
// differ in nothing but opacity.
QColor lightTint(qreal alpha) {
    QColor color = QColor::fromRgba(0xFFEEF3FB);
    color.setAlphaF(float(alpha));
    return color;
}

// Has no opacity parameter because the dark look uses one fixed fill, white at a tenth, whatever
// the panel asks for.
QColor darkTint() {
    QColor color = Qt::white;
    color.setAlphaF(0.1f);
    return color;
}

} // namespace

// Most tests drive LiquidGlassStyle directly, without a window or QML; the last one loads the
// panel itself to check where it places its child.
class TestGlassPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fill_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("light, sign-in") << false << 0.88 << lightTint(0.88);
        QTest::newRow("light, sheet") << false << 0.1 << lightTint(0.1);
        QTest::newRow("light, opaque") << false << 1.0 << lightTint(1.0);
        // Out-of-range opacities are clamped to the nearest end: 1.5 acts as 1 and -0.5 as 0.
        QTest::newRow("light, above 1") << false << 1.5 << lightTint(1.0);
        QTest::newRow("light, below 0") << false << -0.5 << lightTint(0.0);
        QTest::newRow("dark ignores 0.88") << true << 0.88 << darkTint();
        QTest::newRow("dark ignores 0.1") << true << 0.1 << darkTint();
        QTest::newRow("dark ignores 1") << true << 1.0 << darkTint();
    }
    void fill() {
        QFETCH(bool, dark);
        QFETCH(qreal, opacity);
        QFETCH(QColor, fill);
        // Declared before the style that refers to it, so it is destroyed after the style.
        AppTheme theme(dark);
        LiquidGlassStyle style;
        style.setTheme(&theme);
        style.setFillOpacity(opacity);
        // Compares the packed 8-bit channels, so differences finer than that in QColor's own
        // storage do not matter.
        QCOMPARE(style.fill().rgba(), fill.rgba());
    }

    // Switching the look repaints every panel with the new fill, whatever
    // its opacity.
    void switchingTheLookRepaints_data() {
        QTest::addColumn<qreal>("opacity");
        QTest::newRow("0.88") << 0.88;
        QTest::newRow("0.1") << 0.1;
    }
    void switchingTheLookRepaints() {
        QFETCH(qreal, opacity);
        AppTheme theme(false);
        LiquidGlassStyle style;
        style.setTheme(&theme);
        style.setFillOpacity(opacity);
        // Created after the setup, so it counts the changes caused by switching the look and not
        // those from setting theme and opacity.
        QSignalSpy fillChanged(&style, &LiquidGlassStyle::fillChanged);

        theme.setDark(true);
        // Waits with the event loop running, because the new fill need not be reached as soon as
        // setDark() returns.
        QTRY_COMPARE(style.fill().rgba(), darkTint().rgba());
        // The fill has to be announced more than once on the way, so a single jump to the final
        // colour fails here.
        QVERIFY(fillChanged.count() > 1);

        theme.setDark(false);
        // Back in the light look the panel's own opacity counts again, so it must have survived
        // the time in the dark look, which ignores it.
        QTRY_COMPARE(style.fill().rgba(), lightTint(opacity).rgba());
    }

    void blurRadius_data() {
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<qreal>("radius");
        QTest::newRow("none") << 0.0 << 0.0;
        QTest::newRow("negative") << -4.0 << 0.0;
        // The radius is three times the blur: 10 gives 30 and 20 gives 60. A blur of 30 would give
        // 90 and is held at maximumBlurRadius, while a negative blur gives 0.
        QTest::newRow("sheet") << 10.0 << 30.0;
        QTest::newRow("sign-in") << 20.0 << 60.0;
        QTest::newRow("beyond the effect's limit") << 30.0 << LiquidGlassStyle::maximumBlurRadius;
    }
    void blurRadius() {
        QFETCH(qreal, blur);
        QFETCH(qreal, radius);
        LiquidGlassStyle style;
        style.setBlur(blur);
        QCOMPARE(style.blurRadius(), radius);
    }

    // The blurred picture is the part of the backdrop under the panel, kept
    // right when the panel, the backdrop or an ancestor moves or the panel
    // changes parent.
    void followsThePanelOverItsBackdrop() {
        // The items live on the stack with parents declared before children. They are destroyed in
        // reverse order, so each child leaves its parent before the parent could delete it.
        QQuickItem root;
        QQuickItem backdrop(&root);
        backdrop.setSize({800, 600});
        QQuickItem column(&root);
        column.setPosition({100, 50});
        QQuickItem panel(&column);
        panel.setPosition({20, 30});
        panel.setSize({200, 120});

        LiquidGlassStyle style;
        style.setItem(&panel);
        style.setBackdrop(&backdrop);
        // The panel's offsets add up along its ancestors: 100 + 20 across and 50 + 30 down.
        QCOMPARE(style.backdropRect(), QRectF(120, 80, 200, 120));

        QSignalSpy moved(&style, &LiquidGlassStyle::backdropRectChanged);
        column.setX(300);
        // One move of an ancestor has to give exactly one signal.
        QCOMPARE(moved.count(), 1);
        QCOMPARE(style.backdropRect(), QRectF(320, 80, 200, 120));

        panel.setHeight(90);
        QCOMPARE(style.backdropRect(), QRectF(320, 80, 200, 90));

        backdrop.setY(-40);
        // The rectangle is relative to the backdrop: raising that by 40 puts the panel 40 lower on
        // it, 80 + 40 = 120.
        QCOMPARE(style.backdropRect(), QRectF(320, 120, 200, 90));

        panel.setParentItem(&root);
        // The panel keeps its position of (20, 30), now measured from the root, and the backdrop
        // is still 40 higher, which gives 70.
        QCOMPARE(style.backdropRect(), QRectF(20, 70, 200, 90));
        // The old ancestor no longer moves the panel.
        moved.clear();
        column.setX(0);
        QCOMPARE(moved.count(), 0);
        // The root carries both panel and backdrop, so their relative position stays the same.
        root.setX(500);
        QCOMPARE(style.backdropRect(), QRectF(20, 70, 200, 90));
    }

    // The view: the child fills the panel inside `padding`; with padding 0
    // it reaches the rounded edge (where the panel's clip cuts it).
    void childSitsInsidePadding_data() {
        QTest::addColumn<qreal>("padding");
        QTest::newRow("form") << 28.0;
        QTest::newRow("list") << 0.0;
    }
    void childSitsInsidePadding() {
        QFETCH(qreal, padding);
        // Outlives the engine it is provided to, being declared first.
        AppTheme theme(false);
        QQmlEngine engine;
        // Lets the engine find the Corvane.Shared module in the resources; without it the import
        // in the inline source may not resolve.
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        AppTheme::provide(engine, &theme);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Corvane.Shared
            LiquidGlassPanel {
                width: 400; height: 300
                borderRadius: 24; blur: 16; fillOpacity: 0.88
                child: Item {}
            })",
                           QUrl(QStringLiteral("inline.qml")));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The created object has no parent, so the test owns it. It is declared after the engine
        // and is therefore destroyed before it.
        std::unique_ptr<QObject> object(component.createWithInitialProperties({{QStringLiteral("padding"), padding}}));
        // The cast gives null both when creation failed and when the root is not an item, so one
        // check covers the two.
        auto *panel = qobject_cast<QQuickItem *>(object.get());
        QVERIFY2(panel, qPrintable(component.errorString()));
        auto *child = panel->property("child").value<QQuickItem *>();
        QVERIFY(child);
        // A padding of 28 is taken off both sides: the child sits at (28, 28) and measures 344 by
        // 244. With 0 it covers the full 400 by 300.
        QCOMPARE(QRectF(child->position(), child->size()), QRectF(padding, padding, 400 - 2 * padding, 300 - 2 * padding));
    }
};

// Starts a GUI application, unlike a guiless main, because these tests create Qt Quick items and
// load a QML view.
QTEST_MAIN(TestGlassPanel)
#include "tst_glass_panel.moc"
