#pragma once
// Owns the authentication state: restores the stored session when built,
// signs in, updates the signed-in user and signs out (tearing down the
// per-user services and state in a fixed order).

#include "core/platform/Container.h"
#include "core/platform/SignOutSteps.h"
#include "core/platform/StateNotifier.h"
#include "features/auth/data/AuthRepository.h"
#include "features/auth/domain/AuthState.h"

#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

class PreferencesStore;

class AuthController : public StateNotifier<AuthState> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")
    /// "initial", "loading", "authenticated", "requires2fa", "unauthenticated", "error"
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)
    /// A sign-in or sign-out is running: forms are disabled.
    Q_PROPERTY(bool loading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool authenticated READ isAuthenticated NOTIFY stateChanged)
    /// The signed-in user's display name, e-mail and extension ("" when signed out).
    Q_PROPERTY(QString userName READ userName NOTIFY stateChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY stateChanged)
    Q_PROPERTY(QString extensionNumber READ extensionNumber NOTIFY stateChanged)
    Q_PROPERTY(QString tenantName READ tenantName NOTIFY stateChanged)
    /// The error state's text ("" in any other state), for a screen that
    /// opens after the error was announced.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

public:
    AuthController(std::shared_ptr<AuthRepository> repository, Container &container,
                   std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<SignOutSteps> signOutSteps,
                   QObject *parent = nullptr);

    QString status() const { return authStateName(state()); }
    bool isLoading() const { return std::holds_alternative<AuthStateLoading>(state()); }
    bool isAuthenticated() const { return std::holds_alternative<AuthStateAuthenticated>(state()); }
    const User *user() const;
    QString userName() const;
    QString userEmail() const;
    QString extensionNumber() const;
    QString tenantName() const;
    QString errorMessage() const;

    /// Shown on the sign-in screen when the server refuses the session.
    static QString sessionExpiredMessage() { return QStringLiteral("Your session has expired. Please sign in again."); }

    /// Never throws; every failure ends in AuthStateError.
    QCoro::Task<> login(QString email, QString password);
    /// Ends in AuthStateUnauthenticated; a failed server sign-out is rethrown
    /// after that state is set.
    QCoro::Task<> logout();
    void updateUser(const User &user);
    /// The server refused the session for good (a 401 no refresh could fix):
    /// the per-user services stop, the stored session is forgotten and the
    /// sign-in screen says the session expired. Nothing while signed out.
    void sessionRefused();

    Q_INVOKABLE void signIn(const QString &email, const QString &password);
    /// The sign-in form's submit: validates both fields as typed and, when both
    /// are valid, signs in with the e-mail trimmed. Returns the field errors
    /// ("email", "password"; empty texts when valid).
    Q_INVOKABLE QVariantMap submitSignIn(const QString &email, const QString &password);
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void clearError();

    /// "Corvane v1.0.0 - Linux (host)", or "Corvane - Unknown Device".
    static QString deviceName(const QString &version, const QString &osName, const QString &computerName);
    static QString currentDeviceName();

Q_SIGNALS:
    /// Emitted each time the state becomes an error (also for a repeated text).
    void errorOccurred(const QString &message);

private:
    QCoro::Task<> restoreSession();
    /// Stops the per-user services, forgets the stored session (signing out
    /// on the server first when `tellServer`, its failure kept in
    /// `serverFailure`) and discards the user's data.
    QCoro::Task<> endSession(bool tellServer, std::exception_ptr *serverFailure = nullptr);
    void publish(AuthState next);

    std::shared_ptr<AuthRepository> m_repository;
    Container &m_container;
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<SignOutSteps> m_signOutSteps;
};

} // namespace corvane
