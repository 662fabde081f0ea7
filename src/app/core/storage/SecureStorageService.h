#pragma once
// Credentials and identifiers in the platform's secure store. Every call goes
// to the store; nothing is cached here. Errors of the store reach the caller
// as SecureStorageError.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <stdexcept>

namespace corvane {

class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where secrets live. The default backend is the system keyring; tests of
/// code that only needs a store use MemorySecretBackend.
class SecretBackend {
public:
    virtual ~SecretBackend() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

/// The system keyring (Secret Service on Linux, Credential Manager on Windows)
/// through QtKeychain. Never falls back to plain files.
class KeychainSecretBackend : public SecretBackend {
public:
    explicit KeychainSecretBackend(QString serviceName = QStringLiteral("Corvane"));
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString m_service;
};

class MemorySecretBackend : public SecretBackend {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QMap<QString, QString> values;
};

class SecureStorageService {
public:
    static inline const QString authTokenKey = QStringLiteral("auth_token");
    static inline const QString refreshTokenKey = QStringLiteral("refresh_token");
    static inline const QString userDataKey = QStringLiteral("user_data");
    static inline const QString deviceIdKey = QStringLiteral("device_id");

    explicit SecureStorageService(std::shared_ptr<SecretBackend> backend);

    QCoro::Task<> saveToken(QString token);
    QCoro::Task<std::optional<QString>> getToken();
    /// True only when a token is stored and not empty.
    QCoro::Task<bool> hasToken();
    QCoro::Task<> saveRefreshToken(QString token);
    QCoro::Task<std::optional<QString>> getRefreshToken();
    QCoro::Task<> saveUserJson(QVariantMap user);
    QCoro::Task<> saveDeviceId(QString id);
    QCoro::Task<std::optional<QString>> getDeviceId();
    /// Deletes every entry the application writes.
    QCoro::Task<> clearAll();

private:
    std::shared_ptr<SecretBackend> m_backend;
};

} // namespace corvane
