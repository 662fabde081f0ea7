#pragma once

#include "core/error/AppException.h"

#include <QJsonValue>

#include <exception>

namespace corvane {

/// Turns any failure into the NetworkException that repositories throw.
/// Never throws itself.
class ErrorHandler {
public:
    static NetworkException handle(std::exception_ptr error);
    /// The server's text of an error body: "message", else "error", only when
    /// the body is a JSON object.
    static QString serverText(const QJsonValue &body);
    /// The text form a state holder keeps for a failure: an AppException's
    /// text form, another exception's what(), else "Unknown error".
    static QString describe(std::exception_ptr error);
    /// The text a screen shows for a failure: an AppException's message,
    /// another exception's what(), else "Unknown error".
    static QString message(std::exception_ptr error);
};

} // namespace corvane
