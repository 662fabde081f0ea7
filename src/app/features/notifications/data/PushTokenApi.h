#pragma once
// This installation's device identifier and the server's push registration
// of it.

#include "core/platform/Container.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace corvane {

class DioClient;
class SecureStorageService;

class PushTokenApi {
public:
    static inline const QString unregisterPath = QStringLiteral("/api/v1/mobile/devices/unregister");
    static inline const QString deviceIdPrefix = QStringLiteral("corvane-");

    PushTokenApi(std::shared_ptr<DioClient> client, std::shared_ptr<SecureStorageService> storage);

    /// The stored "device_id" when it is present and not blank; otherwise a
    /// new one ("corvane-" and a random v4 UUID), stored first. Raises when
    /// the secure store cannot be read or written.
    QCoro::Task<QString> getOrCreateDeviceId();
    /// Asks the server to forget the device's push registration; raises on
    /// failure.
    QCoro::Task<> unregisterToken(QString deviceId);

    static QString newDeviceId();

private:
    std::shared_ptr<DioClient> m_client;
    std::shared_ptr<SecureStorageService> m_storage;
};

} // namespace corvane
