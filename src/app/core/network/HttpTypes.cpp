/*
 * Looks up and sets request headers regardless of letter case, and builds the texts of transport
 * errors. Headers are a list in insertion order, so lookups scan it and the first match counts.
 */
#include "core/network/HttpTypes.h"

namespace corvane {

QByteArray HttpRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // An absent header and one with an empty value look the same here; hasHeader() tells them
    // apart.
    return {};
}

bool HttpRequest::hasHeader(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void HttpRequest::setHeader(const QByteArray &name, const QByteArray &value) {
    for (auto &[key, current] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            // Keeps the stored spelling and position: setting "authorization" over "Authorization"
            // changes the value and adds no second entry.
            current = value;
            return;
        }
    }
    headers.append({name, value});
}

TransportError::TransportError(Kind kind, QString message, std::optional<HttpResponse> response, bool socketFailure)
    : m_kind(kind), m_message(std::move(message)), m_response(std::move(response)), m_socketFailure(socketFailure) {
    // Built now because what() is noexcept and returns a pointer into m_what. It reads the
    // members, as the parameters have been moved from.
    m_what = (toString(m_kind) + QStringLiteral(": ") + m_message).toUtf8();
}

QString toString(TransportError::Kind kind) {
    switch (kind) {
    case TransportError::Kind::connectionTimeout: return QStringLiteral("connectionTimeout");
    case TransportError::Kind::sendTimeout: return QStringLiteral("sendTimeout");
    case TransportError::Kind::receiveTimeout: return QStringLiteral("receiveTimeout");
    case TransportError::Kind::badCertificate: return QStringLiteral("badCertificate");
    case TransportError::Kind::badResponse: return QStringLiteral("badResponse");
    // The one text that differs from its enumerator's name.
    case TransportError::Kind::cancelled: return QStringLiteral("cancel");
    case TransportError::Kind::connectionError: return QStringLiteral("connectionError");
    case TransportError::Kind::unknown: return QStringLiteral("unknown");
    }
    return QStringLiteral("unknown");
}

} // namespace corvane
