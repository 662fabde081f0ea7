#pragma once
// The application's error values. Repositories throw NetworkException (made by
// ErrorHandler::handle); state holders keep its message for the screens.

#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace corvane {

class AppException : public std::exception {
public:
    AppException(QString message, std::optional<QString> code = std::nullopt,
                 std::shared_ptr<const std::exception> cause = nullptr);

    const QString &message() const { return m_message; }
    const std::optional<QString> &code() const { return m_code; }
    /// The transport error it came from, when there was one.
    const std::shared_ptr<const std::exception> &cause() const { return m_cause; }

    /// "AppException(" + code + "): " + message
    virtual QString toString() const;
    const char *what() const noexcept override;

private:
    QString m_message;
    std::optional<QString> m_code;
    std::shared_ptr<const std::exception> m_cause;
    mutable QByteArray m_what;
};

class NetworkException : public AppException {
public:
    NetworkException(QString message, std::optional<QString> code = std::nullopt,
                     std::optional<int> statusCode = std::nullopt,
                     std::shared_ptr<const std::exception> cause = nullptr);

    const std::optional<int> &statusCode() const { return m_statusCode; }

private:
    std::optional<int> m_statusCode;
};

} // namespace corvane
