#pragma once
// Writes every request, response and error to the diagnostic log, line by line
// with the "[HTTP] " tag, as debug messages of the "corvane.http" category:
// silent unless enabled (QT_LOGGING_RULES="corvane.http.debug=true"), since
// bodies carry phone numbers and message texts. Authorization values, cookies, the bodies of
// sign-in, refresh and password-reset traffic, and any JSON value under a
// secret-looking key are masked.

#include "core/network/HttpTypes.h"

#include <QUrl>

namespace corvane {

class HttpTrafficLog {
public:
    static inline const QString tag = QStringLiteral("[HTTP] ");

    void request(const HttpRequest &request, const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers) const;
    void response(const HttpRequest &request, const QUrl &url, const HttpResponse &response) const;
    void error(const HttpRequest &request, const QUrl &url, const TransportError &error) const;

    /// Whether the bodies of requests to this path are never written.
    static bool isSensitivePath(const QString &path);
    /// The JSON text with the values of secret-looking keys replaced.
    static QString maskedJson(const QJsonValue &value);
    static QByteArray maskedHeaderValue(const QByteArray &name, const QByteArray &value);
};

} // namespace corvane
