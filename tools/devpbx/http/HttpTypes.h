/*
 * Defines the request and response values passed between the HTTP server and its handler. The
 * server fills an HttpRequest from the parsed head and body, and the handler returns an
 * HttpResponse that the server writes out.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

namespace corvane::devpbx {

// Unknown stands for a method name that was not recognised. The request is still passed on, so the
// handler has to deal with it.
enum class HttpMethod { Get, Head, Post, Put, Patch, Delete, Options, Unknown };

QString toString(HttpMethod method);
HttpMethod httpMethodFromString(const QByteArray &text);

struct HttpRequest {
    HttpMethod method = HttpMethod::Unknown;
    QString path;                         // decoded, without the query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;
    QHostAddress peer;
    QHash<QString, QString> params;       // filled by the router from {name} segments

    // A missing header and an empty one both give an empty array.
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QString queryValue(const QString &key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    // Tells a key without a value from an absent one, which queryValue cannot.
    bool hasQuery(const QString &key) const { return query.hasQueryItem(key); }
    // The token of an "Authorization: Bearer ..." header, or empty.
    QString bearerToken() const;
};

struct HttpResponse {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // Extra headers, written in list order. The server adds Content-Type, Content-Length and
    // Connection itself, so they don't belong here.
    QList<QPair<QByteArray, QByteArray>> headers;

    static HttpResponse json(int status, const QJsonValue &value);
    // {"message": message}
    static HttpResponse error(int status, const QString &message);
    static HttpResponse bytes(int status, const QByteArray &contentType, const QByteArray &body);
};

QByteArray reasonPhrase(int status);

} // namespace corvane::devpbx
