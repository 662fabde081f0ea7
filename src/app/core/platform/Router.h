#pragma once
// What a screen's controller may do with the application's router: read the
// location on top and move to another one. The router itself belongs to the
// signed-in frame above the features.

#include <QObject>
#include <QString>
#include <QVariant>

namespace corvane {

class Router : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// The location on top of the stack.
    virtual QString location() const = 0;
    /// Replaces the stack with the location's own stack.
    virtual void go(const QString &location, const QVariant &extra = {}) = 0;
    /// Adds the location on top.
    virtual void push(const QString &location, const QVariant &extra = {}) = 0;
};

} // namespace corvane
