/*
 * Takes a dialled text through to a placed call and reports the outcome both as a result value
 * and, when something needs saying, as a message. The text is reduced to its raw form, an empty
 * one offers the last number, then registration is checked, the number is stored and placeCall is
 * awaited.
 */
#include "features/call_screens/domain/DialpadCallNotifier.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"
#include "features/call_screens/domain/DialpadUtils.h"
#include "features/call_screens/domain/PlaceCall.h"
#include "features/calls/data/CallsRepository.h"
#include "shared/widgets/MessageBarController.h"

namespace corvane {

QString toString(MakeCallResult value) {
    switch (value) {
    case MakeCallResult::success: return QStringLiteral("success");
    case MakeCallResult::emptyNumber: return QStringLiteral("emptyNumber");
    case MakeCallResult::filledLastCalled: return QStringLiteral("filledLastCalled");
    case MakeCallResult::sipNotConnected: return QStringLiteral("sipNotConnected");
    case MakeCallResult::callFailed: return QStringLiteral("callFailed");
    }
    return {};
}

namespace {

void show(const QPointer<MessageBarController> &messages, const QString &text, bool isError) {
    // The message bar may be destroyed while the call is being placed; the QPointer then reads as
    // null and the message is dropped.
    if (messages)
        messages->show(text, isError, DialpadCallNotifier::messageDuration);
}

} // namespace

DialpadCallNotifier::DialpadCallNotifier(std::shared_ptr<CallOperations> calls,
                                         std::shared_ptr<CallsRepository> calls_repository, QObject *parent)
    : QObject(parent), m_calls(std::move(calls)), m_repository(std::move(calls_repository)) {}

QCoro::Task<MakeCallResult> DialpadCallNotifier::makeCall(QString text, QPointer<MessageBarController> messages,
                                                         FieldSetter field) {
    // Trimming matters for text with "*", "#" or "+", which getRawDigits returns whole, spaces
    // included: " *72 " becomes "*72".
    const QString raw = DialpadUtils::getRawDigits(text.trimmed());
    if (raw.isEmpty()) {
        const std::optional<QString> last = m_repository ? m_repository->getLastCalledNumber() : std::nullopt;
        if (last && !last->isEmpty() && field) {
            // The number is only filled in, not called; a further makeCall with the filled text is
            // needed to dial it.
            field(DialpadUtils::formatUSPhone(*last));
            co_return MakeCallResult::filledLastCalled;
        }
        show(messages, QStringLiteral("Please enter a number"), false);
        co_return MakeCallResult::emptyNumber;
    }
    if (!m_calls || m_calls->state().status != SipConnectionStatus::registered) {
        show(messages, PlaceCallResult{PlaceCallResult::Outcome::sipNotConnected, {}}.message(), true);
        co_return MakeCallResult::sipNotConnected;
    }
    // Stored before the attempt, so a call that fails can still be offered again from an empty
    // field. An unregistered line has already returned and leaves the stored number alone.
    if (m_repository)
        m_repository->saveLastCalledNumber(raw);
    // The controller outlives every screen; the messages target is guarded.
    const PlaceCallResult result = co_await placeCall(m_calls, raw, lcSip(), QStringLiteral("Dial pad call failed: "));
    if (result.placed())
        co_return MakeCallResult::success;
    show(messages, result.message(), true);
    // placeCall can itself report a missing connection despite the check above, so that outcome is
    // kept apart from other failures.
    co_return result.outcome == PlaceCallResult::Outcome::sipNotConnected ? MakeCallResult::sipNotConnected
                                                                          : MakeCallResult::callFailed;
}

} // namespace corvane
