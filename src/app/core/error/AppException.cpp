/*
 * Implements the exception values that carry a message, an optional code and an optional cause,
 * with a text form built from the first two.
 */
#include "core/error/AppException.h"

namespace corvane {

AppException::AppException(QString message, std::optional<QString> code, std::shared_ptr<const std::exception> cause)
    : m_message(std::move(message)), m_code(std::move(code)), m_cause(std::move(cause)) {}

QString AppException::toString() const {
    return QStringLiteral("AppException(") + m_code.value_or(QStringLiteral("null")) + QStringLiteral("): ") + m_message;
}

const char *AppException::what() const noexcept {
    // The bytes live in a member because the returned pointer must outlast this call; another
    // what() replaces them.
    m_what = toString().toUtf8();
    return m_what.constData();
}

NetworkException::NetworkException(QString message, std::optional<QString> code, std::optional<int> statusCode,
                                   std::shared_ptr<const std::exception> cause)
    : AppException(std::move(message), std::move(code), std::move(cause)), m_statusCode(statusCode) {}

} // namespace corvane
