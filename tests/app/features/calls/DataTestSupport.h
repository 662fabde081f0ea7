#pragma once
// Shared set-up of the feature data tests: a container whose REST client
// talks to a given base address (a loopback QHttpServer or the devpbx
// fixture), with an in-memory secure store, a throwaway preferences file and
// a fixed clock.

#include "AwaitSync.h"

#include "core/CoreProviders.h"
#include "core/error/AppException.h"
#include "core/network/ApiEndpoints.h"
#include "core/utils/Clock.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <optional>

namespace corvane::test {

inline const QDateTime kFixedNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());

struct DataTestEnv {
    std::unique_ptr<Container> container;
    std::shared_ptr<MemorySecretBackend> secrets;
    std::unique_ptr<QTemporaryDir> dir;
};

inline DataTestEnv makeDataTestEnv(const QString &baseUrl, const QString &token = {}) {
    DataTestEnv env;
    env.container = std::make_unique<Container>();
    env.secrets = std::make_shared<MemorySecretBackend>();
    if (!token.isNull())
        env.secrets->values.insert(SecureStorageService::authTokenKey, token);
    env.dir = std::make_unique<QTemporaryDir>();
    env.container->overrideValue(secureStorageServiceProvider, std::make_shared<SecureStorageService>(env.secrets));
    env.container->overrideValue(envConfigProvider,
                                 std::make_shared<EnvConfig>(QMap<QString, QString>{{EnvConfig::apiBaseUrlKey, baseUrl}}));
    env.container->overrideValue(preferencesProvider,
                                 std::make_shared<PreferencesStore>(env.dir->filePath(QStringLiteral("prefs.ini"))));
    env.container->overrideValue(clockProvider, Clock::fixed(kFixedNow));
    return env;
}

/// The devpbx fixture's base address, or an empty text when it is not running.
inline QString devpbxBaseUrl() {
    QString path = qEnvironmentVariable("CORVANE_DEVPBX_READY_FILE");
    if (path.isEmpty())
        path = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/fixtures/devpbx/ready.json");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("base_url")).toString();
}

/// Signs a demo account in at devpbx and returns its token (empty on failure).
inline QString signIn(const QString &baseUrl, const QString &email,
                      const QString &deviceName = QStringLiteral("Corvane data tests")) {
    auto storage = std::make_shared<SecureStorageService>(std::make_shared<MemorySecretBackend>());
    DioClient client(DioClientOptions{baseUrl}, storage);
    try {
        const HttpResponse response = awaitSync(client.post(
            ApiEndpoints::login,
            QJsonValue(QJsonObject{{"email", email}, {"password", "corvane-demo"}, {"device_name", deviceName}})));
        return response.body.toObject().value(QStringLiteral("token")).toString();
    } catch (...) {
        return {};
    }
}

/// Sends a dev-control request to devpbx (POST with a JSON body).
inline QJsonObject devControl(const QString &baseUrl, const QString &path, const QJsonObject &body) {
    auto storage = std::make_shared<SecureStorageService>(std::make_shared<MemorySecretBackend>());
    DioClient client(DioClientOptions{baseUrl}, storage);
    try {
        return awaitSync(client.post(QStringLiteral("/dev") + path, QJsonValue(body))).body.toObject();
    } catch (...) {
        return {};
    }
}

/// A loopback server that records the paths it was asked for.
struct LoopbackServer {
    QHttpServer server;
    quint16 port = 0;
    QStringList requests;  ///< path and query of each request, in order

    bool listen() {
        port = server.listen(QHostAddress::LocalHost, 0);
        return port != 0;
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    void record(const QHttpServerRequest &request) {
        const QString query = request.url().query();
        requests << request.url().path() + (query.isEmpty() ? QString() : QLatin1Char('?') + query);
    }
    int count(const QString &path) const {
        return int(std::count_if(requests.begin(), requests.end(),
                                 [&](const QString &r) { return r == path || r.startsWith(path + QLatin1Char('?')); }));
    }
};

} // namespace corvane::test
