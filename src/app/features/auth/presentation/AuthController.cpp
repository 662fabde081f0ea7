/*
 * Drives the authentication state: it restores a stored session at start, signs in and out, and
 * reacts when the server refuses the session. Each operation awaits the repository, settles on one
 * AuthState and hands it to publish, which sets the state and raises the error signal. The
 * controller can be destroyed during a wait, so the coroutines hold a QPointer to it and check
 * that before they use members again. Sign-out and refusal share endSession, which leaves the
 * state at loading; its callers publish the final one.
 */
#include "features/auth/presentation/AuthController.h"

#include "core/error/ErrorHandler.h"
#include "core/storage/Preferences.h"
#include "core/utils/Logging.h"
#include "core/utils/Validators.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

namespace corvane {

// With the controller as the timer's context, the restore is cancelled if the controller is
// destroyed before the event loop gets to it.
AuthController::AuthController(std::shared_ptr<AuthRepository> repository, Container &container,
                               std::shared_ptr<PreferencesStore> preferences, std::shared_ptr<SignOutSteps> signOutSteps,
                               QObject *parent)
    : StateNotifier(AuthStateInitial{}, parent), m_repository(std::move(repository)), m_container(container),
      m_preferences(std::move(preferences)), m_signOutSteps(std::move(signOutSteps)) {
    // The restore starts once the controller is in place; nobody waits for it.
    QTimer::singleShot(0, this, [this] { restoreSession(); });
}

void AuthController::publish(AuthState next) {
    // The flag and the text are taken before setState, because next is moved from there. The
    // signal follows the state change, so a slot can already read the new state.
    const bool isError = std::holds_alternative<AuthStateError>(next);
    const QString message = isError ? std::get<AuthStateError>(next).message : QString();
    setState(std::move(next));
    // The sign-in screen shows each failure once, even when the text repeats.
    if (isError)
        Q_EMIT errorOccurred(message);
}

// The pointer leads into the current state and is valid only until the next publish, so do not
// keep it across a co_await.
const User *AuthController::user() const {
    const auto *authenticated = std::get_if<AuthStateAuthenticated>(&state());
    return authenticated ? &authenticated->user : nullptr;
}

QString AuthController::userName() const { return user() ? user()->name() : QString(); }
QString AuthController::userEmail() const { return user() ? user()->email : QString(); }
QString AuthController::extensionNumber() const {
    return user() && user()->extension ? user()->extension->extensionNumber.value_or(QString()) : QString();
}
QString AuthController::errorMessage() const {
    const auto *error = std::get_if<AuthStateError>(&state());
    return error ? error->message : QString();
}
QString AuthController::tenantName() const {
    return user() && user()->tenant ? user()->tenant->name : QString();
}

QCoro::Task<> AuthController::restoreSession() {
    QPointer<AuthController> self(this);
    // Stays empty when something throws, and the restore then ends as unauthenticated and not as
    // an error.
    std::optional<AuthState> result;
    try {
        const auto user = co_await m_repository->validateToken();
        if (!self)
            co_return;
        if (!user) {
            result = AuthStateUnauthenticated{};
        } else {
            const auto token = co_await m_repository->getStoredToken();
            if (!self)
                co_return;
            result = AuthStateAuthenticated{*user, token.value_or(QString())};
        }
    } catch (const std::exception &e) {
        qCWarning(lcAuth) << "Session restore failed:" << e.what();
    }
    if (!self)
        co_return;
    publish(result.value_or(AuthStateUnauthenticated{}));
}

QCoro::Task<> AuthController::login(QString email, QString password) {
    QPointer<AuthController> self(this);
    publish(AuthStateLoading{});
    // This text remains when the answer is neither a two-factor request nor a token together with
    // a user.
    AuthState next = AuthStateError{QStringLiteral("Login failed")};
    try {
        const LoginResponse response = co_await m_repository->login(currentDeviceName(), email, password);
        if (!self)
            co_return;
        // Tested before the token, so a two-factor request wins when an answer carries both. The
        // exception for a missing user id is caught further down, and its text becomes the
        // published error.
        if (response.requires2fa) {
            if (!response.userId)
                throw std::runtime_error("Two-factor authentication requested without a user id");
            next = AuthStateRequires2fa{*response.userId, email};
        } else if (response.isSuccess() && response.user) {
            // toUser() is empty only without a user, which the condition has just ruled out.
            next = AuthStateAuthenticated{*response.toUser(), *response.token};
        }
    } catch (const NetworkException &e) {
        next = AuthStateError{e.message()};
    } catch (const AppException &e) {
        next = AuthStateError{e.toString()};
    } catch (const std::exception &e) {
        next = AuthStateError{QString::fromUtf8(e.what())};
    }
    if (!self)
        co_return;
    publish(std::move(next));
}

// The signed-out state is published before the rethrow, so that failure cannot leave the
// controller at loading. What arrives in serverFailure is a failure to clear the store, since the
// repository only logs a failed server call.
QCoro::Task<> AuthController::logout() {
    QPointer<AuthController> self(this);
    std::exception_ptr serverFailure;
    co_await endSession(true, &serverFailure);
    if (!self)
        co_return;
    publish(AuthStateUnauthenticated{});
    if (serverFailure)
        std::rethrow_exception(serverFailure);
}

void AuthController::sessionRefused() {
    // Several requests may be refused in a row. The first refusal moves the state to loading at
    // once, because the task runs up to its first wait immediately, and later ones return here.
    if (!isAuthenticated())
        return;
    qCWarning(lcAuth) << "The server refused the session; signing out";
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine
    // frame, while captures would vanish with the temporary lambda at the end of this statement.
    [](QPointer<AuthController> self) -> QCoro::Task<> {
        co_await self->endSession(false);
        if (self)
            self->publish(AuthStateError{sessionExpiredMessage()});
    }(this);
}

// Runs the sign-out steps first, while the token is still stored, then ends the stored session,
// and finally drops the per-user entries and the last called number.
QCoro::Task<> AuthController::endSession(bool tellServer, std::exception_ptr *serverFailure) {
    QPointer<AuthController> self(this);
    publish(AuthStateLoading{});

    // The services' own steps (the real-time channel, telephony, push), each
    // logged and passed over when it fails.
    const std::vector<SignOutSteps::Step> steps = m_signOutSteps->ordered();
    // The list is a local of this frame, so the step references stay valid over the waits even if
    // the controller goes.
    for (const SignOutSteps::Step &step : steps) {
        QString failure;
        try {
            co_await step.run();
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        // isNull() and not isEmpty(): an exception with an empty text gives an empty but non-null
        // string and is still logged.
        if (!failure.isNull())
            qCWarning(lcAuth).noquote() << step.failureText + failure;
    }
    if (!self)
        co_return;

    // The repository is kept by this frame: the window may close (and the
    // controller go) while the server's answer is awaited.
    const std::shared_ptr<AuthRepository> repository = m_repository;
    try {
        if (tellServer)
            co_await repository->logout();
        else
            co_await repository->forgetSession();
    } catch (...) {
        // sessionRefused passes no pointer, so the failure is dropped there and the expiry message
        // still follows.
        if (serverFailure)
            *serverFailure = std::current_exception();
    }
    if (!self)
        co_return;

    // Conversations, recent calls, voicemails, timelines, contact lists,
    // quick-access contacts, the contact form, settings, do-not-disturb and
    // the telephony controller, in that order (each marked PerUser where it
    // is declared).
    m_container.discardPerUserEntries();

    // This value lives in the preferences, not in a container entry, so the discard above does not
    // reach it.
    m_preferences->remove(PreferencesStore::lastCalledNumberKey);
    if (!m_preferences->sync())
        qCWarning(lcAuth).noquote() << QStringLiteral("SharedPreferences clear on logout failed: ") + QStringLiteral("the preferences store could not be written");
}

void AuthController::updateUser(const User &user) {
    // Ignored in any other state, so a late profile update cannot bring back a session that has
    // ended. The token is carried over unchanged.
    if (const auto *authenticated = std::get_if<AuthStateAuthenticated>(&state()))
        publish(AuthStateAuthenticated{user, authenticated->token});
}

// Starts the coroutine and returns without waiting; the outcome shows only in the published state.
void AuthController::signIn(const QString &email, const QString &password) { login(email, password); }

// Both fields are checked on each call so the form can mark both at once, and two empty strings
// mean that the sign-in was started. Only the e-mail is trimmed; blanks in a password are sent as
// typed.
QVariantMap AuthController::submitSignIn(const QString &email, const QString &password) {
    const QString emailError = Validators::email(email);
    const QString passwordError = Validators::password(password);
    if (emailError.isEmpty() && passwordError.isEmpty())
        signIn(email.trimmed(), password);
    return {{QStringLiteral("email"), emailError}, {QStringLiteral("password"), passwordError}};
}

// For callers that cannot await: an error rethrown by logout() ends here in the log.
void AuthController::signOut() {
    [](QPointer<AuthController> self) -> QCoro::Task<> {
        try {
            co_await self->logout();
        } catch (const std::exception &e) {
            qCWarning(lcAuth) << "Sign-out finished with an error:" << e.what();
        }
    }(this);
}

void AuthController::clearError() {
    // Limited to the error state, so a late call cannot disturb a running sign-in or an open
    // session.
    if (std::holds_alternative<AuthStateError>(state()))
        publish(AuthStateUnauthenticated{});
}

// Version "1.4.0", "Linux" and host "desk1" give "Corvane v1.4.0 - Linux (desk1)". If either the
// version or the host is empty, the fixed text replaces the whole name. The three-argument arg()
// fills the markers in one pass, so a "%1" inside a host name is left alone.
QString AuthController::deviceName(const QString &version, const QString &osName, const QString &computerName) {
    if (version.isEmpty() || computerName.isEmpty())
        return QStringLiteral("Corvane - Unknown Device");
    return QStringLiteral("Corvane v%1 - %2 (%3)").arg(version, osName, computerName);
}

QString AuthController::currentDeviceName() {
#if defined(Q_OS_WIN)
    const QString os = QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    const QString os = QStringLiteral("macOS");
#else
    // Any platform other than Windows and macOS is reported under this name.
    const QString os = QStringLiteral("Linux");
#endif
    return deviceName(QCoreApplication::applicationVersion(), os, QSysInfo::machineHostName());
}

} // namespace corvane
