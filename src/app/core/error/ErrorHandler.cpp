/*
 * Sorts a captured exception by its type and turns it into a NetworkException with a screen
 * message and a code, or into plain text. A transport failure takes a longer path: its kind
 * decides first, and only a bad response goes on to be judged by HTTP status and the server's own
 * text. The functions share no state, and each accepts a null exception_ptr, which yields "Unknown
 * error".
 */
#include "core/error/ErrorHandler.h"

#include "core/network/HttpTypes.h"
#include "core/network/TlsTrust.h"

#include <QJsonObject>

#include <stdexcept>

namespace corvane {

// Falls through from "message" to "error" when the first is absent, not a string or empty:
// {"message":"","error":"Busy"} gives "Busy". An empty result tells the caller to use its own
// wording.
QString ErrorHandler::serverText(const QJsonValue &body) {
    if (!body.isObject())
        return {};
    const QJsonObject object = body.toObject();
    const QJsonValue message = object.value(QStringLiteral("message"));
    if (message.isString() && !message.toString().isEmpty())
        return message.toString();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString() && !error.toString().isEmpty())
        return error.toString();
    return {};
}

// Settles in the switch each failure that has no usable response; badResponse alone breaks out to
// the status checks below.
static NetworkException fromTransport(const TransportError &error) {
    using Kind = TransportError::Kind;
    const auto cause = std::make_shared<TransportError>(error);
    switch (error.kind()) {
    case Kind::connectionTimeout:
    case Kind::sendTimeout:
    case Kind::receiveTimeout:
        return NetworkException(QStringLiteral("Request timed out"), QStringLiteral("TIMEOUT"));
    case Kind::badCertificate:
        // The host is filled in only by callers that know it, so the general wording below covers
        // an empty one.
        if (!error.host().isEmpty())
            return NetworkException(TlsTrust::screenText(error.host(), {QStringLiteral("invalid SSL certificate")}),
                                    QStringLiteral("BAD_CERTIFICATE"));
        return NetworkException(QStringLiteral("Invalid SSL certificate"), QStringLiteral("BAD_CERTIFICATE"));
    case Kind::cancelled:
        return NetworkException(QStringLiteral("Request cancelled"), QStringLiteral("CANCELLED"));
    case Kind::connectionError:
        return NetworkException(QStringLiteral("No internet connection"), QStringLiteral("NO_CONNECTION"));
    case Kind::unknown:
        // A connection dropped by the remote side arrives here as unknown with the socket flag
        // set, and is shown as a lost network.
        if (error.isSocketFailure())
            return NetworkException(QStringLiteral("No internet connection"), QStringLiteral("NO_CONNECTION"));
        return NetworkException(error.message().isEmpty() ? QStringLiteral("Unknown network error") : error.message(),
                                QStringLiteral("UNKNOWN"), std::nullopt, cause);
    case Kind::badResponse:
        break;
    }

    // Stays empty when the error holds no response; the comparisons with 401, 403 and 404 are then
    // false and the last return applies.
    const std::optional<int> status =
        error.response() ? std::optional<int>(error.response()->statusCode) : std::nullopt;
    const QString text = error.response() ? ErrorHandler::serverText(error.response()->body) : QString();
    if (status == 401)
        return NetworkException(QStringLiteral("Unauthorized access"), QStringLiteral("UNAUTHORIZED"), 401);
    if (status == 403)
        return NetworkException(QStringLiteral("Access forbidden"), QStringLiteral("FORBIDDEN"), 403);
    if (status == 404) {
        // The server's text is taken as the name of the thing: "Contact" becomes "Contact not
        // found".
        return NetworkException(text.isEmpty() ? QStringLiteral("Resource not found") : text + QStringLiteral(" not found"),
                                QStringLiteral("NOT_FOUND"), 404);
    }
    // The check for a value must come before the dereference. Every status from 500 up is reported
    // as 500, so a 503 reaches the caller as 500.
    if (status && *status >= 500) {
        return NetworkException(text.isEmpty() ? QStringLiteral("Server error occurred") : text,
                                QStringLiteral("SERVER_ERROR"), 500);
    }
    // Other statuses, such as 422, keep their number and the transport error as cause, but have no
    // code.
    return NetworkException(text.isEmpty() ? QStringLiteral("Request failed") : text, std::nullopt, status, cause);
}

QString ErrorHandler::describe(std::exception_ptr error) {
    try {
        // Rethrowing a null exception_ptr is undefined behaviour, so null skips the throw and
        // reaches the last return.
        if (error)
            std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

// Differs from describe() only for an AppException: here the bare message, there the form with the
// code in front.
QString ErrorHandler::message(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
}

// The handlers run from derived to base. NetworkException must precede AppException, and
// std::exception must follow the specific types, or the broader handler would take them and their
// codes would be lost.
NetworkException ErrorHandler::handle(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
        return NetworkException(QStringLiteral("Unknown error"), QStringLiteral("UNKNOWN"));
    } catch (const NetworkException &e) {
        // Already in final form, so passing an error through handle() twice does not wrap it
        // again.
        return e;
    } catch (const TransportError &e) {
        return fromTransport(e);
    } catch (const SocketFailure &) {
        return NetworkException(QStringLiteral("No internet connection"), QStringLiteral("NO_CONNECTION"));
    } catch (const TimeoutFailure &) {
        return NetworkException(QStringLiteral("Request timed out"), QStringLiteral("TIMEOUT"));
    } catch (const AppException &e) {
        return NetworkException(e.toString(), QStringLiteral("UNKNOWN"), std::nullopt,
                                std::make_shared<AppException>(e));
    } catch (const std::exception &e) {
        // Only the base type is known here, so the cause is a runtime_error holding the same text,
        // not the original object.
        return NetworkException(QString::fromUtf8(e.what()), QStringLiteral("UNKNOWN"), std::nullopt,
                                std::make_shared<std::runtime_error>(e.what()));
    } catch (...) {
        return NetworkException(QStringLiteral("Unknown error"), QStringLiteral("UNKNOWN"));
    }
}

} // namespace corvane
