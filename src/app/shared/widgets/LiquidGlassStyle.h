#pragma once
// What a frosted panel draws, worked out from its inputs and the theme: the
// fill colour, the blur radius, and the part of the backdrop that lies behind
// the panel (followed as the panel or any of its ancestors moves).

#include "shared/theme/AppTheme.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class LiquidGlassStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// The theme whose look decides the fill.
    Q_PROPERTY(corvane::AppTheme *theme READ theme WRITE setTheme NOTIFY themeChanged)
    /// The panel's `opacity` input (0 to 1): how opaque the light fill is.
    Q_PROPERTY(qreal fillOpacity READ fillOpacity WRITE setFillOpacity NOTIFY fillChanged)
    /// The panel's `blur` input: the Gaussian deviation of the backdrop blur.
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY blurChanged)
    /// The panel item.
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    /// The item whose picture lies behind the panel (not an ancestor of it).
    Q_PROPERTY(QQuickItem *backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)

    /// The fill: the light tint at `fillOpacity`, or the dark tint as it stands.
    Q_PROPERTY(QColor fill READ fill NOTIFY fillChanged)
    /// The blur radius, in pixels, for the blur effect that draws the backdrop.
    Q_PROPERTY(qreal blurRadius READ blurRadius NOTIFY blurChanged)
    /// The panel's rectangle in the backdrop's coordinates.
    Q_PROPERTY(QRectF backdropRect READ backdropRect NOTIFY backdropRectChanged)

public:
    /// The largest radius the blur effect handles well.
    static constexpr qreal maximumBlurRadius = 64;

    explicit LiquidGlassStyle(QObject *parent = nullptr);

    AppTheme *theme() const { return m_theme; }
    void setTheme(AppTheme *theme);
    qreal fillOpacity() const { return m_fillOpacity; }
    void setFillOpacity(qreal opacity);
    qreal blur() const { return m_blur; }
    void setBlur(qreal blur);
    QQuickItem *item() const { return m_item; }
    void setItem(QQuickItem *item);
    QQuickItem *backdrop() const { return m_backdrop; }
    void setBackdrop(QQuickItem *backdrop);

    QColor fill() const;
    qreal blurRadius() const;
    QRectF backdropRect() const { return m_backdropRect; }

    /// The fill for a given `opacity` input at a given darkness (0 light, 1 dark).
    static QColor fillFor(qreal opacity, qreal darkness);
    /// The blur radius that matches a Gaussian deviation.
    static qreal blurRadiusFor(qreal deviation);

Q_SIGNALS:
    void themeChanged();
    void fillChanged();
    void blurChanged();
    void itemChanged();
    void backdropChanged();
    void backdropRectChanged();

private:
    void watchGeometry();
    void updateBackdropRect();

    QPointer<AppTheme> m_theme;
    QMetaObject::Connection m_themeConnection;
    qreal m_fillOpacity = 1;
    qreal m_blur = 0;
    QPointer<QQuickItem> m_item;
    QPointer<QQuickItem> m_backdrop;
    QList<QMetaObject::Connection> m_geometryConnections;
    QRectF m_backdropRect;
};

} // namespace corvane
