/*
 * Stores tokens, the user record and the device id as text under fixed keys in a SecretBackend.
 * The service's coroutines await the backend, and the keychain backend turns each call into one
 * QtKeychain job that runJob drives to its end before the caller looks at the job's error. A
 * missing entry is a normal result for read and remove, while other keychain errors are thrown and
 * pass through the service to its caller.
 */
#include "core/storage/SecureStorageService.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <qt6keychain/keychain.h>

namespace corvane {

namespace {

/// Runs one keychain job to completion.
QCoro::Task<std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job *)>> runJob(QKeychain::Job *job) {
    // deleteLater leaves the destruction to the event loop, so the job is not destroyed while its
    // own code may still be on the stack.
    std::unique_ptr<QKeychain::Job, void (*)(QKeychain::Job *)> owned(job, [](QKeychain::Job *j) { j->deleteLater(); });
    // A QtKeychain job deletes itself after finishing by default. The callers still read its error
    // and data then, so ownership has to lie with the returned pointer alone.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return owned;
}

} // namespace

KeychainSecretBackend::KeychainSecretBackend(QString serviceName) : m_service(std::move(serviceName)) {}

QCoro::Task<std::optional<QString>> KeychainSecretBackend::read(QString key) {
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    // `done` owns the job until the coroutine ends, which covers the uses of the raw pointer
    // below.
    auto done = co_await runJob(job);
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStorageError(QStringLiteral("Secure store read failed: %1").arg(job->errorString()).toStdString());
    co_return job->textData();
}

QCoro::Task<> KeychainSecretBackend::write(QString key, QString value) {
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    auto done = co_await runJob(job);
    if (job->error() != QKeychain::NoError)
        throw SecureStorageError(QStringLiteral("Secure store write failed: %1").arg(job->errorString()).toStdString());
}

QCoro::Task<> KeychainSecretBackend::remove(QString key) {
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    auto done = co_await runJob(job);
    // Deleting an entry that does not exist counts as success, which lets clearAll() run over keys
    // that were not written.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStorageError(QStringLiteral("Secure store delete failed: %1").arg(job->errorString()).toStdString());
}

QCoro::Task<std::optional<QString>> MemorySecretBackend::read(QString key) {
    // Checking for the key first keeps an absent entry apart from a stored empty text.
    if (!values.contains(key))
        co_return std::nullopt;
    co_return values.value(key);
}

QCoro::Task<> MemorySecretBackend::write(QString key, QString value) {
    values.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecretBackend::remove(QString key) {
    values.remove(key);
    co_return;
}

SecureStorageService::SecureStorageService(std::shared_ptr<SecretBackend> backend) : m_backend(std::move(backend)) {}

QCoro::Task<> SecureStorageService::saveToken(QString token) { co_await m_backend->write(authTokenKey, token); }

QCoro::Task<std::optional<QString>> SecureStorageService::getToken() { co_return co_await m_backend->read(authTokenKey); }

QCoro::Task<bool> SecureStorageService::hasToken() {
    const auto token = co_await m_backend->read(authTokenKey);
    // With an empty text stored, getToken() returns a value but this returns false.
    co_return token.has_value() && !token->isEmpty();
}

QCoro::Task<> SecureStorageService::saveRefreshToken(QString token) {
    co_await m_backend->write(refreshTokenKey, token);
}

QCoro::Task<std::optional<QString>> SecureStorageService::getRefreshToken() {
    co_return co_await m_backend->read(refreshTokenKey);
}

QCoro::Task<> SecureStorageService::saveUserJson(QVariantMap user) {
    // Backends hold only text, so the map is stored as JSON without extra whitespace.
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(user)).toJson(QJsonDocument::Compact);
    co_await m_backend->write(userDataKey, QString::fromUtf8(text));
}

QCoro::Task<> SecureStorageService::saveDeviceId(QString id) { co_await m_backend->write(deviceIdKey, id); }

QCoro::Task<std::optional<QString>> SecureStorageService::getDeviceId() { co_return co_await m_backend->read(deviceIdKey); }

QCoro::Task<> SecureStorageService::clearAll() {
    // The keys are removed one after another, and an exception from one ends the loop before the
    // later ones. A new key must be added to this list to be cleared.
    for (const QString &key : {authTokenKey, refreshTokenKey, userDataKey, deviceIdKey})
        co_await m_backend->remove(key);
}

} // namespace corvane
