#include "core/network/AuthInterceptor.h"

#include "core/network/ApiEndpoints.h"
#include "core/network/DioClient.h"
#include "core/storage/SecureStorageService.h"
#include "core/utils/Logging.h"

#include <QJsonObject>

namespace corvane {

AuthInterceptor::AuthInterceptor(std::shared_ptr<SecureStorageService> storage, DioClient &client)
    : m_storage(std::move(storage)), m_client(client) {}

static bool isRefreshRequest(const HttpRequest &request) {
    return request.path.contains(ApiEndpoints::refresh) && request.hasHeader("Authorization");
}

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

    m_isRefreshing = true;
    const bool refreshed = co_await refreshToken();
    if (!refreshed) {
        m_isRefreshing = false;
        std::rethrow_exception(error);
    }

    std::exception_ptr retryFailure;
    try {
        const auto token = co_await m_storage->getToken();
        request.setHeader("Authorization", "Bearer " + token.value_or(QString()).toUtf8());
        HttpResponse response = co_await m_client.fetch(request);
        m_isRefreshing = false;
        co_return response;
    } catch (...) {
        retryFailure = std::current_exception();
    }
    qCWarning(lcHttp) << "Request failed again after a token refresh; clearing the stored session";
    try {
        co_await m_storage->clearAll();
    } catch (const std::exception &e) {
        qCWarning(lcHttp) << "Clearing the secure store failed:" << e.what();
    }
    m_isRefreshing = false;
    std::rethrow_exception(error);
}

QCoro::Task<bool> AuthInterceptor::refreshToken() {
    try {
        const auto refresh = co_await m_storage->getRefreshToken();
        if (!refresh || refresh->isEmpty())
            co_return false;
        HttpRequest request{"POST", ApiEndpoints::refresh, {}, {}, {}, {}};
        request.setHeader("Authorization", "Bearer " + refresh->toUtf8());
        const HttpResponse response = co_await m_client.fetch(request);
        if (response.statusCode != 200 || !response.body.isObject())
            co_return false;
        const QJsonObject body = response.body.toObject();
        const QJsonValue token = body.value(QStringLiteral("token"));
        if (!token.isString())
            co_return false;
        co_await m_storage->saveToken(token.toString());
        const QJsonValue newRefresh = body.value(QStringLiteral("refresh_token"));
        if (newRefresh.isString())
            co_await m_storage->saveRefreshToken(newRefresh.toString());
        co_return true;
    } catch (const std::exception &e) {
        qCInfo(lcHttp) << "Token refresh failed:" << e.what();
    } catch (...) {
        qCInfo(lcHttp) << "Token refresh failed";
    }
    co_return false;
}

} // namespace corvane
