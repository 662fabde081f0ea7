/*
 * Wraps the settings endpoints for preferences, profile, password, sessions and presence, one HTTP
 * request per method. Inputs are packed into a JSON object or a multipart form, sent through the
 * shared client, and the response body is handed back with little or no checking of its fields.
 * Methods that promise a QJsonObject pass the body through objectBody, which throws on another
 * shape; updatePreferences and updateProfile return whatever JSON came. No state is kept between
 * calls apart from the client.
 */
#include "features/settings/data/SettingsApi.h"

#include "core/error/AppException.h"
#include "core/network/ApiEndpoints.h"
#include "core/utils/JsonReader.h"

#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace corvane {

namespace {
// Turns an unexpected body into an error that names the request, such as "preferences: expected an
// object", where toObject alone would quietly yield an empty object.
QJsonObject objectBody(const HttpResponse &response, const QString &what) {
    if (!response.body.isObject())
        throw JsonReadError(QStringLiteral("%1: expected an object").arg(what));
    return response.body.toObject();
}
} // namespace

// Each operation copies the client before its wait and touches nothing of
// `this` afterwards.

SettingsApi::SettingsApi(std::shared_ptr<DioClient> dio) : m_dio(std::move(dio)) {}

QCoro::Task<QJsonObject> SettingsApi::getPreferences() {
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::preferences);
    co_return objectBody(response, QStringLiteral("preferences"));
}

// Sent as a PATCH holding just the keys in changes, whereas updateProfile puts its four fields
// every time, including empty ones.
QCoro::Task<QJsonValue> SettingsApi::updatePreferences(QJsonObject changes) {
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->patch(ApiEndpoints::preferences, QJsonValue(changes));
    co_return response.body;
}

QCoro::Task<QJsonValue> SettingsApi::updateProfile(QString email, QString firstName, QString lastName, QString phone) {
    const QJsonObject body{{QStringLiteral("first_name"), firstName},
                           {QStringLiteral("last_name"), lastName},
                           {QStringLiteral("phone"), phone},
                           {QStringLiteral("email"), email}};
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->put(ApiEndpoints::profile, QJsonValue(body));
    co_return response.body;
}

QCoro::Task<QJsonObject> SettingsApi::uploadProfileAvatar(QString filePath) {
    QFile file(filePath);
    // Fails before a request is made. The file is read whole into memory, and this happens before
    // the first wait, so it blocks the calling thread for that long.
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("Could not read the selected file"), QStringLiteral("FILE_READ"));
    const QByteArray data = file.readAll();
    file.close();
    // Splits at both slash and backslash and keeps the last part, so "C:\pics\me.png" and
    // "/home/me.png" both give "me.png"; a path without separators is kept whole.
    const QString fileName = filePath.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    // Judged from the name and the content together, so a file with a missing extension can still
    // get a fitting type.
    const QString contentType = QMimeDatabase().mimeTypeForFileNameAndData(fileName, data).name();
    MultipartForm form;
    form.file(QStringLiteral("avatar"), data, fileName, contentType);
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->post(ApiEndpoints::profileAvatar, std::move(form));
    co_return objectBody(response, QStringLiteral("avatar upload"));
}

QCoro::Task<> SettingsApi::updatePassword(QString current, QString password, QString confirmation) {
    const QJsonObject body{{QStringLiteral("current_password"), current},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("password_confirmation"), confirmation}};
    const auto dio = m_dio;
    // The response body is not used; a failure reaches the caller as whatever exception the client
    // throws.
    co_await dio->put(ApiEndpoints::profilePassword, QJsonValue(body));
}

QCoro::Task<QJsonObject> SettingsApi::getSessions() {
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::profileSessions);
    co_return objectBody(response, QStringLiteral("sessions"));
}

QCoro::Task<> SettingsApi::revokeSession(qint64 id) {
    const auto dio = m_dio;
    co_await dio->del(ApiEndpoints::profileSession(id));
}

QCoro::Task<QJsonObject> SettingsApi::getPresence() {
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::presence);
    co_return objectBody(response, QStringLiteral("presence"));
}

// Do not disturb is switched by the method on one endpoint: POST turns it on, and the DELETE in
// disableDnd turns it off.
QCoro::Task<> SettingsApi::enableDnd() {
    const auto dio = m_dio;
    co_await dio->post(ApiEndpoints::presenceDnd);
}

QCoro::Task<> SettingsApi::disableDnd() {
    const auto dio = m_dio;
    co_await dio->del(ApiEndpoints::presenceDnd);
}

} // namespace corvane
