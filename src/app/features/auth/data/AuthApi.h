#pragma once
// The authentication calls of the REST API. Transport errors propagate
// unchanged; unreadable bodies raise JsonReadError.

#include "features/auth/data/AuthModels.h"

#include <QCoroTask>

#include <memory>

namespace corvane {

class DioClient;

class AuthApi {
public:
    explicit AuthApi(std::shared_ptr<DioClient> client);
    virtual ~AuthApi() = default;

    virtual QCoro::Task<LoginResponse> login(LoginRequest request);
    virtual QCoro::Task<User> getCurrentUser();
    virtual QCoro::Task<> logout();
    virtual QCoro::Task<> forgotPassword(QString email);
    virtual QCoro::Task<bool> validateResetToken(QString token, QString email);
    virtual QCoro::Task<> resetPassword(QString email, QString password, QString passwordConfirmation, QString token);

private:
    std::shared_ptr<DioClient> m_client;
};

} // namespace corvane
