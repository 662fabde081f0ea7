/*
 * Turns each authentication call into one request on the shared HTTP client and, where there is a
 * result, its answer into a typed value. Request bodies are built first, then the request is
 * awaited. The two calls that return records pass the body through objectBody before parsing,
 * while the reset-token check reads its answer leniently. Nothing is caught here, so errors travel
 * to whoever awaits the task.
 */
#include "features/auth/data/AuthApi.h"

#include "core/network/ApiEndpoints.h"
#include "core/network/DioClient.h"
#include "core/network/HttpTypes.h"
#include "core/utils/JsonReader.h"

namespace corvane {

namespace {
// Stops a list, a bare value or an empty body before the parsers see it. The label goes into the
// text, as in "current user: expected a JSON object".
QJsonObject objectBody(const HttpResponse &response, const char *what) {
    if (!response.body.isObject())
        throw JsonReadError(QStringLiteral("%1: expected a JSON object").arg(QLatin1String(what)));
    return response.body.toObject();
}
} // namespace

AuthApi::AuthApi(std::shared_ptr<DioClient> client) : m_client(std::move(client)) {}

QCoro::Task<LoginResponse> AuthApi::login(LoginRequest request) {
    const QJsonObject body = request.toJson();
    const HttpResponse response = co_await m_client->post(ApiEndpoints::login, body, RequestOptions{});
    co_return LoginResponse::fromJson(objectBody(response, "sign-in response"));
}

QCoro::Task<User> AuthApi::getCurrentUser() {
    const HttpResponse response = co_await m_client->get(ApiEndpoints::me, QueryParams{});
    co_return readCurrentUser(objectBody(response, "current user"));
}

QCoro::Task<> AuthApi::logout() {
    // (explicit arguments: g++ 12 mis-compiles defaulted ones inside co_await)
    co_await m_client->post(ApiEndpoints::logout, RequestBody{}, RequestOptions{});
}

QCoro::Task<> AuthApi::forgotPassword(QString email) {
    // Bodies are built before co_await: g++ 12 cannot keep an initializer
    // list alive across a suspension point.
    QJsonObject body;
    body.insert(QStringLiteral("email"), email);
    co_await m_client->post(ApiEndpoints::forgotPassword, body, RequestOptions{});
}

QCoro::Task<bool> AuthApi::validateResetToken(QString token, QString email) {
    QJsonObject body;
    body.insert(QStringLiteral("token"), token);
    body.insert(QStringLiteral("email"), email);
    const HttpResponse response = co_await m_client->post(ApiEndpoints::validateResetToken, body, RequestOptions{});
    // toObject() gives an empty object for a body of another kind. A missing flag, a non-boolean
    // such as 1 or "true", and a non-object body therefore answer false and do not throw.
    const QJsonValue valid = response.body.toObject().value(QStringLiteral("valid"));
    co_return valid.isBool() && valid.toBool();
}

QCoro::Task<> AuthApi::resetPassword(QString email, QString password, QString passwordConfirmation, QString token) {
    QJsonObject body;
    body.insert(QStringLiteral("token"), token);
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("password_confirmation"), passwordConfirmation);
    co_await m_client->post(ApiEndpoints::resetPassword, body, RequestOptions{});
}

} // namespace corvane
