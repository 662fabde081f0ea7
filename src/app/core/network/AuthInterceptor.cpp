/*
 * Attaches the stored token to outgoing requests and tries to rescue those refused with 401.
 * DioClient::fetch calls onRequest before sending and onError after a failure; onError refreshes
 * the token and sends the request through fetch again, so control re-enters this class. The
 * m_isRefreshing flag ends that recursion: while it is set, a nested 401 goes back to its caller.
 * Every way out after the flag is raised must lower it, or later 401 failures would no longer be
 * refreshed.
 */
#include "core/network/AuthInterceptor.h"

#include "core/network/ApiEndpoints.h"
#include "core/network/DioClient.h"
#include "core/storage/SecureStorageService.h"
#include "core/utils/Logging.h"

#include <QJsonObject>

namespace corvane {

// Only stores the reference to the client, which is still being constructed when it creates this
// object.
AuthInterceptor::AuthInterceptor(std::shared_ptr<SecureStorageService> storage, DioClient &client)
    : m_storage(std::move(storage)), m_client(client) {}

/// The HTTP status of a failure, or 0 when no response came.
static int statusOf(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const TransportError &e) {
        return e.response() ? e.response()->statusCode : 0;
    } catch (...) {
    }
    return 0;
}

// The header is part of the test because refreshToken() sets the refresh token there itself;
// onRequest would otherwise overwrite it with the access token.
static bool isRefreshRequest(const HttpRequest &request) {
    return request.path.contains(ApiEndpoints::refresh) && request.hasHeader("Authorization");
}

// The request is changed in place, so it must outlive this coroutine; fetch() awaits it at once on
// its own copy.
QCoro::Task<> AuthInterceptor::onRequest(HttpRequest &request) {
    if (request.path.contains(QLatin1String("/auth/login")))
        co_return;
    if (isRefreshRequest(request))
        co_return;
    const auto token = co_await m_storage->getToken();
    if (token && !token->isEmpty())
        request.setHeader("Authorization", "Bearer " + token->toUtf8());
}

QCoro::Task<HttpResponse> AuthInterceptor::onError(std::exception_ptr error, HttpRequest request) {
    bool unauthorized = false;
    try {
        std::rethrow_exception(error);
    } catch (const TransportError &e) {
        unauthorized = e.response() && e.response()->statusCode == 401;
    } catch (...) {
    }
    if (!unauthorized || m_isRefreshing)
        std::rethrow_exception(error);
    // Only a request sent with the session's token says the session is over
    // (a refused sign-in says nothing of the kind).
    const bool carriedSession = request.hasHeader("Authorization");
    if (carriedSession) {
        // A request of an earlier session (sent before a sign-out or another
        // sign-in) refused now says nothing of the session in force.
        const auto token = co_await m_storage->getToken();
        // Example: the request went out with token A and token B is now stored, so the headers
        // differ and the 401 is passed on. With no token stored the comparison value is empty and
        // differs as well.
        const QByteArray current = token && !token->isEmpty() ? "Bearer " + token->toUtf8() : QByteArray();
        if (request.header("Authorization") != current) {
            qCInfo(lcHttp) << "A request of an earlier session was refused; the session in force stands";
            std::rethrow_exception(error);
        }
    }

    // Raised before refreshToken(), whose own request passes through fetch() and would start
    // another refresh on a 401.
    m_isRefreshing = true;
    const RefreshOutcome refreshed = co_await refreshToken();
    if (refreshed != RefreshOutcome::refreshed) {
        m_isRefreshing = false;
        // A refused sign-in carried no token, so its caller gets the error without the session
        // being reported as over.
        if (refreshed == RefreshOutcome::refused && carriedSession)
            Q_EMIT m_client.sessionRefused();
        std::rethrow_exception(error);
    }

    std::exception_ptr retryFailure;
    try {
        const auto token = co_await m_storage->getToken();
        request.setHeader("Authorization", "Bearer " + token.value_or(QString()).toUtf8());
        // The flag is still up, so a second 401 comes back here as an exception instead of
        // starting a new round.
        HttpResponse response = co_await m_client.fetch(request);
        m_isRefreshing = false;
        co_return response;
    } catch (...) {
        // A handler may not contain co_await, so the failure is kept and dealt with after the
        // block.
        retryFailure = std::current_exception();
    }
    // Any result but 401 counts, a 404 included, and the caller receives the retry's failure
    // instead of the first 401.
    if (statusOf(retryFailure) != 401) {
        // A time-out or a lost network on the way: the session stands.
        m_isRefreshing = false;
        std::rethrow_exception(retryFailure);
    }
    qCWarning(lcHttp) << "Request refused again after a token refresh; clearing the stored session";
    // A store that cannot be cleared is only logged, so that the flag is still lowered and the
    // signal still sent.
    try {
        co_await m_storage->clearAll();
    } catch (const std::exception &e) {
        qCWarning(lcHttp) << "Clearing the secure store failed:" << e.what();
    }
    m_isRefreshing = false;
    Q_EMIT m_client.sessionRefused();
    std::rethrow_exception(error);
}

QCoro::Task<AuthInterceptor::RefreshOutcome> AuthInterceptor::refreshToken() {
    std::exception_ptr failure;
    try {
        const auto refresh = co_await m_storage->getRefreshToken();
        if (!refresh || refresh->isEmpty())
            co_return RefreshOutcome::refused;
        HttpRequest request{"POST", ApiEndpoints::refresh, {}, {}, {}, {}};
        request.setHeader("Authorization", "Bearer " + refresh->toUtf8());
        const HttpResponse response = co_await m_client.fetch(request);
        if (response.statusCode != 200 || !response.body.isObject())
            co_return RefreshOutcome::refused;
        const QJsonObject body = response.body.toObject();
        const QJsonValue token = body.value(QStringLiteral("token"));
        if (!token.isString())
            co_return RefreshOutcome::refused;
        co_await m_storage->saveToken(token.toString());
        // A reply without a new refresh token leaves the stored one in place.
        const QJsonValue newRefresh = body.value(QStringLiteral("refresh_token"));
        if (newRefresh.isString())
            co_await m_storage->saveRefreshToken(newRefresh.toString());
        co_return RefreshOutcome::refreshed;
    } catch (...) {
        failure = std::current_exception();
    }
    // A 400 or 401 gives refused; a 503, or the 0 that stands for no response, gives unavailable.
    const int status = statusOf(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        qCInfo(lcHttp) << "Token refresh failed:" << e.what();
    } catch (...) {
        qCInfo(lcHttp) << "Token refresh failed";
    }
    // The server answered and would not refresh: the session is over. No
    // answer, or a server error: it may yet be refreshed later.
    co_return status >= 400 && status < 500 ? RefreshOutcome::refused : RefreshOutcome::unavailable;
}

} // namespace corvane
