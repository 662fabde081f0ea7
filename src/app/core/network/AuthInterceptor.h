#pragma once
// Adds the bearer token to each request and, when a request fails with 401,
// refreshes the token once and re-sends that request. `isRefreshing` is a
// plain flag: while a refresh is in flight, other 401 failures go straight to
// their callers. A 401 that no refresh can fix (no refresh token, the refresh
// refused, the re-sent request refused again) is reported through
// DioClient::sessionRefused; a refresh or retry that fails for want of a
// network leaves the session alone.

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

    enum class RefreshOutcome {
        refreshed,    ///< new tokens stored
        refused,      ///< no refresh token, or the server gave no new token
        unavailable,  ///< no answer (time-out, network, server error): try again later
    };
    /// POST the refresh request; stores the new tokens. Never throws.
    QCoro::Task<RefreshOutcome> refreshToken();

private:
    std::shared_ptr<SecureStorageService> m_storage;
    DioClient &m_client;
    bool m_isRefreshing = false;
};

} // namespace corvane
