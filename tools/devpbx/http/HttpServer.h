#pragma once

#include "HttpTypes.h"

#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <optional>

namespace corvane::devpbx {

struct HttpServerLimits {
    qint64 maxHeaderBytes = 64 * 1024;
    qint64 maxBodyBytes = 32 * 1024 * 1024;
};

// A small HTTP/1.1 server: Content-Length bodies, keep-alive, "Expect:
// 100-continue", and early 413/431 answers before a body is buffered.
// Given a TLS configuration it serves HTTPS only.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(HttpRequest &)>;

    explicit HttpServer(Handler handler, HttpServerLimits limits = {}, QObject *parent = nullptr,
                        std::optional<QSslConfiguration> tls = std::nullopt);

    bool listen(const QHostAddress &address, quint16 port);
    quint16 port() const;
    QString errorString() const { return m_server->errorString(); }

private:
    void onNewConnection();

    Handler m_handler;
    HttpServerLimits m_limits;
    std::unique_ptr<QTcpServer> m_server;
};

} // namespace corvane::devpbx
