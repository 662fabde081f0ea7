#pragma once

#include "http/HttpTypes.h"

#include <QJsonObject>
#include <QVariant>

#include <optional>

namespace corvane::devpbx {

// 401 {"message": "Unauthenticated."}
HttpResponse unauthenticated();
// 404 {"message": what}; clients append " not found" to the text.
HttpResponse notFound(const QString &what);

// The request body as a JSON object. An empty body is an empty object; a
// form-urlencoded body is read into an object of texts. Malformed JSON or a
// body that is not an object gives 400 in *error.
std::optional<QJsonObject> readJsonObject(const HttpRequest &request, HttpResponse *error);

// A positive decimal id from a path placeholder, or none.
std::optional<qint64> idParam(const HttpRequest &request, const QString &name = QStringLiteral("id"));
// An integer query value clamped to [min, max]; `fallback` when absent or not a number.
int intQuery(const HttpRequest &request, const QString &key, int fallback, int min, int max);

// A database value as JSON: null stays null.
QJsonValue nullable(const QVariant &value);
QJsonValue nullableText(const QVariant &value);
QString isoNow();

// Collects field errors and answers 422 {"message", "errors": {field: [texts]}}.
class Validator
{
public:
    explicit Validator(const QJsonObject &body) : m_body(body) {}

    // A non-empty text (after trimming) is required.
    bool requireString(const QString &key, const QString &label = QString());
    // Optional: when present must be a text or null.
    bool optionalString(const QString &key);
    bool optionalBool(const QString &key);
    bool requireEmail(const QString &key);
    void add(const QString &key, const QString &message);

    bool ok() const { return m_errors.isEmpty(); }
    HttpResponse response() const;

private:
    QJsonObject m_body;
    QJsonObject m_errors;
    QString m_first;
};

} // namespace corvane::devpbx
