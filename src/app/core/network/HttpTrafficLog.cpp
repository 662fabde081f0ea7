/*
 * Turns HTTP requests, responses and failures into tagged debug lines with secrets replaced by a
 * fixed mask. The request, response and error methods collect their lines in a list, pass headers
 * and bodies through the masking helpers and hand the joined text to writeLines(). A body is
 * judged first by the request's path, which can hide it whole, and then by JSON key or form field
 * name.
 */
#include "core/network/HttpTrafficLog.h"

#include "core/utils/Logging.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace corvane {

namespace {

const QString kMasked = QStringLiteral("***");

// The pattern matches anywhere in the key and in either case, so "refreshToken" and
// "user_password" count as secret. Only "auth" must be the whole key: "author" stays readable.
bool isSecretKey(const QString &key) {
    static const QRegularExpression pattern(QStringLiteral("pass|token|secret|credential|^auth$|signature|api_key"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern.match(key).hasMatch();
}

// Copies the value recursively. A secret key hides all that is under it, nested objects and arrays
// included: {"id":7,"tokens":["a","b"]} becomes {"id":7,"tokens":"***"}. A null under such a key
// stays null, so the log still shows that no value was there.
QJsonValue mask(const QJsonValue &value) {
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it)
            out.insert(it.key(), isSecretKey(it.key()) && !it.value().isNull() ? QJsonValue(kMasked) : mask(it.value()));
        return out;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const auto &item : value.toArray())
            out.append(mask(item));
        return out;
    }
    return value;
}

// Splits the joined text again, since a form value may itself hold line breaks and each output
// line has to carry the tag.
void writeLines(const QString &text) {
    const auto lines = text.split(QLatin1Char('\n'));
    for (const auto &line : lines)
        qCDebug(lcHttp).noquote() << HttpTrafficLog::tag + line;
}

QString bodyText(const HttpRequest &request) {
    if (std::holds_alternative<std::monostate>(request.body))
        return {};
    // Comes before the body is looked at, so on these paths not even JSON keys or form field names
    // are written.
    if (HttpTrafficLog::isSensitivePath(request.path))
        return kMasked;
    if (const auto *json = std::get_if<QJsonValue>(&request.body))
        return HttpTrafficLog::maskedJson(*json);
    const auto &form = std::get<MultipartForm>(request.body);
    QStringList parts;
    for (const auto &part : form.parts) {
        if (!part.fileName.isEmpty())
            parts << QStringLiteral("%1=<file %2, %3, %4 bytes>").arg(part.name, part.fileName, part.contentType).arg(part.data.size());
        else
            parts << QStringLiteral("%1=%2").arg(part.name, isSecretKey(part.name) ? kMasked : QString::fromUtf8(part.data));
    }
    return QStringLiteral("multipart: ") + parts.join(QStringLiteral(", "));
}

} // namespace

bool HttpTrafficLog::isSensitivePath(const QString &path) {
    static const QStringList sensitive = {
        QStringLiteral("/auth/login"),          QStringLiteral("/auth/refresh"),
        QStringLiteral("/auth/forgot-password"), QStringLiteral("/auth/validate-reset-token"),
        QStringLiteral("/auth/reset-password"),  QStringLiteral("/telephony/config"),
        QStringLiteral("/broadcasting/auth"),    QStringLiteral("/me/profile/password"),
    };
    // A substring test, since the path may carry a prefix or be an absolute URL: "/api/auth/login"
    // matches "/auth/login".
    for (const auto &p : sensitive) {
        if (path.contains(p))
            return true;
    }
    return false;
}

QString HttpTrafficLog::maskedJson(const QJsonValue &value) {
    const QJsonValue masked = mask(value);
    if (masked.isObject())
        return QString::fromUtf8(QJsonDocument(masked.toObject()).toJson(QJsonDocument::Compact));
    if (masked.isArray())
        return QString::fromUtf8(QJsonDocument(masked.toArray()).toJson(QJsonDocument::Compact));
    // QJsonDocument holds only an object or an array, so a bare scalar goes through QVariant: 42
    // gives "42", and null gives an empty text.
    return masked.toVariant().toString();
}

QByteArray HttpTrafficLog::maskedHeaderValue(const QByteArray &name, const QByteArray &value) {
    // Header names are case-insensitive, so "Authorization" and "authorization" must both be
    // caught.
    const QByteArray lower = name.toLower();
    if (lower == "authorization" || lower == "cookie" || lower == "set-cookie" || lower == "proxy-authorization")
        return kMasked.toUtf8();
    return value;
}

void HttpTrafficLog::request(const HttpRequest &request, const QUrl &url,
                             const QList<QPair<QByteArray, QByteArray>> &headers) const {
    QStringList lines;
    lines << QStringLiteral("--> %1 %2").arg(QString::fromLatin1(request.method), url.toString());
    for (const auto &[name, value] : headers)
        lines << QStringLiteral("%1: %2").arg(QString::fromLatin1(name), QString::fromUtf8(maskedHeaderValue(name, value)));
    const QString body = bodyText(request);
    if (!body.isEmpty())
        lines << body;
    lines << QStringLiteral("--> END %1").arg(QString::fromLatin1(request.method));
    writeLines(lines.join(QLatin1Char('\n')));
}

void HttpTrafficLog::response(const HttpRequest &request, const QUrl &url, const HttpResponse &response) const {
    QStringList lines;
    lines << QStringLiteral("<-- %1 %2").arg(response.statusCode).arg(url.toString());
    for (const auto &[name, value] : response.headers)
        lines << QStringLiteral("%1: %2").arg(QString::fromLatin1(name), QString::fromUtf8(maskedHeaderValue(name, value)));
    // The decoded body is Undefined both when empty and when not JSON, so the raw bytes are tested
    // first. What isn't JSON is shown by its size only.
    if (!response.rawBody.isEmpty()) {
        if (isSensitivePath(request.path))
            lines << kMasked;
        else if (!response.body.isUndefined())
            lines << maskedJson(response.body);
        else
            lines << QStringLiteral("<%1 bytes, not JSON>").arg(response.rawBody.size());
    }
    lines << QStringLiteral("<-- END HTTP");
    writeLines(lines.join(QLatin1Char('\n')));
}

void HttpTrafficLog::error(const HttpRequest &request, const QUrl &url, const TransportError &error) const {
    QStringList lines;
    lines << QStringLiteral("<-- ERROR %1 %2: %3").arg(toString(error.kind()), url.toString(), error.message());
    // Without a response, as when the connection failed, the first line is all there is to write.
    if (error.response()) {
        const auto &response = *error.response();
        lines << QStringLiteral("status %1").arg(response.statusCode);
        if (!response.rawBody.isEmpty()) {
            if (isSensitivePath(request.path))
                lines << kMasked;
            else if (!response.body.isUndefined())
                lines << maskedJson(response.body);
            else
                lines << QStringLiteral("<%1 bytes, not JSON>").arg(response.rawBody.size());
        }
    }
    writeLines(lines.join(QLatin1Char('\n')));
}

} // namespace corvane
