/*
 * Runs the transfer sheet: edits the destination, then sends it as a blind or an attended
 * transfer. Both coroutines pass through startRequest, which validates the text and sets m_busy,
 * and must end by clearing that flag, through finishFailed or on success just before asking the
 * sheet to close. While m_busy is set, edits, closing and further requests are ignored.
 */
#include "features/call_screens/presentation/TransferDialogController.h"

#include "shared/widgets/MessageBarController.h"

namespace corvane {

TransferDialogController::TransferDialogController(std::shared_ptr<CallOperations> calls,
                                                   MessageBarController *messages, QObject *parent)
    : QObject(parent), m_calls(std::move(calls)), m_messages(messages) {}

void TransferDialogController::setDestination(const QString &text) {
    // Setting the same text again still goes through while an error is showing, so that the error
    // is cleared.
    if (m_busy || (text == m_destination && m_error.isEmpty()))
        return;
    m_destination = text;
    m_error.clear();
    Q_EMIT changed();
}

void TransferDialogController::pressKey(const QString &key) {
    if (!m_busy)
        setDestination(m_destination + key);
}

void TransferDialogController::requestClose() {
    if (!m_busy)
        Q_EMIT closeRequested();
}

// Claims the sheet for one request and returns the trimmed destination, so " 201 " gives "201"
// while the field keeps its spaces. An empty result means stop: silently when a request is already
// running, or with emptyError shown when nothing was entered.
std::optional<QString> TransferDialogController::startRequest(const QString &emptyError) {
    if (m_busy)
        return std::nullopt;
    const QString destination = m_destination.trimmed();
    if (destination.isEmpty()) {
        m_error = emptyError;
        Q_EMIT changed();
        return std::nullopt;
    }
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    return destination;
}

// Leaves the sheet open with the destination intact, so the user can try again.
void TransferDialogController::finishFailed(const QString &error) {
    m_busy = false;
    m_error = error;
    Q_EMIT changed();
}

QCoro::Task<> TransferDialogController::runBlindTransfer() {
    const std::optional<QString> destination = startRequest(QStringLiteral("Please enter a destination"));
    if (!destination)
        co_return;
    // The copies let the coroutine outlive the controller: calls keeps the telephony object alive
    // during the wait, while the two QPointers turn null if their objects are destroyed.
    QPointer<TransferDialogController> self(this);
    const QPointer<MessageBarController> messages = m_messages;
    const std::shared_ptr<CallOperations> calls = m_calls;
    const bool done = co_await calls->blindTransfer(*destination);
    // The message shows even when the call screen went away meanwhile.
    if (done && messages)
        messages->show(QStringLiteral("Call transferred to ") + *destination, false);
    if (!self)
        co_return;
    if (!done) {
        finishFailed(QStringLiteral("Transfer failed. Please try again."));
        co_return;
    }
    // Busy is cleared before closeRequested, since requestClose and edits are ignored while it is
    // set.
    m_busy = false;
    Q_EMIT changed();
    Q_EMIT closeRequested();
}

// Follows the same steps as the blind transfer, but success here means only that the consultation
// call was started, as the message says.
QCoro::Task<> TransferDialogController::runAttendedTransfer() {
    const std::optional<QString> destination = startRequest(QStringLiteral("Please enter a destination"));
    if (!destination)
        co_return;
    QPointer<TransferDialogController> self(this);
    const QPointer<MessageBarController> messages = m_messages;
    const std::shared_ptr<CallOperations> calls = m_calls;
    // From here on members may be touched only after the self check; the message uses just the
    // local copies.
    const bool done = co_await calls->initiateAttendedTransfer(*destination);
    if (done && messages)
        messages->show(QStringLiteral("Calling ") + *destination + QStringLiteral(" for consultation..."), false);
    if (!self)
        co_return;
    if (!done) {
        finishFailed(QStringLiteral("Failed to initiate transfer. Please try again."));
        co_return;
    }
    m_busy = false;
    Q_EMIT changed();
    Q_EMIT closeRequested();
}

} // namespace corvane
