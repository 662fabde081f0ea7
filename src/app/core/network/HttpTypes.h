#pragma once
// Requests, responses and the transport error of the REST client.

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <exception>
#include <optional>
#include <variant>

namespace corvane {

/// One part of a multipart form body.
struct FormPart {
    QString name;
    QByteArray data;
    QString fileName;     ///< set for file parts
    QString contentType;  ///< e.g. "image/jpeg"; empty for plain fields
};

struct MultipartForm {
    QList<FormPart> parts;

    MultipartForm &field(const QString &name, const QString &value) {
        parts.append({name, value.toUtf8(), {}, {}});
        return *this;
    }
    MultipartForm &file(const QString &name, QByteArray data, const QString &fileName, const QString &contentType) {
        parts.append({name, std::move(data), fileName, contentType});
        return *this;
    }
};

/// A request body: none, JSON, or a multipart form.
using RequestBody = std::variant<std::monostate, QJsonValue, MultipartForm>;

/// Per-request options. The constructor keeps it from being an aggregate:
/// g++ 12 destroys an aggregate temporary twice when it sits in a statement
/// with co_await, as the defaulted argument of DioClient::post does.
struct RequestOptions {
    RequestOptions() = default;

    QString contentType;                       ///< overrides "Content-Type" when set
    QList<QPair<QByteArray, QByteArray>> headers;
};

/// The query of a request as keys and values in plain text; DioClient
/// percent-encodes each of them once (QUrlQuery would take "%41" in a value
/// as already encoded, and leaves "+" for servers to read as a space).
class QueryParams {
public:
    QueryParams() = default;
    QueryParams(std::initializer_list<std::pair<QString, QString>> items) : m_items(items) {}

    void add(const QString &key, const QString &value) { m_items.append({key, value}); }
    bool isEmpty() const { return m_items.isEmpty(); }
    const QList<std::pair<QString, QString>> &items() const { return m_items; }

private:
    QList<std::pair<QString, QString>> m_items;
};

struct HttpRequest {
    QByteArray method;
    QString path;  ///< relative to the base address, or an absolute URL
    QueryParams query;
    RequestBody body;
    RequestOptions options;
    QList<QPair<QByteArray, QByteArray>> headers;  ///< set by interceptors (e.g. "Authorization")

    QByteArray header(const QByteArray &name) const;
    void setHeader(const QByteArray &name, const QByteArray &value);
    bool hasHeader(const QByteArray &name) const;
};

struct HttpResponse {
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QJsonValue body;  ///< the decoded JSON; Undefined when the body was empty or not JSON
    QByteArray rawBody;
};

/// What the client raises for every failure: a transport problem or a status
/// outside 200..299 (then `response` is set).
class TransportError : public std::exception {
public:
    enum class Kind {
        connectionTimeout,
        sendTimeout,
        receiveTimeout,
        badCertificate,
        badResponse,
        cancelled,
        connectionError,
        unknown,
    };

    TransportError(Kind kind, QString message, std::optional<HttpResponse> response = std::nullopt,
                   bool socketFailure = false);

    Kind kind() const { return m_kind; }
    const QString &message() const { return m_message; }
    const std::optional<HttpResponse> &response() const { return m_response; }
    /// True when an unknown-kind error was caused by a socket failure.
    bool isSocketFailure() const { return m_socketFailure; }
    /// The server a bad-certificate error is about (empty when unknown).
    const QString &host() const { return m_host; }
    void setHost(QString host) { m_host = std::move(host); }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    std::optional<HttpResponse> m_response;
    bool m_socketFailure = false;
    QByteArray m_what;
    QString m_host;
};

QString toString(TransportError::Kind kind);

/// A socket failure raised outside the HTTP client.
class SocketFailure : public std::exception {
public:
    explicit SocketFailure(QString message) : m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QByteArray m_what;
};

/// A time-out raised outside the HTTP client.
class TimeoutFailure : public std::exception {
public:
    const char *what() const noexcept override { return "Operation timed out"; }
};

} // namespace corvane
