/*
 * Starts an outgoing call as a coroutine and reports the outcome as a value, so a throw from
 * makeCall reaches the caller as a result with a reason. A null controller or an unregistered
 * phone ends it before anything is dialled. The outcome defaults to placed, so the success path
 * sets nothing.
 */
#include "features/call_screens/domain/PlaceCall.h"

#include "core/error/ErrorHandler.h"

#include <QCoreApplication>

namespace corvane {

QString PlaceCallResult::message() const {
    switch (outcome) {
    case Outcome::placed:
        return {};
    case Outcome::sipNotConnected:
        return QCoreApplication::translate("PlaceCall", "SIP not connected");
    case Outcome::failed:
        return QCoreApplication::translate("PlaceCall", "Call failed: %1").arg(reason);
    }
    return {};
}

// The logging category is held by reference across the co_await, so it must outlive the call; the
// other arguments live in the coroutine frame.
QCoro::Task<PlaceCallResult> placeCall(std::shared_ptr<CallOperations> calls, QString number,
                                       const QLoggingCategory &category, QString logPrefix) {
    PlaceCallResult result;
    if (!calls || calls->state().status != SipConnectionStatus::registered) {
        result.outcome = PlaceCallResult::Outcome::sipNotConnected;
        co_return result;
    }
    std::exception_ptr failure;
    try {
        co_await calls->makeCall(number);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        result.outcome = PlaceCallResult::Outcome::failed;
        result.reason = ErrorHandler::message(failure);
        qCWarning(category).noquote() << logPrefix + result.reason;
    }
    co_return result;
}

} // namespace corvane
