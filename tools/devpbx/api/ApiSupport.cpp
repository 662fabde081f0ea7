/*
 * Turns request input into checked values and builds the error answers that go with them. Parsing
 * comes first and fails with 400; field checks then run on the parsed object and gather their
 * messages, which response() sends as one 422. Checks leave the body unchanged, so a caller that
 * wants trimmed text trims it again.
 */
#include "ApiSupport.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QUrlQuery>

namespace corvane::devpbx {

HttpResponse unauthenticated()
{
    return HttpResponse::error(401, QStringLiteral("Unauthenticated."));
}

HttpResponse notFound(const QString &what)
{
    return HttpResponse::error(404, what);
}

std::optional<QJsonObject> readJsonObject(const HttpRequest &request, HttpResponse *error)
{
    // Tested before the content type, so a request without a body passes whatever type it
    // declares; required fields are then reported by the Validator.
    if (request.body.trimmed().isEmpty())
        return QJsonObject{};
    const QByteArray type = request.header("content-type").toLower();
    if (type.startsWith("application/x-www-form-urlencoded")) {
        QJsonObject out;
        // Plus signs become spaces before percent-decoding, so an encoded plus survives: "a+b%2Bc"
        // gives "a b+c". For a repeated key the last value stays.
        const QUrlQuery form(QString::fromUtf8(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
        for (const auto &item : form.queryItems(QUrl::FullyDecoded))
            out.insert(item.first, item.second);
        return out;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = HttpResponse::error(400, QStringLiteral("Malformed JSON body: %1 at offset %2")
                                              .arg(parseError.errorString()).arg(parseError.offset));
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = HttpResponse::error(400, QStringLiteral("The JSON body must be an object"));
        return std::nullopt;
    }
    return doc.object();
}

std::optional<qint64> idParam(const HttpRequest &request, const QString &name)
{
    const QString text = request.params.value(name);
    // Fifteen digits always fit a qint64, so the conversion below cannot overflow. "007" gives 7,
    // while "0", "-3" and an empty text give none.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,15}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const qint64 id = text.toLongLong();
    if (id <= 0)
        return std::nullopt;
    return id;
}

int intQuery(const HttpRequest &request, const QString &key, int fallback, int min, int max)
{
    bool ok = false;
    // With a range of 1 to 100, "500" gives 100. Text that is no number or exceeds an int gives
    // the fallback, which is returned without clamping. min must not exceed max.
    const int value = request.queryValue(key).toInt(&ok);
    if (!ok)
        return fallback;
    return std::clamp(value, min, max);
}

QJsonValue nullable(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    // Keeps the value's own type, so the number 5 stays a number; nullableText would give "5".
    return QJsonValue::fromVariant(value);
}

QJsonValue nullableText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    return value.toString();
}

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

namespace {
QString labelOf(const QString &key)
{
    // "device_name" reads as "device name" in messages. The copy is needed because replace changes
    // the string in place.
    return QString(key).replace(QLatin1Char('_'), QLatin1Char(' '));
}
} // namespace

void Validator::add(const QString &key, const QString &message)
{
    // A field without errors yet gives an empty array. The array is a copy, so it has to be
    // inserted again after the append. m_first keeps the earliest message, making the order of
    // checks decide the answer's main text.
    QJsonArray list = m_errors.value(key).toArray();
    list.append(message);
    m_errors.insert(key, list);
    if (m_first.isEmpty())
        m_first = message;
}

bool Validator::requireString(const QString &key, const QString &label)
{
    const QJsonValue v = m_body.value(key);
    const QString name = label.isEmpty() ? labelOf(key) : label;
    // Missing, null and blank values share the "required" message; a number or bool goes on to the
    // type message. Either way a field gets one error from this check.
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty())) {
        add(key, QStringLiteral("The %1 field is required.").arg(name));
        return false;
    }
    if (!v.isString()) {
        add(key, QStringLiteral("The %1 field must be a string.").arg(name));
        return false;
    }
    return true;
}

bool Validator::optionalString(const QString &key)
{
    const QJsonValue v = m_body.value(key);
    if (v.isUndefined() || v.isNull() || v.isString())
        return true;
    add(key, QStringLiteral("The %1 field must be a string.").arg(labelOf(key)));
    return false;
}

bool Validator::optionalBool(const QString &key)
{
    const QJsonValue v = m_body.value(key);
    // Strictly a JSON bool: 0, 1 and the text "true" are refused, which includes values from a
    // form body.
    if (v.isUndefined() || v.isNull() || v.isBool())
        return true;
    add(key, QStringLiteral("The %1 field must be true or false.").arg(labelOf(key)));
    return false;
}

bool Validator::requireEmail(const QString &key)
{
    // Stops here on a missing or non-text value, so the field does not also get the format
    // message.
    if (!requireString(key))
        return false;
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!email.match(m_body.value(key).toString().trimmed()).hasMatch()) {
        add(key, QStringLiteral("The %1 field must be a valid email address.").arg(labelOf(key)));
        return false;
    }
    return true;
}

// Meant for when ok() is false; without errors the message would be empty.
HttpResponse Validator::response() const
{
    return HttpResponse::json(422, QJsonObject{{QStringLiteral("message"), m_first},
                                               {QStringLiteral("errors"), m_errors}});
}

} // namespace corvane::devpbx
