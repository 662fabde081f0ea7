/*
 * Converts between HTTP method names and HttpMethod, reads the bearer token and builds the common
 * kinds of response. The builders only fill in an HttpResponse. Turning it into bytes is left to
 * the server, which takes the status text from reasonPhrase.
 */
#include "HttpTypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace corvane::devpbx {

QString toString(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get: return QStringLiteral("GET");
    case HttpMethod::Head: return QStringLiteral("HEAD");
    case HttpMethod::Post: return QStringLiteral("POST");
    case HttpMethod::Put: return QStringLiteral("PUT");
    case HttpMethod::Patch: return QStringLiteral("PATCH");
    case HttpMethod::Delete: return QStringLiteral("DELETE");
    case HttpMethod::Options: return QStringLiteral("OPTIONS");
    case HttpMethod::Unknown: break;
    }
    return QStringLiteral("UNKNOWN");
}

// Compares through toString, so both directions share one spelling. The match is case-sensitive:
// "get" gives Unknown. A new method must be added to this array as well as to the switch above.
HttpMethod httpMethodFromString(const QByteArray &text)
{
    static const HttpMethod all[] = {HttpMethod::Get, HttpMethod::Head, HttpMethod::Post, HttpMethod::Put,
                                     HttpMethod::Patch, HttpMethod::Delete, HttpMethod::Options};
    for (HttpMethod m : all) {
        if (toString(m).toLatin1() == text)
            return m;
    }
    return HttpMethod::Unknown;
}

QString HttpRequest::bearerToken() const
{
    const QByteArray value = header("authorization").trimmed();
    // The scheme matches in any letter case, and 7 is the length of "bearer ". "Bearer abc" gives
    // "abc", while "Bearer" alone gives an empty string.
    if (value.size() > 7 && value.left(7).toLower() == "bearer ")
        return QString::fromLatin1(value.mid(7).trimmed());
    return {};
}

HttpResponse HttpResponse::json(int status, const QJsonValue &value)
{
    HttpResponse r;
    r.status = status;
    // QJsonDocument holds only an array or an object at the top level. A value that is neither,
    // such as null or a number, becomes {} through toObject().
    if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    return r;
}

// The content type stays at the default, application/json, so errors have the same form whichever
// code raises them.
HttpResponse HttpResponse::error(int status, const QString &message)
{
    return json(status, QJsonObject{{QStringLiteral("message"), message}});
}

HttpResponse HttpResponse::bytes(int status, const QByteArray &contentType, const QByteArray &body)
{
    HttpResponse r;
    r.status = status;
    r.contentType = contentType;
    r.body = body;
    return r;
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    // A code not listed still gets a word, so the status line keeps its three parts. Add a case
    // when a handler starts to use a new code.
    default: return "Status";
    }
}

} // namespace corvane::devpbx
