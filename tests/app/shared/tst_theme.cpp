// The two looks: the fixed palette values, the colours the theme object hands
// to views, and the animated switch that follows the application's mode; the
// sizes that follow the compact view, read by views from the one theme.

#include "CorvaneApp.h"
#include "core/CoreProviders.h"
#include "shared/theme/AppTheme.h"
#include "shared/theme/SystemColorScheme.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScopeGuard>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {
// The desktop's stated preference, switched by the test.
class FakeColorScheme : public SystemColorScheme {
public:
    // Starts as unknown, so a freshly installed fake leaves the decision to the palette.
    Scheme value = Scheme::unknown;
    Scheme scheme() const override { return value; }
    // The value is stored before the signal goes out, so a listener that calls scheme() in
    // response reads the new preference. The signal is sent even when the value is the same as
    // before.
    void set(Scheme next) {
        value = next;
        Q_EMIT changed();
    }
};


// fromRgba() keeps the top byte as opacity, where the QColor constructor for a QRgb would ignore
// it. 0xFF0066FF is therefore red 0, green 0x66, blue 0xFF, fully opaque.
QColor argb(QRgb value) { return QColor::fromRgba(value); }

// The given opacity replaces the one in the top byte: 0xFFE2E8F0 with 0.5 keeps its red, green and
// blue and becomes half transparent.
QColor argb(QRgb value, qreal alpha) {
    QColor color = QColor::fromRgba(value);
    color.setAlphaF(float(alpha));
    return color;
}

// Looks a palette colour up by name through the gadget's meta-object, so one test body can serve
// every row. A name the palette does not have gives an invalid colour, which makes the comparison
// fail instead of reading a property that is not there.
QColor slot(const ThemePalette &palette, const char *name) {
    const QMetaObject &meta = ThemePalette::staticMetaObject;
    const int index = meta.indexOfProperty(name);
    return index < 0 ? QColor() : meta.property(index).readOnGadget(&palette).value<QColor>();
}

// One channel strictly inside its range is enough, and the end colours themselves do not count.
// Requiring all three would be wrong: between 0xFF0066FF and 0xFF3D8BFF the blue is 0xFF on both
// sides and can never lie between, so only red and green can show the progress.
bool strictlyBetween(const QColor &value, const QColor &a, const QColor &b) {
    const auto inside = [](float v, float x, float y) { return v > std::min(x, y) && v < std::max(x, y); };
    return inside(value.redF(), a.redF(), b.redF()) || inside(value.greenF(), a.greenF(), b.greenF())
           || inside(value.blueF(), a.blueF(), b.blueF());
}

} // namespace

// Tests AppTheme alone first, then as CorvaneApp drives it from the saved mode, the desktop and
// the compact view. The temporary folder is shared by all tests, so those that store something use
// a settings file of their own, and table-driven ones that write put the row's name into the file
// name. Tests that change the application-wide palette put it back when they end.
class TestTheme : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    /// A view reading one theme value, as views do.
    static std::unique_ptr<QObject> reader(QQmlEngine &engine, const QByteArray &token) {
        QQmlComponent component(&engine);
        // The token is pasted in as a property name, so callMargin becomes a live binding to
        // AppTheme.callMargin. The theme object is exposed too, which lets a test check which
        // theme the view was given.
        component.setData("import QtQml\nimport Corvane.Shared\n"
                          "QtObject { readonly property real value: AppTheme." + token + "\n"
                          "           readonly property QtObject theme: AppTheme }",
                          QUrl(QStringLiteral("inline.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qWarning().noquote() << component.errorString();
        // A failed load has been logged by now and returns null, so callers check the pointer
        // before using it. The object needs the engine, not the component, and must be released
        // before the engine.
        return object;
    }

private Q_SLOTS:
    void paletteValues_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        const QColor white = argb(0xFFFFFFFF);
        // Each row gives the property name, then the light and the dark value. The row title is
        // only a label; the lookup uses the byte array, as in the row titled "scaffold", which
        // reads scaffoldBackground.
        QTest::newRow("primary") << QByteArray("primary") << argb(0xFF0066FF) << argb(0xFF3D8BFF);
        QTest::newRow("onPrimary") << QByteArray("onPrimary") << white << white;
        QTest::newRow("secondary") << QByteArray("secondary") << argb(0xFF00B8D4) << argb(0xFF00B8D4);
        QTest::newRow("error") << QByteArray("error") << argb(0xFFEF4444) << argb(0xFFEF4444);
        QTest::newRow("onError") << QByteArray("onError") << white << white;
        QTest::newRow("surface") << QByteArray("surface") << white << argb(0xFF1E293B);
        QTest::newRow("onSurface") << QByteArray("onSurface") << argb(0xFF1E293B) << argb(0xFFF8FAFC);
        QTest::newRow("primaryContainer") << QByteArray("primaryContainer") << argb(0xFFE6F0FF) << argb(0xFF0052CC);
        QTest::newRow("secondaryContainer") << QByteArray("secondaryContainer") << argb(0xFFE0F7FA)
                                            << argb(0xFF0097A7);
        QTest::newRow("surfaceContainerHighest") << QByteArray("surfaceContainerHighest") << argb(0xFFF1F5F9)
                                                 << argb(0xFF334155);
        QTest::newRow("onSurfaceVariant") << QByteArray("onSurfaceVariant") << argb(0xFF64748B) << argb(0xFF94A3B8);
        QTest::newRow("outline") << QByteArray("outline") << argb(0xFFBDBDBD) << argb(0xFF757575);
        QTest::newRow("outlineVariant") << QByteArray("outlineVariant") << argb(0xFFE2E8F0) << argb(0xFF334155);
        QTest::newRow("background") << QByteArray("background") << white << argb(0xFF121212);
        QTest::newRow("onBackground") << QByteArray("onBackground") << argb(0xFF000000) << white;
        QTest::newRow("scaffold") << QByteArray("scaffoldBackground") << argb(0xFFF8FAFC) << argb(0xFF0F172A);
        QTest::newRow("brand gradient start") << QByteArray("brandGradientStart") << argb(0xFF0066FF)
                                              << argb(0xFF0066FF);
        QTest::newRow("brand gradient end") << QByteArray("brandGradientEnd") << argb(0xFF00B8D4)
                                            << argb(0xFF00B8D4);
        QTest::newRow("call") << QByteArray("call") << argb(0xFF10B981) << argb(0xFF10B981);
        QTest::newRow("text") << QByteArray("textPrimary") << argb(0xFF1E293B) << argb(0xFFF8FAFC);
        QTest::newRow("secondary text") << QByteArray("textSecondary") << argb(0xFF64748B) << argb(0xFF94A3B8);
        QTest::newRow("page gradient start") << QByteArray("backgroundGradientStart") << argb(0xFFF1F5F9)
                                             << argb(0xFF0F172A);
        QTest::newRow("page gradient end") << QByteArray("backgroundGradientEnd") << argb(0xFFE2E8F0)
                                           << argb(0xFF1E293B);
        QTest::newRow("top bar") << QByteArray("topBar") << white << argb(0xFF1E293B);
        QTest::newRow("top bar icon") << QByteArray("topBarIcon") << argb(0xFF64748B) << argb(0xFF94A3B8);
        QTest::newRow("card") << QByteArray("card") << white << argb(0xFF1E293B);
        // The border has the same red, green and blue as the divider. Opacity is part of the
        // comparison, so an opaque border would fail.
        QTest::newRow("card border at half opacity") << QByteArray("cardBorder") << argb(0xFFE2E8F0, 0.5)
                                                     << argb(0xFF334155, 0.5);
        QTest::newRow("field fill") << QByteArray("fieldFill") << argb(0xFFF1F5F9) << argb(0xFF334155);
        QTest::newRow("field hint") << QByteArray("fieldHint") << argb(0xFF94A3B8) << argb(0xFF64748B);
        QTest::newRow("field icon") << QByteArray("fieldIcon") << argb(0xFF64748B) << argb(0xFF64748B);
        QTest::newRow("chip selected") << QByteArray("chipSelected") << argb(0xFFE6F0FF) << argb(0xFF0052CC);
        QTest::newRow("snack bar") << QByteArray("snackBar") << argb(0xFF424242) << argb(0xFF616161);
        QTest::newRow("progress track") << QByteArray("progressTrack") << argb(0xFFE6F0FF) << argb(0xFF0052CC);
        QTest::newRow("divider") << QByteArray("divider") << argb(0xFFE2E8F0) << argb(0xFF334155);
        // The two looks differ in kind here: an opaque tint in light, white at a tenth of its
        // opacity in dark.
        QTest::newRow("glass fill") << QByteArray("glassFill") << argb(0xFFEEF3FB) << argb(0xFFFFFFFF, 0.1);
    }
    void paletteValues() {
        QFETCH(QByteArray, name);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        // The static palettes are checked first, so a failure here points at the table, while a
        // failure only below points at the theme object's properties.
        QCOMPARE(slot(AppTheme::light(), name), light);
        QCOMPARE(slot(AppTheme::dark(), name), dark);
        // Views read the same values from the theme object.
        QCOMPARE(AppTheme(false).property(name).value<QColor>(), light);
        // A theme built with the flag is in its look at once. Only a later setDark() is animated,
        // so nothing has to be waited for here.
        QCOMPARE(AppTheme(true).property(name).value<QColor>(), dark);
    }

    // Every palette slot reaches views as a property of the theme object.
    void everySlotIsAThemeProperty() {
        const QMetaObject &meta = ThemePalette::staticMetaObject;
        // Without this, a palette that exposes no properties would pass, because the loop would
        // have nothing to check.
        QVERIFY(meta.propertyCount() > 0);
        for (bool dark : {false, true}) {
            AppTheme theme(dark);
            const ThemePalette &palette = dark ? AppTheme::dark() : AppTheme::light();
            for (int i = 0; i < meta.propertyCount(); ++i) {
                const char *name = meta.property(i).name();
                // The slot has to be valid before it is compared: a name missing on both sides
                // would give two invalid colours, and those are equal.
                QVERIFY2(slot(palette, name).isValid(), name);
                QVERIFY2(theme.property(name).value<QColor>() == slot(palette, name), name);
            }
        }
    }

    void switchIsAnimated_data() {
        QTest::addColumn<bool>("toDark");
        QTest::newRow("light to dark") << true;
        QTest::newRow("dark to light") << false;
    }
    void switchIsAnimated() {
        QFETCH(bool, toDark);
        // Starts in the opposite look, so that the setDark() call below is a real change.
        AppTheme theme(!toDark);
        const ThemePalette &from = toDark ? AppTheme::light() : AppTheme::dark();
        const ThemePalette &to = toDark ? AppTheme::dark() : AppTheme::light();
        QSignalSpy darkChanged(&theme, &AppTheme::darkChanged);
        QList<QColor> primaries;
        // Records the primary colour at every step of the animation. The lambda refers to locals,
        // which is fine because the connection ends with the theme, inside this same function.
        connect(&theme, &AppTheme::colorsChanged, this, [&] { primaries << theme.primary(); });

        QElapsedTimer elapsed;
        elapsed.start();
        theme.setDark(toDark);
        // The flag shows the target look and flips at once, while the colours have not moved yet.
        // This and the next two checks must come before the event loop runs, since the animation
        // advances there.
        QCOMPARE(theme.isDark(), toDark);
        QCOMPARE(darkChanged.count(), 1);
        QCOMPARE(theme.colors(), from);

        // Keeps the event loop running until the animation has reached the exact target palette.
        QTRY_COMPARE(theme.colors(), to);
        // Allows 20 ms for timer inaccuracy; a switch that jumped straight to the end would finish
        // far too early.
        QVERIFY2(elapsed.elapsed() >= AppTheme::defaultSwitchDuration - 20, qPrintable(QString::number(elapsed.elapsed())));
        // Darkness runs from 0 for light to 1 for dark and has to end on the limit itself.
        QCOMPARE(theme.darkness(), toDark ? 1.0 : 0.0);
        // Views saw colours between the two looks on the way.
        QVERIFY(std::any_of(primaries.cbegin(), primaries.cend(),
                            [&](const QColor &c) { return strictlyBetween(c, from.primary, to.primary); }));
    }

    void switchBackHalfWayReturnsToTheFirstLook() {
        AppTheme theme(false);
        theme.setDark(true);
        // Lets the switch get past a fifth of the way, so the call below reverses a running
        // animation and not one that has yet to start.
        QTRY_VERIFY(theme.darkness() > 0.2);
        theme.setDark(false);
        // The flag already names the new target, although the colours are still part of the way to
        // dark.
        QVERIFY(!theme.isDark());
        QTRY_COMPARE(theme.darkness(), 0.0);
        QCOMPARE(theme.colors(), AppTheme::light());
    }

    void settingTheSameLookChangesNothing() {
        AppTheme theme(true);
        QSignalSpy colors(&theme, &AppTheme::colorsChanged);
        QSignalSpy dark(&theme, &AppTheme::darkChanged);
        theme.setDark(true);
        // Setting the current look must not start an animation either, as that would make every
        // view repaint for nothing.
        QCOMPARE(colors.count(), 0);
        QCOMPARE(dark.count(), 0);
    }

    void glassPanelSettings_data() {
        QTest::addColumn<QByteArray>("use");
        QTest::addColumn<qreal>("padding");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("blur");
        QTest::addColumn<qreal>("opacity");
        // The columns are padding, corner radius, blur and opacity, in the order in which the
        // expected settings are built below.
        QTest::newRow("sign-in form") << QByteArray("glassForm") << 28.0 << 32.0 << 20.0 << 0.88;
        QTest::newRow("confirmation") << QByteArray("glassConfirmation") << 32.0 << 32.0 << 20.0 << 0.88;
        QTest::newRow("invalid link") << QByteArray("glassInvalidLink") << 24.0 << 32.0 << 20.0 << 0.88;
        QTest::newRow("lists") << QByteArray("glassList") << 0.0 << 24.0 << 16.0 << 0.88;
        QTest::newRow("profile groups") << QByteArray("glassProfileGroup") << 0.0 << 22.0 << 14.0 << 0.9;
        QTest::newRow("settings card") << QByteArray("glassSettingsCard") << 0.0 << 22.0 << 14.0 << 0.92;
        QTest::newRow("detail sheet") << QByteArray("glassSheet") << 16.0 << 20.0 << 10.0 << 0.1;
    }
    void glassPanelSettings() {
        QFETCH(QByteArray, use);
        QFETCH(qreal, padding);
        QFETCH(qreal, radius);
        QFETCH(qreal, blur);
        QFETCH(qreal, opacity);
        // The property is found by name and unpacked into the settings type; all four values are
        // then compared together.
        const auto settings = AppTheme(false).property(use).value<GlassPanelSettings>();
        QCOMPARE(settings, (GlassPanelSettings{padding, radius, blur, opacity}));
    }

    // The application object's theme shows the saved mode from the first
    // frame and every mode set later; "system" follows the platform's window
    // colour. The mode set is stored, and the next start shows it again.
    void followsTheApplicationMode_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("platformDark");
        QTest::addColumn<bool>("firstDark");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("nextDark");
        QTest::newRow("dark saved, then light") << "dark" << false << true << "light" << false;
        QTest::newRow("light saved, then dark") << "light" << true << false << "dark" << true;
        // An empty text stands for nothing saved and is passed on as no mode at all, so the
        // palette decides the first look.
        QTest::newRow("nothing saved on a light desktop, then dark") << QString() << false << false << "dark" << true;
        QTest::newRow("nothing saved on a dark desktop, then light") << QString() << true << true << "light" << false;
        QTest::newRow("dark saved, then system on a light desktop") << "dark" << false << true << "system" << false;
        QTest::newRow("light saved, then system on a dark desktop") << "light" << true << false << "system" << true;
    }
    void followsTheApplicationMode() {
        QFETCH(QString, saved);
        QFETCH(bool, platformDark);
        QFETCH(bool, firstDark);
        QFETCH(QString, next);
        QFETCH(bool, nextDark);
        const QPalette before = QGuiApplication::palette();
        // The palette belongs to the whole application. A failing check returns from the function
        // early, and the guard restores the palette on that way out too, so later tests are not
        // affected.
        auto restorePalette = qScopeGuard([&] { QGuiApplication::setPalette(before); });
        QPalette platform = before;
        // Only the window colour is changed: 0x202024 is to read as a dark desktop, 0xF0F0F0 as a
        // light one.
        platform.setColor(QPalette::Window, platformDark ? QColor(0x20, 0x20, 0x24) : QColor(0xF0, 0xF0, 0xF0));
        QGuiApplication::setPalette(platform);

        // The row's name is part of the file name, so a mode stored by one row is never found by
        // the next.
        const QString ini = m_dir.filePath(QStringLiteral("%1.ini").arg(QTest::currentDataTag()));
        {
            Container container;
            // The store is replaced before the application object is built from the container, so
            // the object works on the test's file. The container is declared first and so outlives
            // it.
            container.overrideValue(preferencesProvider, std::make_shared<PreferencesStore>(ini));
            CorvaneApp app(container, saved.isEmpty() ? std::nullopt : themeModeFromString(saved));
            AppTheme *theme = app.theme();
            QVERIFY(theme);
            QCOMPARE(theme->isDark(), firstDark);
            // Compared without waiting: the first look must be there from the start, not reached
            // through an animation.
            QCOMPARE(theme->colors(), firstDark ? AppTheme::dark() : AppTheme::light());

            app.setThemeMode(next);
            QCOMPARE(app.themeModeText(), next);
            // The flag changes within setThemeMode(), while the colours need the animation to
            // finish, so only the next check waits.
            QCOMPARE(theme->isDark(), nextDark);
            QTRY_COMPARE(theme->colors(), nextDark ? AppTheme::dark() : AppTheme::light());
        }

        // The next start reads the stored mode, as the entry point does.
        const std::optional<ThemeMode> stored = PreferencesStore(ini).themeMode();
        QVERIFY(stored.has_value());
        QCOMPARE(toString(*stored), next);
        Container container;
        container.overrideValue(preferencesProvider, std::make_shared<PreferencesStore>(ini));
        CorvaneApp restarted(container, stored);
        // The platform palette is still in place, so a stored "system" is worked out again from
        // it: dark in the row with the dark desktop, light in the other.
        QCOMPARE(restarted.theme()->isDark(), nextDark);
        QCOMPARE(restarted.theme()->colors(), nextDark ? AppTheme::dark() : AppTheme::light());
    }

    // A later switch of the desktop between light and dark repaints the
    // client in the "system" mode only, and only when the look changes.
    void followsLaterDesktopChanges_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("darkAfter");
        QTest::addColumn<int>("changes");
        QTest::newRow("system follows") << "system" << true << 1;
        QTest::newRow("light stays light") << "light" << false << 0;
        QTest::newRow("dark stays dark") << "dark" << true << 0;
    }
    void followsLaterDesktopChanges() {
        QFETCH(QString, mode);
        const QPalette before = QGuiApplication::palette();
        auto restorePalette = qScopeGuard([&] { QGuiApplication::setPalette(before); });
        QPalette light = before;
        light.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
        QPalette dark = before;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
        // Set before the application object exists, so "system" begins light and the later change
        // to dark is a real one.
        QGuiApplication::setPalette(light);

        Container container;
        // The rows can share this file because none of them sets a mode; the mode goes straight to
        // the constructor.
        container.overrideValue(preferencesProvider,
                                std::make_shared<PreferencesStore>(m_dir.filePath(QStringLiteral("later.ini"))));
        CorvaneApp app(container, themeModeFromString(mode));
        // Created after the application object, so its first look is not counted.
        QSignalSpy changed(&app, &CorvaneApp::themeChanged);
        QGuiApplication::setPalette(dark);
        // Gives events queued by the palette change a turn before the look is read.
        QCoreApplication::processEvents();
        // QTEST compares with the named column of the current row, so the value needs no QFETCH.
        QTEST(app.theme()->isDark(), "darkAfter");
        QTEST(int(changed.count()), "changes");
        // Another palette change with the same darkness repaints nothing.
        dark.setColor(QPalette::Button, QColor(0x30, 0x30, 0x34));
        QGuiApplication::setPalette(dark);
        QCoreApplication::processEvents();
        // The count is the same as before the second change: still 1 for "system", not 2, and
        // still 0 for the fixed modes.
        QTEST(int(changed.count()), "changes");
    }

    // The desktop's stated preference (the portal's colour scheme) decides
    // in the "system" mode over the palette, later switches included; an
    // unknown preference leaves it to the palette; the fixed modes ignore it.
    void followsTheDesktopScheme_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("darkWhenDark");
        QTest::addColumn<bool>("darkWhenLight");
        QTest::newRow("system follows") << "system" << true << false;
        QTest::newRow("light stays light") << "light" << false << false;
        QTest::newRow("dark stays dark") << "dark" << true << true;
    }
    void followsTheDesktopScheme() {
        QFETCH(QString, mode);
        QFETCH(bool, darkWhenDark);
        QFETCH(bool, darkWhenLight);
        const QPalette before = QGuiApplication::palette();
        auto restorePalette = qScopeGuard([&] { QGuiApplication::setPalette(before); });
        QPalette light = before;
        light.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
        // The palette stays light for the whole test, so a dark look can only come from the
        // desktop's preference or from the fixed dark mode.
        QGuiApplication::setPalette(light);

        Container container;
        container.overrideValue(preferencesProvider,
                                std::make_shared<PreferencesStore>(m_dir.filePath(QStringLiteral("portal.ini"))));
        CorvaneApp app(container, themeModeFromString(mode));
        auto scheme = std::make_unique<FakeColorScheme>();
        // Ownership moves to the application object on the next line. The plain pointer is kept to
        // switch the preference and may be used only while that object holds the fake.
        FakeColorScheme *desktop = scheme.get();
        app.setColorScheme(std::move(scheme));
        // The fake still answers unknown, so "system" goes by the light palette and only the fixed
        // dark mode is dark.
        QCOMPARE(app.theme()->isDark(), mode == QLatin1String("dark"));

        desktop->set(SystemColorScheme::Scheme::dark);
        // Read straight after set(), without running the event loop, so the change has to be
        // handled during the signal itself.
        QCOMPARE(app.theme()->isDark(), darkWhenDark);
        desktop->set(SystemColorScheme::Scheme::light);
        QCOMPARE(app.theme()->isDark(), darkWhenLight);
        // Goes back to dark first. From light, the step to unknown would end light whether or not
        // the palette was consulted.
        desktop->set(SystemColorScheme::Scheme::dark);
        desktop->set(SystemColorScheme::Scheme::unknown);  // the palette (light) again
        QCOMPARE(app.theme()->isDark(), mode == QLatin1String("dark"));
    }

    // Views read the sizes from the application's one theme, and follow the
    // compact view when it is switched either way.
    void sizesFollowTheCompactView_data() {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<qreal>("full");
        QTest::addColumn<qreal>("compact");
        // Each row names a theme property and gives its full-size and compact values; callMargin
        // has to go from 40 to 16 and back.
        QTest::newRow("callMargin") << QByteArray("callMargin") << 40.0 << 16.0;
        QTest::newRow("callMarginWithKeypad") << QByteArray("callMarginWithKeypad") << 24.0 << 16.0;
        QTest::newRow("callSpacing") << QByteArray("callSpacing") << 16.0 << 8.0;
        QTest::newRow("callAvatarTopMargin") << QByteArray("callAvatarTopMargin") << 12.0 << 0.0;
        QTest::newRow("callAvatarSize") << QByteArray("callAvatarSize") << 112.0 << 64.0;
        QTest::newRow("callAvatarSizeWithKeypad") << QByteArray("callAvatarSizeWithKeypad") << 72.0 << 64.0;
        QTest::newRow("callNameSize") << QByteArray("callNameSize") << 30.0 << 22.0;
        // This one has the same size in both views, so the row checks the value and that switching
        // leaves it alone.
        QTest::newRow("callNameSizeWithKeypad") << QByteArray("callNameSizeWithKeypad") << 22.0 << 22.0;
        QTest::newRow("callNumberSize") << QByteArray("callNumberSize") << 16.0 << 14.0;
        QTest::newRow("callStatusSize") << QByteArray("callStatusSize") << 18.0 << 15.0;
        QTest::newRow("callTransferStatusSize") << QByteArray("callTransferStatusSize") << 15.0 << 13.0;
        QTest::newRow("callGap") << QByteArray("callGap") << 20.0 << 6.0;
        QTest::newRow("callControlSize") << QByteArray("callControlSize") << 72.0 << 54.0;
        QTest::newRow("callControlRowSpacing") << QByteArray("callControlRowSpacing") << 22.0 << 10.0;
        QTest::newRow("callControlColumnSpacing") << QByteArray("callControlColumnSpacing") << 44.0 << 28.0;
        QTest::newRow("callControlLabelSize") << QByteArray("callControlLabelSize") << 13.0 << 12.0;
        QTest::newRow("callActionSize") << QByteArray("callActionSize") << 76.0 << 60.0;
        QTest::newRow("inCallKeypadSpacing") << QByteArray("inCallKeypadSpacing") << 8.0 << 4.0;
        QTest::newRow("inCallKeypadTitleSize") << QByteArray("inCallKeypadTitleSize") << 15.0 << 14.0;
        QTest::newRow("inCallKeypadTypedSize") << QByteArray("inCallKeypadTypedSize") << 26.0 << 20.0;
        QTest::newRow("inCallKeySize") << QByteArray("inCallKeySize") << 56.0 << 44.0;
        QTest::newRow("transferKeySize") << QByteArray("transferKeySize") << 52.0 << 40.0;
        QTest::newRow("conferenceKeySize") << QByteArray("conferenceKeySize") << 46.0 << 38.0;
        QTest::newRow("callBarsSpacing") << QByteArray("callBarsSpacing") << 10.0 << 6.0;
        QTest::newRow("callBarMargin") << QByteArray("callBarMargin") << 16.0 << 10.0;
        QTest::newRow("callBarSpacing") << QByteArray("callBarSpacing") << 12.0 << 8.0;
        QTest::newRow("waitingBarPadding") << QByteArray("waitingBarPadding") << 20.0 << 12.0;
        QTest::newRow("heldBarPadding") << QByteArray("heldBarPadding") << 16.0 << 10.0;
        QTest::newRow("callBarAvatarSize") << QByteArray("callBarAvatarSize") << 40.0 << 32.0;
        QTest::newRow("callBarButtonSize") << QByteArray("callBarButtonSize") << 44.0 << 36.0;
        QTest::newRow("callBarCaptionSize") << QByteArray("callBarCaptionSize") << 12.0 << 11.0;
        QTest::newRow("waitingNameSize") << QByteArray("waitingNameSize") << 16.0 << 14.0;
        QTest::newRow("heldNameSize") << QByteArray("heldNameSize") << 15.0 << 13.0;
        QTest::newRow("incomingMargin") << QByteArray("incomingMargin") << 48.0 << 20.0;
        QTest::newRow("incomingSpacing") << QByteArray("incomingSpacing") << 18.0 << 10.0;
        QTest::newRow("incomingTitleSize") << QByteArray("incomingTitleSize") << 18.0 << 15.0;
        QTest::newRow("incomingTopGap") << QByteArray("incomingTopGap") << 16.0 << 4.0;
        QTest::newRow("incomingAvatarSize") << QByteArray("incomingAvatarSize") << 120.0 << 76.0;
        QTest::newRow("incomingNameSize") << QByteArray("incomingNameSize") << 32.0 << 24.0;
        QTest::newRow("incomingNumberSize") << QByteArray("incomingNumberSize") << 17.0 << 14.0;
        QTest::newRow("incomingBottomGap") << QByteArray("incomingBottomGap") << 32.0 << 12.0;
        QTest::newRow("incomingActionsMargin") << QByteArray("incomingActionsMargin") << 24.0 << 8.0;
        // The largest of the gaps between actions, 112, shrinks to 64 so that the buttons still
        // fit side by side in the small window.
        QTest::newRow("incomingActionsSpacing") << QByteArray("incomingActionsSpacing") << 112.0 << 64.0;
        // The same in both views.
        QTest::newRow("spacingLg") << QByteArray("spacingLg") << 16.0 << 16.0;
        QTest::newRow("cardRadius") << QByteArray("cardRadius") << 16.0 << 16.0;
    }
    void sizesFollowTheCompactView() {
        QFETCH(QByteArray, token);
        QFETCH(qreal, full);
        QFETCH(qreal, compact);
        Container container;
        container.overrideValue(preferencesProvider, std::make_shared<PreferencesStore>(m_dir.filePath(
                                                         QStringLiteral("sizes-%1.ini").arg(QTest::currentDataTag()))));
        CorvaneApp app(container, ThemeMode::light);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Has to come before the first view is loaded, so that AppTheme in this engine stands for
        // the application's theme.
        app.attachTo(engine);
        auto first = reader(engine, token);
        // A second view shows that the theme is shared: both must report the same object and later
        // the same compact value.
        auto second = reader(engine, token);
        QVERIFY(first && second);
        QCOMPARE(first->property("theme").value<QObject *>(), app.theme());
        QCOMPARE(second->property("theme").value<QObject *>(), app.theme());

        app.compactView()->setCompact(false);
        // Waits, as the stored flag may still be on its way in. The reads after it do not wait, so
        // a later switch has to reach the bindings immediately.
        QTRY_COMPARE(first->property("value").toReal(), full);
        app.compactView()->setCompact(true);
        QVERIFY(app.theme()->isCompact());
        QCOMPARE(first->property("value").toReal(), compact);
        QCOMPARE(second->property("value").toReal(), compact);
        // Going back matters as much as going there: a size that was assigned once instead of
        // bound would stay at the compact value.
        app.compactView()->setCompact(false);
        QCOMPARE(first->property("value").toReal(), full);
    }

    // The compact view stored by the previous run sizes the views once the
    // flag has been read.
    void storedCompactViewSizesTheViews() {
        const QString ini = m_dir.filePath(QStringLiteral("stored-compact.ini"));
        // A short-lived store writes the flag before the application object exists, just as an
        // earlier run would have left it.
        PreferencesStore(ini).setBool(PreferencesStore::compactViewKey, true);
        Container container;
        container.overrideValue(preferencesProvider, std::make_shared<PreferencesStore>(ini));
        CorvaneApp app(container, ThemeMode::light);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        app.attachTo(engine);
        auto view = reader(engine, "callControlSize");
        QVERIFY(view);
        // The view starts at the full size of 72; no event loop has run since the application
        // object was built.
        QCOMPARE(view->property("value").toReal(), 72.0);
        // Called only for its effect, the result is not used. The size then drops from 72 to 54
        // while the next line runs the event loop.
        app.compactView();
        QTRY_COMPARE(view->property("value").toReal(), 54.0);
        QVERIFY(app.theme()->isCompact());
    }

    // A view loaded on its own (nobody provided a theme) still has one: light,
    // full-size, shared by that engine's views.
    void viewsWithoutAnApplicationGetAThemeOfTheirOwn() {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        // Nothing was attached to this engine, so the theme has to be created for it when the
        // first view asks.
        auto first = reader(engine, "callControlSize");
        auto second = reader(engine, "callControlSize");
        QVERIFY(first && second);
        auto *theme = qobject_cast<AppTheme *>(first->property("theme").value<QObject *>());
        // The cast gives null for any other type, so this also checks that the fallback is a real
        // AppTheme.
        QVERIFY(theme);
        QCOMPARE(second->property("theme").value<QObject *>(), theme);
        QVERIFY(!theme->isDark());
        QCOMPARE(first->property("value").toReal(), 72.0);
    }

    // A mode the application does not know is neither shown nor stored.
    void unknownModeIsIgnored() {
        const QString ini = m_dir.filePath(QStringLiteral("unknown.ini"));
        Container container;
        container.overrideValue(preferencesProvider, std::make_shared<PreferencesStore>(ini));
        // Starts dark, so that falling back to light on an unknown mode would be noticed.
        CorvaneApp app(container, ThemeMode::dark);
        app.setThemeMode(QStringLiteral("sepia"));
        QCOMPARE(app.themeModeText(), QStringLiteral("dark"));
        QVERIFY(app.theme()->isDark());
        // A fresh store on the same file finds no mode at all: "sepia" was not written, and
        // neither was the dark mode passed to the constructor.
        QVERIFY(!PreferencesStore(ini).themeMode().has_value());
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
