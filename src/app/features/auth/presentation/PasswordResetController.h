#pragma once
// The forgot-password and reset-password screens' shared state.

#include "core/platform/StateNotifier.h"
#include "features/auth/data/AuthRepository.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <variant>

namespace corvane {

struct PasswordResetStateInitial { bool operator==(const PasswordResetStateInitial &) const = default; };
struct PasswordResetStateLoading { bool operator==(const PasswordResetStateLoading &) const = default; };
struct PasswordResetStateEmailSent {
    QString email;
    bool operator==(const PasswordResetStateEmailSent &) const = default;
};
struct PasswordResetStateTokenValidating { bool operator==(const PasswordResetStateTokenValidating &) const = default; };
struct PasswordResetStateTokenValid {
    QString email;
    bool operator==(const PasswordResetStateTokenValid &) const = default;
};
struct PasswordResetStateTokenInvalid { bool operator==(const PasswordResetStateTokenInvalid &) const = default; };
struct PasswordResetStateSuccess { bool operator==(const PasswordResetStateSuccess &) const = default; };
struct PasswordResetStateError {
    QString message;
    bool operator==(const PasswordResetStateError &) const = default;
};

using PasswordResetState =
    std::variant<PasswordResetStateInitial, PasswordResetStateLoading, PasswordResetStateEmailSent,
                 PasswordResetStateTokenValidating, PasswordResetStateTokenValid, PasswordResetStateTokenInvalid,
                 PasswordResetStateSuccess, PasswordResetStateError>;

class PasswordResetController : public StateNotifier<PasswordResetState> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")
    /// "initial", "loading", "emailSent", "tokenValidating", "tokenValid", "tokenInvalid", "success", "error"
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    /// A request is running (Loading or TokenValidating).
    Q_PROPERTY(bool busy READ isBusy NOTIFY stateChanged)
    /// The address of EmailSent or TokenValid ("" otherwise).
    Q_PROPERTY(QString email READ email NOTIFY stateChanged)

public:
    explicit PasswordResetController(std::shared_ptr<AuthRepository> repository, QObject *parent = nullptr);

    QString status() const;
    bool isBusy() const;
    QString email() const;

    QCoro::Task<> sendResetEmail(QString email);
    QCoro::Task<> validateToken(QString token, QString email);
    QCoro::Task<> resetPassword(QString email, QString password, QString passwordConfirmation, QString token);

    Q_INVOKABLE void requestResetEmail(const QString &email) { sendResetEmail(email); }
    Q_INVOKABLE void checkToken(const QString &token, const QString &email) { validateToken(token, email); }
    Q_INVOKABLE void setNewPassword(const QString &email, const QString &password, const QString &confirmation,
                                    const QString &token) {
        resetPassword(email, password, confirmation, token);
    }
    /// The forgot-password form's submit: validates the e-mail as typed and,
    /// when valid, asks for the link with it trimmed. Returns the error text.
    Q_INVOKABLE QString submitForgotPassword(const QString &email);
    /// The reset form's submit: validates both fields and, when valid, sets the
    /// password. Returns the field errors ("password", "confirmation").
    Q_INVOKABLE QVariantMap submitNewPassword(const QString &email, const QString &token, const QString &password,
                                              const QString &confirmation);
    Q_INVOKABLE void reset();
    Q_INVOKABLE void clearError();

    /// What the reset-password screen shows for a link: "invalid", "validating",
    /// "success" or "form".
    Q_INVOKABLE QString resetScreenContent(const QString &token, const QString &email) const;
    /// New-password checks of the reset screen; "" when valid.
    Q_INVOKABLE static QString validateNewPassword(const QString &value);
    Q_INVOKABLE static QString validateConfirmation(const QString &value, const QString &password);

Q_SIGNALS:
    /// Emitted each time the state becomes an error.
    void errorOccurred(const QString &message);

private:
    void publish(PasswordResetState next);
    std::shared_ptr<AuthRepository> m_repository;
};

} // namespace corvane
