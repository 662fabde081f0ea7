/*
 * Builds the light and dark palettes and moves the theme between them. setDark runs an animation
 * over a single number, the darkness; its values go to applyDarkness, which blends the two
 * palettes into m_colors and sends one signal for all the colours. QML engines get their theme
 * through create, which looks for the one stored by provide, so provide has to run before a view
 * first asks for the singleton.
 */
#include "AppTheme.h"

#include <QMetaProperty>
#include <QQmlEngine>

#include <algorithm>

namespace corvane {
namespace {

// A QRgb is laid out as 0xAARRGGBB and QColor::fromRgba keeps the alpha byte, so a constant needs
// the leading FF to be opaque; without it the colour would be fully transparent.
constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb black = 0xFF000000;

// Brand and status colours, the same in both looks.
constexpr QRgb brandBlueRgb = 0xFF0066FF;
constexpr QRgb brandCyanRgb = 0xFF00B8D4;
constexpr QRgb errorRgb = 0xFFEF4444;
constexpr QRgb callRgb = 0xFF10B981;

// The slate scale the looks are built from.
constexpr QRgb slate50 = 0xFFF8FAFC;
constexpr QRgb slate100 = 0xFFF1F5F9;
constexpr QRgb slate200 = 0xFFE2E8F0;
constexpr QRgb slate400 = 0xFF94A3B8;
constexpr QRgb slate500 = 0xFF64748B;
constexpr QRgb slate700 = 0xFF334155;
constexpr QRgb slate800 = 0xFF1E293B;
constexpr QRgb slate900 = 0xFF0F172A;

// Replaces the alpha byte of rgb with alpha, a fraction from 0 to 1.
QColor withAlpha(QRgb rgb, qreal alpha) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(float(alpha));
    return color;
}

// Fills the slots that are equal in both looks; makeLight and makeDark call it first and set the
// rest. A new slot has to be set here or in both of them, or it stays an invalid QColor.
void setBrandColors(ThemePalette &p) {
    p.brandBlue = QColor::fromRgba(brandBlueRgb);
    p.brandCyan = QColor::fromRgba(brandCyanRgb);
    p.brandGradientStart = QColor::fromRgba(brandBlueRgb);
    p.brandGradientEnd = QColor::fromRgba(brandCyanRgb);
    p.call = QColor::fromRgba(callRgb);
    p.secondary = QColor::fromRgba(brandCyanRgb);
    p.onSecondary = QColor::fromRgba(white);
    p.error = QColor::fromRgba(errorRgb);
    p.onError = QColor::fromRgba(white);
    p.onPrimary = QColor::fromRgba(white);
    p.onSnackBar = QColor::fromRgba(white);
    p.fieldIcon = QColor::fromRgba(slate500);
}

ThemePalette makeLight() {
    ThemePalette p;
    setBrandColors(p);
    p.primary = QColor::fromRgba(brandBlueRgb);
    p.surface = QColor::fromRgba(white);
    p.onSurface = QColor::fromRgba(slate800);
    p.primaryContainer = QColor::fromRgba(0xFFE6F0FF);
    p.secondaryContainer = QColor::fromRgba(0xFFE0F7FA);
    p.surfaceContainerHighest = QColor::fromRgba(slate100);
    p.onSurfaceVariant = QColor::fromRgba(slate500);
    p.outline = QColor::fromRgba(0xFFBDBDBD);
    p.outlineVariant = QColor::fromRgba(slate200);
    p.background = QColor::fromRgba(white);
    p.onBackground = QColor::fromRgba(black);
    p.scaffoldBackground = QColor::fromRgba(slate50);
    p.textPrimary = QColor::fromRgba(slate800);
    p.textSecondary = QColor::fromRgba(slate500);
    p.backgroundGradientStart = QColor::fromRgba(slate100);
    p.backgroundGradientEnd = QColor::fromRgba(slate200);
    p.topBar = QColor::fromRgba(white);
    p.onTopBar = QColor::fromRgba(slate800);
    p.topBarIcon = QColor::fromRgba(slate500);
    p.card = QColor::fromRgba(white);
    p.cardBorder = withAlpha(slate200, 0.5);
    p.fieldFill = QColor::fromRgba(slate100);
    p.fieldHint = QColor::fromRgba(slate400);
    p.chip = QColor::fromRgba(slate100);
    p.chipSelected = QColor::fromRgba(0xFFE6F0FF);
    p.snackBar = QColor::fromRgba(0xFF424242);
    p.dialog = QColor::fromRgba(white);
    p.menu = QColor::fromRgba(white);
    p.progressTrack = QColor::fromRgba(0xFFE6F0FF);
    p.divider = QColor::fromRgba(slate200);
    p.glassFill = QColor::fromRgba(0xFFEEF3FB);
    return p;
}

ThemePalette makeDark() {
    ThemePalette p;
    setBrandColors(p);
    // Lighter than brandBlue, which keeps its shared value in this look as well.
    p.primary = QColor::fromRgba(0xFF3D8BFF);
    p.surface = QColor::fromRgba(slate800);
    p.onSurface = QColor::fromRgba(slate50);
    p.primaryContainer = QColor::fromRgba(0xFF0052CC);
    p.secondaryContainer = QColor::fromRgba(0xFF0097A7);
    p.surfaceContainerHighest = QColor::fromRgba(slate700);
    p.onSurfaceVariant = QColor::fromRgba(slate400);
    p.outline = QColor::fromRgba(0xFF757575);
    p.outlineVariant = QColor::fromRgba(slate700);
    p.background = QColor::fromRgba(0xFF121212);
    p.onBackground = QColor::fromRgba(white);
    p.scaffoldBackground = QColor::fromRgba(slate900);
    p.textPrimary = QColor::fromRgba(slate50);
    p.textSecondary = QColor::fromRgba(slate400);
    p.backgroundGradientStart = QColor::fromRgba(slate900);
    p.backgroundGradientEnd = QColor::fromRgba(slate800);
    p.topBar = QColor::fromRgba(slate800);
    p.onTopBar = QColor::fromRgba(slate50);
    p.topBarIcon = QColor::fromRgba(slate400);
    p.card = QColor::fromRgba(slate800);
    p.cardBorder = withAlpha(slate700, 0.5);
    p.fieldFill = QColor::fromRgba(slate700);
    p.fieldHint = QColor::fromRgba(slate500);
    p.chip = QColor::fromRgba(slate700);
    p.chipSelected = QColor::fromRgba(0xFF0052CC);
    p.snackBar = QColor::fromRgba(0xFF616161);
    p.dialog = QColor::fromRgba(slate800);
    p.menu = QColor::fromRgba(slate800);
    p.progressTrack = QColor::fromRgba(0xFF0052CC);
    p.divider = QColor::fromRgba(slate700);
    // Translucent, while the light look's fill is opaque: halfway through a switch the blended
    // alpha is (1 + 0.1) / 2 = 0.55.
    p.glassFill = withAlpha(white, 0.1);
    return p;
}

} // namespace

QColor blendColors(const QColor &from, const QColor &to, qreal t) {
    // Outside the range the nearer end is returned as it is, so a finished blend carries no
    // rounding.
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    // Linear per channel: red going from 255 to 30 is at 198.75 when t is 0.25.
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

ThemePalette ThemePalette::blend(const ThemePalette &from, const ThemePalette &to, qreal t) {
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    ThemePalette result;
    const QMetaObject &meta = staticMetaObject;
    // Walks the Q_PROPERTY entries rather than the fields, so a colour added as a field without a
    // property would be left invalid in the result while a switch runs.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QColor a = property.readOnGadget(&from).value<QColor>();
        const QColor b = property.readOnGadget(&to).value<QColor>();
        property.writeOnGadget(&result, blendColors(a, b, t));
    }
    return result;
}

const ThemePalette &AppTheme::light() {
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held.
    static const ThemePalette palette = makeLight();
    return palette;
}

const ThemePalette &AppTheme::dark() {
    static const ThemePalette palette = makeDark();
    return palette;
}

// Darkness and colours are set directly to the end that matches the look, so no animation runs and
// no signal is sent at construction. The qualified AppTheme::dark() is needed because the
// parameter hides the method's name.
AppTheme::AppTheme(bool dark, QObject *parent)
    : QObject(parent), m_dark(dark), m_darkness(dark ? 1 : 0), m_colors(dark ? AppTheme::dark() : light()) {
    m_switch.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_switch, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyDarkness(value.toReal()); });
}

namespace {
// The engine property that holds the theme provided for its views.
constexpr char providedTheme[] = "corvaneAppTheme";
} // namespace

void AppTheme::provide(QQmlEngine &engine, AppTheme *theme) {
    // Stored as a plain QObject pointer, the type create reads back. A null theme leaves nothing
    // to find, so create then makes its own.
    engine.setProperty(providedTheme, QVariant::fromValue<QObject *>(theme));
    if (theme) {
        // The engine would otherwise take ownership of the object create returns and delete a
        // theme that belongs to the caller.
        QQmlEngine::setObjectOwnership(theme, QQmlEngine::CppOwnership);
        // Clears the entry when the theme dies, so that create does not read a dangling pointer.
        // With the engine as context, the connection ends if the engine goes first.
        connect(theme, &QObject::destroyed, &engine, [&engine] { engine.setProperty(providedTheme, QVariant()); });
    }
}

AppTheme *AppTheme::create(QQmlEngine *engine, QJSEngine *) {
    if (auto *theme = qobject_cast<AppTheme *>(engine->property(providedTheme).value<QObject *>()))
        return theme;
    // Nobody provided one: the engine owns (and deletes) this one.
    return new AppTheme(false);
}

void AppTheme::setCompact(bool compact) {
    if (compact == m_compact)
        return;
    m_compact = compact;
    Q_EMIT compactChanged();
}

void AppTheme::setDark(bool dark) {
    if (dark == m_dark)
        return;
    // Set and announced before the colours move, so during a switch isDark already tells the look
    // being moved to.
    m_dark = dark;
    Q_EMIT darkChanged();

    // Stops a switch still under way; the new one starts from the darkness it had reached.
    m_switch.stop();
    const qreal target = dark ? 1 : 0;
    // A switch back half-way through takes only the time needed to return.
    const int duration = int(m_switchDuration * std::abs(target - m_darkness));
    // Reached with a switch length of 0, or when the remaining distance rounds down to no time at
    // all; the target is then applied at once.
    if (duration <= 0) {
        applyDarkness(target);
        return;
    }
    m_switch.setStartValue(m_darkness);
    m_switch.setEndValue(target);
    m_switch.setDuration(duration);
    m_switch.start();
}

// After construction, the one place that changes m_darkness and m_colors, which keeps the two in
// step.
void AppTheme::applyDarkness(qreal darkness) {
    darkness = std::clamp(darkness, qreal(0), qreal(1));
    // A repeated value costs no blend and no signal, which would re-evaluate every colour binding.
    if (darkness == m_darkness)
        return;
    m_darkness = darkness;
    // Blended from the two fixed palettes, not from the current colours, so errors don't build up
    // over the steps, and 0 and 1 give the exact palettes.
    m_colors = ThemePalette::blend(light(), AppTheme::dark(), darkness);
    Q_EMIT colorsChanged();
}

} // namespace corvane
