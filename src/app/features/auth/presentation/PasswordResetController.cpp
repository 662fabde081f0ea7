/*
 * Runs the forgotten-password flow, from asking for the e-mail through checking the link's token
 * to setting the new password, as moves between the alternatives of one state variant. Each
 * request publishes a busy state, awaits the repository and then publishes one outcome, unless the
 * controller was destroyed meanwhile. Failures become states instead of leaving the coroutine, so
 * the submit methods can drop the returned task and report just their field errors. The remaining
 * methods derive from the current state what a screen shows.
 */
#include "features/auth/presentation/PasswordResetController.h"

#include "core/error/AppException.h"
#include "core/utils/Validators.h"

#include <QPointer>

namespace corvane {

PasswordResetController::PasswordResetController(std::shared_ptr<AuthRepository> repository, QObject *parent)
    : StateNotifier(PasswordResetStateInitial{}, parent), m_repository(std::move(repository)) {}

QString PasswordResetController::status() const {
    // The variant's index picks the name, so this order must match the alternatives of
    // PasswordResetState: TokenValid is alternative 4 and names[4] is "tokenValid". An alternative
    // added to one list needs its name at the same position here.
    static const char *names[] = {"initial", "loading", "emailSent", "tokenValidating",
                                  "tokenValid", "tokenInvalid", "success", "error"};
    return QString::fromLatin1(names[state().index()]);
}

bool PasswordResetController::isBusy() const {
    return std::holds_alternative<PasswordResetStateLoading>(state())
        || std::holds_alternative<PasswordResetStateTokenValidating>(state());
}

QString PasswordResetController::email() const {
    if (const auto *sent = std::get_if<PasswordResetStateEmailSent>(&state()))
        return sent->email;
    if (const auto *valid = std::get_if<PasswordResetStateTokenValid>(&state()))
        return valid->email;
    return {};
}

void PasswordResetController::publish(PasswordResetState next) {
    const auto *error = std::get_if<PasswordResetStateError>(&next);
    // The text is copied out first because `next` is moved from below, which leaves `error`
    // pointing into a moved-from value.
    const QString message = error ? error->message : QString();
    const bool isError = error != nullptr;
    setState(std::move(next));
    // Emitted after the state is set, so a handler that reads `status` already finds "error".
    if (isError)
        Q_EMIT errorOccurred(message);
}

QCoro::Task<> PasswordResetController::sendResetEmail(QString email) {
    // The controller can be destroyed while the request is awaited. The QPointer then turns null,
    // and the check before the final publish keeps the resumed coroutine from touching a dead
    // object. The parameters are taken by value for a similar reason: the caller's strings may be
    // gone by then.
    QPointer<PasswordResetController> self(this);
    publish(PasswordResetStateLoading{});
    // Success is assumed up front and replaced by a handler on failure, which leaves one publish,
    // behind one liveness check, for every outcome.
    PasswordResetState next = PasswordResetStateEmailSent{email};
    try {
        co_await m_repository->forgotPassword(email);
    } catch (const NetworkException &e) {
        next = PasswordResetStateError{e.message()};
    } catch (...) {
        next = PasswordResetStateError{QStringLiteral("Failed to send reset email. Please try again.")};
    }
    if (self)
        publish(std::move(next));
}

QCoro::Task<> PasswordResetController::validateToken(QString token, QString email) {
    QPointer<PasswordResetController> self(this);
    publish(PasswordResetStateTokenValidating{});
    bool valid = false;
    try {
        valid = co_await m_repository->validateResetToken(token, email);
    } catch (...) {
        // An exception counts as a refused token, so a network failure also ends in TokenInvalid
        // and errorOccurred is not emitted.
        valid = false;
    }
    if (!self)
        co_return;
    if (valid)
        publish(PasswordResetStateTokenValid{email});
    else
        publish(PasswordResetStateTokenInvalid{});
}

QCoro::Task<> PasswordResetController::resetPassword(QString email, QString password, QString passwordConfirmation,
                                                     QString token) {
    QPointer<PasswordResetController> self(this);
    publish(PasswordResetStateLoading{});
    PasswordResetState next = PasswordResetStateSuccess{};
    try {
        co_await m_repository->resetPassword(email, password, passwordConfirmation, token);
    } catch (const NetworkException &e) {
        next = PasswordResetStateError{e.message()};
    } catch (...) {
        // A NetworkException shows its own message; anything else gets this fixed text.
        next = PasswordResetStateError{QStringLiteral("Failed to reset password. Please try again.")};
    }
    if (self)
        publish(std::move(next));
}

QString PasswordResetController::submitForgotPassword(const QString &email) {
    const QString error = Validators::email(email);
    // The task starts running at once, so Loading is published before this method returns. The
    // returned text covers validation alone; the request's outcome arrives through the state.
    if (error.isEmpty())
        sendResetEmail(email.trimmed());
    return error;
}

QVariantMap PasswordResetController::submitNewPassword(const QString &email, const QString &token,
                                                       const QString &password, const QString &confirmation) {
    // Both checks run before either result is looked at, so both fields can show an error
    // together: "abc" with an empty confirmation gives the length text and "Please confirm your
    // password".
    const QString passwordError = validateNewPassword(password);
    const QString confirmationError = validateConfirmation(confirmation, password);
    if (passwordError.isEmpty() && confirmationError.isEmpty())
        resetPassword(email, password, confirmation, token);
    return {{QStringLiteral("password"), passwordError}, {QStringLiteral("confirmation"), confirmationError}};
}

void PasswordResetController::reset() { publish(PasswordResetStateInitial{}); }

void PasswordResetController::clearError() {
    if (std::holds_alternative<PasswordResetStateError>(state()))
        publish(PasswordResetStateInitial{});
}

// The link's own parts are tested before the state, so an incomplete link is "invalid" whatever
// the controller is doing. Initial counts as "validating", which covers the time before the token
// check starts. Every state not named here, including Loading and Error, gives "form", so the
// fields stay up while a new password is being sent or after it failed.
QString PasswordResetController::resetScreenContent(const QString &token, const QString &email) const {
    if (token.isEmpty() || email.isEmpty())
        return QStringLiteral("invalid");
    if (std::holds_alternative<PasswordResetStateTokenInvalid>(state()))
        return QStringLiteral("invalid");
    if (std::holds_alternative<PasswordResetStateTokenValidating>(state())
        || std::holds_alternative<PasswordResetStateInitial>(state()))
        return QStringLiteral("validating");
    if (std::holds_alternative<PasswordResetStateSuccess>(state()))
        return QStringLiteral("success");
    return QStringLiteral("form");
}

QString PasswordResetController::validateNewPassword(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("Password is required");
    // Counts UTF-16 code units and trims nothing: 7 are refused, 8 pass, and spaces count.
    if (value.size() < 8)
        return QStringLiteral("Password must be at least 8 characters");
    return {};
}

QString PasswordResetController::validateConfirmation(const QString &value, const QString &password) {
    if (value.isEmpty())
        return QStringLiteral("Please confirm your password");
    if (value != password)
        return QStringLiteral("Passwords do not match");
    return {};
}

} // namespace corvane
