/*
 * Turns a panel's theme, opacity, blur and two items into a fill, a blur radius and a backdrop
 * rectangle. Fill and radius are computed on each read, so the setters only announce changes. The
 * rectangle is cached, and watchGeometry() wires up the item signals that refresh it.
 */
#include "LiquidGlassStyle.h"

#include <algorithm>

namespace corvane {

LiquidGlassStyle::LiquidGlassStyle(QObject *parent) : QObject(parent) {}

void LiquidGlassStyle::setTheme(AppTheme *theme) {
    if (theme == m_theme)
        return;
    // Without this the previous theme would go on triggering fillChanged().
    disconnect(m_themeConnection);
    m_theme = theme;
    if (theme)
        m_themeConnection = connect(theme, &AppTheme::colorsChanged, this, &LiquidGlassStyle::fillChanged);
    Q_EMIT themeChanged();
    Q_EMIT fillChanged();
}

void LiquidGlassStyle::setFillOpacity(qreal opacity) {
    // Clamped before the comparison: 1.5 becomes 1 and, if the opacity is already 1, nothing is
    // emitted.
    opacity = std::clamp(opacity, qreal(0), qreal(1));
    if (qFuzzyCompare(opacity, m_fillOpacity))
        return;
    m_fillOpacity = opacity;
    Q_EMIT fillChanged();
}

void LiquidGlassStyle::setBlur(qreal blur) {
    blur = std::max(blur, qreal(0));
    if (qFuzzyCompare(blur, m_blur))
        return;
    m_blur = blur;
    Q_EMIT blurChanged();
}

void LiquidGlassStyle::setItem(QQuickItem *item) {
    if (item == m_item)
        return;
    m_item = item;
    watchGeometry();
    Q_EMIT itemChanged();
}

void LiquidGlassStyle::setBackdrop(QQuickItem *backdrop) {
    if (backdrop == m_backdrop)
        return;
    m_backdrop = backdrop;
    watchGeometry();
    Q_EMIT backdropChanged();
}

QColor LiquidGlassStyle::fill() const {
    // With no theme set, or once it has been destroyed, darkness 0 gives the light fill.
    return fillFor(m_fillOpacity, m_theme ? m_theme->darkness() : 0);
}

QColor LiquidGlassStyle::fillFor(qreal opacity, qreal darkness) {
    // The light tint takes the panel's opacity; the dark tint has its own.
    QColor light = AppTheme::light().glassFill;
    // Scales the tint's own alpha: 0.5 at opacity 0.4 becomes 0.2.
    light.setAlphaF(float(light.alphaF() * std::clamp(opacity, qreal(0), qreal(1))));
    return blendColors(light, AppTheme::dark().glassFill, darkness);
}

qreal LiquidGlassStyle::blurRadius() const {
    return blurRadiusFor(m_blur);
}

qreal LiquidGlassStyle::blurRadiusFor(qreal deviation) {
    // A Gaussian's visible reach is about three deviations.
    if (deviation <= 0)
        return 0;
    // A deviation of 10 gives 30; 22 would give 66 and is capped at 64.
    return std::min(maximumBlurRadius, deviation * 3);
}

void LiquidGlassStyle::watchGeometry() {
    // Runs again on each reparenting, so the old chain is dropped first; otherwise connections
    // would pile up and former ancestors would still be followed.
    for (const auto &connection : std::as_const(m_geometryConnections))
        disconnect(connection);
    m_geometryConnections.clear();

    // Any move of the panel, of the backdrop or of one of their ancestors
    // moves the panel over its backdrop; a new parent changes the chain.
    const auto watch = [this](QQuickItem *start) {
        // An ancestor shared by both items is connected twice; the second update finds an equal
        // rectangle and stops.
        for (QQuickItem *item = start; item; item = item->parentItem()) {
            m_geometryConnections << connect(item, &QQuickItem::xChanged, this, &LiquidGlassStyle::updateBackdropRect)
                                  << connect(item, &QQuickItem::yChanged, this, &LiquidGlassStyle::updateBackdropRect)
                                  << connect(item, &QQuickItem::parentChanged, this, &LiquidGlassStyle::watchGeometry);
        }
    };
    if (m_item) {
        m_geometryConnections << connect(m_item, &QQuickItem::widthChanged, this, &LiquidGlassStyle::updateBackdropRect)
                              << connect(m_item, &QQuickItem::heightChanged, this,
                                         &LiquidGlassStyle::updateBackdropRect);
        watch(m_item);
    }
    watch(m_backdrop);
    // The new chain may already place the panel elsewhere, with no further signal to report it.
    updateBackdropRect();
}

void LiquidGlassStyle::updateBackdropRect() {
    // Stays empty while either item is missing.
    QRectF rect;
    if (m_item && m_backdrop)
        rect = m_item->mapRectToItem(m_backdrop, QRectF(0, 0, m_item->width(), m_item->height()));
    if (rect == m_backdropRect)
        return;
    m_backdropRect = rect;
    Q_EMIT backdropRectChanged();
}

} // namespace corvane
