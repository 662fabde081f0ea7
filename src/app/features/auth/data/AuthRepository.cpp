/*
 * Runs the authentication calls and keeps the secure store in step with their outcome. A
 * successful sign-in writes the token and then the user record, a session check refreshes that
 * record or clears the store on a 401, and sign-out clears it. login and the two password calls
 * convert a failure with ErrorHandler::handle and throw it on, while the checks log it and answer
 * none or false.
 */
#include "features/auth/data/AuthRepository.h"

#include "core/error/ErrorHandler.h"
#include "core/storage/SecureStorageService.h"
#include "core/utils/Logging.h"

#include <QJsonDocument>

namespace corvane {

AuthRepository::AuthRepository(std::shared_ptr<AuthApi> api, std::shared_ptr<SecureStorageService> storage)
    : m_api(std::move(api)), m_storage(std::move(storage)) {}

QCoro::Task<LoginResponse> AuthRepository::login(QString deviceName, QString email, QString password) {
    // A failed write to the store takes the same path as a failed request, so callers have one
    // exception type to handle.
    std::exception_ptr failure;
    try {
        // Named, not a temporary in the co_await statement: g++ 12 destroys
        // such an aggregate twice, and the password's text with it.
        LoginRequest request{email, password, deviceName};
        const LoginResponse response = co_await m_api->login(std::move(request));
        // An answer without a token, such as a request for a second factor, is returned as it is
        // and nothing is stored.
        if (response.isSuccess()) {
            co_await m_storage->saveToken(*response.token);
            if (response.user)
                co_await m_storage->saveUserJson(response.storedUserRecord().toVariantMap());
        }
        co_return response;
    } catch (...) {
        failure = std::current_exception();
    }
    throw ErrorHandler::handle(failure);
}

QCoro::Task<std::optional<User>> AuthRepository::validateToken() {
    bool unauthorized = false;
    try {
        // (the result goes into a variable: g++ 12 mis-compiles co_await
        // inside a negated condition)
        const bool stored = co_await hasStoredToken();
        if (!stored)
            co_return std::nullopt;
        const User user = co_await m_api->getCurrentUser();
        // A failed write lands in the same handler as a failed request and so also answers none.
        co_await m_storage->saveUserJson(user.toJson().toVariantMap());
        co_return user;
    } catch (...) {
        const NetworkException error = ErrorHandler::handle(std::current_exception());
        // C++ does not allow co_await inside a handler, so the 401 is only noted here and the
        // store is cleared afterwards. With a 500 the flag stays false and the token is kept for a
        // later try.
        unauthorized = error.statusCode() == 401;
        qCInfo(lcAuth) << "Session check failed:" << error.message();
    }
    if (unauthorized) {
        try {
            co_await m_storage->clearAll();
        } catch (const std::exception &e) {
            qCWarning(lcAuth) << "Clearing the rejected session failed:" << e.what();
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthRepository::getStoredToken() { co_return co_await m_storage->getToken(); }

QCoro::Task<bool> AuthRepository::hasStoredToken() { co_return co_await m_storage->hasToken(); }

QCoro::Task<> AuthRepository::logout() {
    try {
        co_await m_api->logout();
    } catch (...) {
        qCWarning(lcAuth).noquote() << QStringLiteral("Logout API failed: ")
                                           + ErrorHandler::handle(std::current_exception()).message();
    }
    // Outside the try block on purpose: a failure to clear the store reaches the caller, a failed
    // server call does not.
    co_await m_storage->clearAll();
}

QCoro::Task<> AuthRepository::forgetSession() { co_await m_storage->clearAll(); }

QCoro::Task<> AuthRepository::forgotPassword(QString email) {
    std::exception_ptr failure;
    try {
        co_await m_api->forgotPassword(email);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    throw ErrorHandler::handle(failure);
}

// A rejected token and a failed request give the same false; only the log tells them apart.
QCoro::Task<bool> AuthRepository::validateResetToken(QString token, QString email) {
    try {
        co_return co_await m_api->validateResetToken(token, email);
    } catch (...) {
        qCInfo(lcAuth) << "Reset link check failed:" << ErrorHandler::handle(std::current_exception()).message();
    }
    co_return false;
}

QCoro::Task<> AuthRepository::resetPassword(QString email, QString password, QString passwordConfirmation, QString token) {
    std::exception_ptr failure;
    try {
        co_await m_api->resetPassword(email, password, passwordConfirmation, token);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    throw ErrorHandler::handle(failure);
}

} // namespace corvane
