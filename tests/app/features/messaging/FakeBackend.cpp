/*
 * Answers HTTP requests on the loopback interface from a table of handlers and keeps a record of
 * what was asked. Registration through any of the `on` forms ends in one handler map keyed by
 * method and path, and the server's catch-all looks each request up there. Requests are appended
 * to a shared list, which the counting, filtering and logging methods read. A separate parser
 * takes recorded multipart bodies apart. Handlers run only while the event loop of the server's
 * thread is running.
 */
#include "FakeBackend.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    default: return "OTHER";
    }
}

QByteArray toBytes(const QJsonValue &value) {
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    // Scalars: wrap and cut the brackets.
    QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The number 5 becomes [5] and then 5; a string keeps its quotes and escapes, and null becomes
    // the text null.
    return wrapped.mid(1, wrapped.size() - 2);
}

// Registration and lookup must both build the key here. The path has to match exactly, and the
// query string is not part of it.
QString key(const QByteArray &method, const QString &path) { return QString::fromLatin1(method) + QLatin1Char(' ') + path; }

} // namespace

QList<ReceivedPart> parseMultipart(const QByteArray &contentType, const QByteArray &body) {
    QList<ReceivedPart> parts;
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return parts;
    // Skips the nine characters of "boundary=". For a quoted value such as "abc" the closing quote
    // is at index 4, so three characters are taken.
    QByteArray boundary = contentType.mid(at + 9);
    if (boundary.startsWith('"'))
        boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after the delimiter mark the end of the body.
        if (body.mid(pos, 2) == "--")
            break;
        pos += 2;  // CRLF
        // The line break before a delimiter belongs to the delimiter, so searching for both
        // together keeps it out of the part's data.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (next < 0)
            break;
        const QByteArray chunk = body.mid(pos, next - pos);
        const qsizetype split = chunk.indexOf("\r\n\r\n");
        ReceivedPart part;
        const QByteArray headers = chunk.left(split);
        part.data = chunk.mid(split + 4);
        for (const QByteArray &line : headers.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.toLower().startsWith("content-type:"))
                part.contentType = trimmed.mid(13).trimmed();
            if (trimmed.toLower().startsWith("content-disposition:")) {
                // The leading semicolon or blank keeps this from matching the tail of
                // filename="...".
                static const QRegularExpression name(QStringLiteral("[; ]name=\"([^\"]*)\""));
                static const QRegularExpression file(QStringLiteral("filename=\"([^\"]*)\""));
                const QString text = QString::fromUtf8(trimmed);
                part.name = name.match(text).captured(1).toUtf8();
                part.fileName = file.match(text).captured(1).toUtf8();
            }
        }
        parts.append(part);
        // Steps over the line break only, leaving `pos` on the delimiter that the top of the loop
        // skips.
        pos = next + 2;
    }
    return parts;
}

FakeBackend::FakeBackend() {
    // No routes are registered, so every request lands in this handler.
    m_server.setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        RecordedRequest recorded{methodName(request.method()), request.url().path(), request.query(),
                                 request.value("Content-Type"), request.value("Authorization"), request.body()};
        // Recorded before the lookup, so unanswered paths also appear in the list and a handler
        // already finds its own request there.
        requests.append(recorded);
        const auto handler = m_handlers.constFind(key(recorded.method, recorded.path));
        Answer answer{404, R"({"message":"Not found"})"};
        if (handler != m_handlers.constEnd())
            answer = (*handler)(recorded);
        responder.write(answer.body, "application/json", QHttpServerResponder::StatusCode(answer.status));
    });
    // Port 0 lets the system pick a free port, which baseUrl() then reports.
    m_port = m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakeBackend::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void FakeBackend::on(const QByteArray &method, const QString &path, const QJsonValue &body, int status) {
    onRaw(method, path, toBytes(body), status);
}

void FakeBackend::onRaw(const QByteArray &method, const QString &path, const QByteArray &body, int status) {
    on(method, path, [body, status](const RecordedRequest &) { return Answer{status, body}; });
}

void FakeBackend::on(const QByteArray &method, const QString &path, Handler handler) {
    // Inserting replaces an earlier handler for the same key, so a test can change an answer
    // midway.
    m_handlers.insert(key(method, path), std::move(handler));
}

int FakeBackend::count(const QByteArray &method, const QString &path) const {
    return int(requestsTo(method, path).size());
}

QList<RecordedRequest> FakeBackend::requestsTo(const QByteArray &method, const QString &path) const {
    QList<RecordedRequest> out;
    for (const auto &r : requests) {
        if (r.method == method && r.path == path)
            out.append(r);
    }
    return out;
}

QStringList FakeBackend::log() const {
    QStringList out;
    for (const auto &r : requests)
        out << key(r.method, r.path);
    return out;
}
