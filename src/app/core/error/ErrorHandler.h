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
};

} // namespace corvane
