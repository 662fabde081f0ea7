#pragma once
// Adds the bearer token to each request and, when a request fails with 401,
// refreshes the token once and re-sends that request. `isRefreshing` is a
// plain flag: while a refresh is in flight, other 401 failures go straight to
// their callers.

#include "core/network/HttpTypes.h"

#include <QCoroTask>

#include <exception>
#include <memory>

namespace corvane {

class DioClient;
class SecureStorageService;

class AuthInterceptor {
public:
    AuthInterceptor(std::shared_ptr<SecureStorageService> storage, DioClient &client);

    /// Before a request: sets "Authorization" unless the request is a sign-in
    /// or the refresh request itself.
    QCoro::Task<> onRequest(HttpRequest &request);
    /// After a failure: returns the retried response or rethrows the failure.
    QCoro::Task<HttpResponse> onError(std::exception_ptr error, HttpRequest request);

    bool isRefreshing() const { return m_isRefreshing; }

    /// POST the refresh request; stores the new tokens. Never throws.
    QCoro::Task<bool> refreshToken();

private:
    std::shared_ptr<SecureStorageService> m_storage;
    DioClient &m_client;
    bool m_isRefreshing = false;
};

} // namespace corvane
