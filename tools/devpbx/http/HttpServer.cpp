/*
 * Accepts TCP or TLS connections, parses HTTP/1.x requests from them and passes each to one
 * handler function. Every accepted socket gets a Connection, which collects bytes in a buffer
 * until a head and then its body are complete, calls the handler and writes the response. The
 * steps run from the socket's readyRead signal, so a request may be spread over many calls, with
 * the parser fields holding its progress. A request that breaks a rule or limit is answered with
 * an error and the connection is closed.
 */
#include "HttpServer.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QUrl>

namespace corvane::devpbx {

Q_LOGGING_CATEGORY(lcHttp, "devpbx.http")

namespace {

// Parser state of one client connection.
class Connection : public QObject
{
public:
    // The socket is the parent, so this object is deleted with it, and the socket deletes itself
    // after disconnecting. The handler is held by reference and must outlive the connection.
    Connection(QTcpSocket *socket, const HttpServer::Handler &handler, const HttpServerLimits &limits)
        : QObject(socket), m_socket(socket), m_handler(handler), m_limits(limits)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onReadyRead()
    {
        m_buffer += m_socket->readAll();
        // One read may bring several requests. They are answered in order until process needs more
        // bytes or the connection is closing.
        while (m_socket->isOpen() && process()) {
        }
    }

    // Consumes one request from the buffer when complete; false when more bytes are needed.
    bool process()
    {
        // Once the head is parsed, later calls skip this block and only wait for the body.
        if (!m_haveHead) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // Without this check a client that never sends the blank line could grow the
                // buffer without end.
                if (m_buffer.size() > m_limits.maxHeaderBytes)
                    fail(431, QStringLiteral("Request headers too large"));
                return false;
            }
            // Catches an oversized head that arrived complete, terminator included, before the
            // check above could see it.
            if (end > m_limits.maxHeaderBytes) {
                fail(431, QStringLiteral("Request headers too large"));
                return false;
            }
            if (!parseHead(m_buffer.left(end)))
                return false;
            // The 4 covers the blank-line terminator, leaving the buffer at the first body byte.
            m_buffer.remove(0, end + 4);
            m_haveHead = true;
        }
        if (m_buffer.size() < m_contentLength)
            return false;

        m_request.body = m_buffer.left(m_contentLength);
        // Bytes beyond the body belong to the next request and stay in the buffer.
        m_buffer.remove(0, m_contentLength);
        m_haveHead = false;

        HttpResponse response;
        // A std::exception from the handler costs only this request: the client gets a 500 without
        // the exception text, and keep-alive still applies.
        try {
            response = m_handler(m_request);
        } catch (const std::exception &e) {
            qCWarning(lcHttp) << "handler failed:" << e.what();
            response = HttpResponse::error(500, QStringLiteral("Internal server error"));
        }
        qCInfo(lcHttp).noquote() << toString(m_request.method) << m_request.path << "->" << response.status;
        write(response, m_keepAlive);
        // Cleared only after write, which still needs the method to leave out the body for HEAD.
        m_request = HttpRequest{};
        return m_socket->isOpen();
    }

    bool parseHead(const QByteArray &head)
    {
        // Splitting at '\n' leaves a '\r' on the lines, which the trimming below removes.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
            fail(400, QStringLiteral("Malformed request line"));
            return false;
        }
        m_request = HttpRequest{};
        m_request.peer = m_socket->peerAddress();
        m_request.method = httpMethodFromString(requestLine[0]);
        // The target is only a path and query, such as "/a?b=1", so a placeholder scheme and host
        // are put in front to let QUrl split it.
        const QUrl url = QUrl::fromEncoded("http://host" + requestLine[1]);
        if (!url.isValid()) {
            fail(400, QStringLiteral("Malformed request target"));
            return false;
        }
        QString path = url.path(QUrl::FullyDecoded);
        // "/users/" and "/users" become the same path, while "/" itself is kept.
        while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
            path.chop(1);
        m_request.path = path.isEmpty() ? QStringLiteral("/") : path;
        // The query stays encoded so that an escaped '&' inside a value is not taken for a
        // separator. queryValue decodes it later.
        m_request.query = QUrlQuery(url.query(QUrl::FullyEncoded));
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            // Names are lower-cased to match the lookup in HttpRequest::header. A repeated name
            // keeps its last value.
            m_request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const QByteArray connectionHeader = m_request.header("connection").toLower();
        // HTTP/1.1 keeps the connection unless told "close", while other 1.x versions keep it only
        // when asked to.
        m_keepAlive = requestLine[2] == "HTTP/1.1" ? connectionHeader != "close" : connectionHeader == "keep-alive";

        // The body's end is found by Content-Length alone, so chunk data would otherwise be read
        // as the next request.
        if (!m_request.header("transfer-encoding").isEmpty()) {
            fail(411, QStringLiteral("Chunked request bodies are not supported; send Content-Length"));
            return false;
        }
        bool ok = true;
        const QByteArray lengthText = m_request.header("content-length");
        // No Content-Length means an empty body, so process goes on to the handler at once.
        m_contentLength = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        if (!ok || m_contentLength < 0) {
            fail(400, QStringLiteral("Invalid Content-Length"));
            return false;
        }
        if (m_contentLength > m_limits.maxBodyBytes) {
            fail(413, QStringLiteral("Request body too large"));
            return false;
        }
        // Sent only after the length checks, so a client is not invited to send a body that would
        // be refused.
        if (m_request.header("expect").toLower() == "100-continue")
            m_socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        return true;
    }

    // Answers and closes, since the start of a next request can't be relied on after a rejected
    // one. Callers must return false afterwards to stop the parsing.
    void fail(int status, const QString &message)
    {
        qCInfo(lcHttp) << "rejected request:" << status << message;
        write(HttpResponse::error(status, message), false);
    }

    void write(const HttpResponse &response, bool keepAlive)
    {
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
        if (!response.contentType.isEmpty())
            out += "Content-Type: " + response.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        for (const auto &h : response.headers)
            out += h.first + ": " + h.second + "\r\n";
        out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        // A HEAD response still gives the Content-Length of the body it leaves out.
        if (m_request.method != HttpMethod::Head)
            out += response.body;
        m_socket->write(out);
        if (!keepAlive) {
            // Drops input not yet parsed, so the read loop finds no further request.
            // disconnectFromHost sends the pending response before it closes.
            m_buffer.clear();
            m_socket->disconnectFromHost();
        }
    }

    QTcpSocket *m_socket;
    const HttpServer::Handler &m_handler;
    HttpServerLimits m_limits;
    // Received bytes not yet consumed: a partial head, a partial body or the start of later
    // requests.
    QByteArray m_buffer;
    HttpRequest m_request;
    bool m_haveHead = false;
    bool m_keepAlive = true;
    // Set by parseHead and valid only while m_haveHead is true.
    qint64 m_contentLength = 0;
};

} // namespace

HttpServer::HttpServer(Handler handler, HttpServerLimits limits, QObject *parent, std::optional<QSslConfiguration> tls)
    : QObject(parent), m_handler(std::move(handler)), m_limits(limits)
{
    if (tls) {
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(*tls);
        // A client that refuses our certificate ends here; it is its choice, not our fault.
        connect(server.get(), &QSslServer::errorOccurred, this, [](QSslSocket *socket, QAbstractSocket::SocketError) {
            qCInfo(lcHttp).noquote() << "TLS connection failed:" << socket->errorString();
        });
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    // Over TLS a connection is pending only once its handshake is done.
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, &HttpServer::onNewConnection);
}

// Returns false on failure, with the reason in errorString(). With port 0 the system picks a free
// port, which port() then reports.
bool HttpServer::listen(const QHostAddress &address, quint16 port)
{
    return m_server->listen(address, port);
}

quint16 HttpServer::port() const
{
    return m_server->serverPort();
}

void HttpServer::onNewConnection()
{
    // Takes all waiting connections, as there may be more than one. The Connection is owned by its
    // socket, so no pointer is kept here.
    while (QTcpSocket *socket = m_server->nextPendingConnection())
        new Connection(socket, m_handler, m_limits);
}

} // namespace corvane::devpbx
