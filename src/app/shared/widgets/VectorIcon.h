#pragma once
// The client's icons, drawn as vector paths on a 24 x 24 grid in one colour
// at any size (crisp and antialiased on every scene-graph backend).

#include <QColor>
#include <QPainterPath>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace corvane {

/// One part of an icon: a filled area, a line drawn 2 units wide, or a
/// wider line that erases what was drawn before it (the gap around a slash).
struct IconPart {
    enum class Kind { fill, stroke, cut };
    QPainterPath path;
    Kind kind = Kind::fill;
};

/// Parses path data: M, L, H, V, C, Q, Z (upper case absolute, lower case
/// relative) and "O cx cy r" for a circle. Returns an empty path for text it
/// cannot read.
QPainterPath parseIconPath(const QString &data);

/// The parts of a named icon; empty for an unknown name.
QList<IconPart> iconParts(const QString &name);

/// Paints a named icon into a square image of `side` pixels; transparent
/// where the icon is not. An unknown name gives a blank image.
QImage renderIcon(const QString &name, const QColor &color, int side);

class VectorIcon : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    /// The icon's name ("call", "call_end", "mic", "mic_off", "dialpad", ...).
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit VectorIcon(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

Q_SIGNALS:
    void nameChanged();
    void colorChanged();

private:
    QString m_name;
    QColor m_color = Qt::black;
    bool m_dirty = true;
};

} // namespace corvane
