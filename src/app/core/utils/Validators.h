#pragma once
// Input checks shared by the sign-in and forgot-password forms. Each returns
// the error text, or an empty string when the value is valid.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class Validators : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    /// "Email is required" / "Please enter a valid email" (the value as typed, not trimmed).
    Q_INVOKABLE static QString email(const QString &value);
    /// "Password is required" / "Password must be at least 6 characters".
    Q_INVOKABLE static QString password(const QString &value);
};

} // namespace corvane
