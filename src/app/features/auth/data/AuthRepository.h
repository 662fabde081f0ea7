#pragma once
// Sign-in, the stored session and sign-out over AuthApi and the secure store.
// Failures reach callers as NetworkException (from ErrorHandler), except where
// an operation answers none/false instead.

#include "features/auth/data/AuthApi.h"

#include <optional>

namespace corvane {

class SecureStorageService;

class AuthRepository {
public:
    AuthRepository(std::shared_ptr<AuthApi> api, std::shared_ptr<SecureStorageService> storage);

    QCoro::Task<LoginResponse> login(QString deviceName, QString email, QString password);
    /// The current user when a stored session is still valid; none otherwise.
    /// A 401 clears the store; other failures keep it. Never throws.
    QCoro::Task<std::optional<User>> validateToken();
    QCoro::Task<std::optional<QString>> getStoredToken();
    QCoro::Task<bool> hasStoredToken();
    /// Server sign-out (failure only logged), then the store is always cleared.
    QCoro::Task<> logout();
    /// Forgets the stored session without telling the server (it has
    /// already refused it).
    QCoro::Task<> forgetSession();
    QCoro::Task<> forgotPassword(QString email);
    /// Any failure answers false.
    QCoro::Task<bool> validateResetToken(QString token, QString email);
    QCoro::Task<> resetPassword(QString email, QString password, QString passwordConfirmation, QString token);

private:
    std::shared_ptr<AuthApi> m_api;
    std::shared_ptr<SecureStorageService> m_storage;
};

} // namespace corvane
