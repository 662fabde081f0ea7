/*
 * Keeps one device identifier in secure storage and names it to the server when the push
 * registration is to be dropped.
 */
#include "features/notifications/data/PushTokenApi.h"

#include "core/network/DioClient.h"
#include "core/network/HttpTypes.h"
#include "core/storage/SecureStorageService.h"

#include <QJsonObject>
#include <QUuid>

namespace corvane {

PushTokenApi::PushTokenApi(std::shared_ptr<DioClient> client, std::shared_ptr<SecureStorageService> storage)
    : m_client(std::move(client)), m_storage(std::move(storage)) {}

QString PushTokenApi::newDeviceId() {
    return deviceIdPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QCoro::Task<QString> PushTokenApi::getOrCreateDeviceId() {
    std::shared_ptr<SecureStorageService> storage = m_storage;
    const std::optional<QString> stored = co_await storage->getDeviceId();
    // The trim only tests for blanks; the stored text is returned unchanged.
    if (stored && !stored->trimmed().isEmpty())
        co_return *stored;
    const QString fresh = newDeviceId();
    // Saved before it is returned: if saving raises, the caller gets no identifier that a later
    // call would not find again.
    co_await storage->saveDeviceId(fresh);
    co_return fresh;
}

QCoro::Task<> PushTokenApi::unregisterToken(QString deviceId) {
    std::shared_ptr<DioClient> client = m_client;
    const QJsonObject body{{QStringLiteral("device_id"), deviceId}};
    co_await client->post(unregisterPath, body, RequestOptions{});
}

} // namespace corvane
