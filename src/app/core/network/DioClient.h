#pragma once
// The one REST client of the application. Every API class sends its requests
// through it: the base address and time-outs are fixed at creation, the bearer
// token is added (and refreshed once on 401) by AuthInterceptor, and all
// traffic is logged with secrets masked. Failures are raised as
// TransportError; repositories convert them with ErrorHandler::handle.

#include "core/network/HttpTypes.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>

#include <chrono>
#include <memory>

namespace corvane {

class SecureStorageService;
class AuthInterceptor;
class HttpTrafficLog;

struct DioClientOptions {
    QString baseUrl;
    std::chrono::milliseconds connectTimeout{30000};
    std::chrono::milliseconds receiveTimeout{30000};
    /// Whom the client trusts (core/network/TlsTrust.h); the system's trust by default.
    QSslConfiguration sslConfiguration = QSslConfiguration::defaultConfiguration();
};

class DioClient : public QObject {
    Q_OBJECT
public:
    DioClient(DioClientOptions options, std::shared_ptr<SecureStorageService> storage, QObject *parent = nullptr);
    ~DioClient() override;

    QCoro::Task<HttpResponse> get(QString path, QueryParams query = {});
    QCoro::Task<HttpResponse> post(QString path, RequestBody body = {}, RequestOptions options = {});
    QCoro::Task<HttpResponse> put(QString path, RequestBody body = {});
    QCoro::Task<HttpResponse> patch(QString path, RequestBody body = {});
    QCoro::Task<HttpResponse> del(QString path);

    /// Sends a request through the interceptors (used by the operations above
    /// and by AuthInterceptor to re-send a request after a refresh).
    QCoro::Task<HttpResponse> fetch(HttpRequest request);

    /// A plain GET on this client's connections and TLS trust whose body the
    /// caller reads as it arrives (voicemail audio). It passes no interceptor:
    /// the caller gives every header and sees a 401 itself. The reply belongs
    /// to the caller.
    QNetworkReply *openStream(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers);

    const QString &baseUrl() const { return m_options.baseUrl; }
    const QSslConfiguration &sslConfiguration() const { return m_options.sslConfiguration; }
    QUrl resolve(const QString &path, const QueryParams &query = {}) const;
    AuthInterceptor &authInterceptor() { return *m_auth; }

Q_SIGNALS:
    /// A request that carried the session's token was refused with 401 and
    /// no token refresh could fix it: the session is over. Never emitted for
    /// a time-out or a network failure.
    void sessionRefused();

private:
    QCoro::Task<HttpResponse> perform(HttpRequest request);

    DioClientOptions m_options;
    QNetworkAccessManager m_network;
    std::unique_ptr<AuthInterceptor> m_auth;
    std::unique_ptr<HttpTrafficLog> m_log;
};

} // namespace corvane
