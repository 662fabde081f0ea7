/*
 * Runs the conference sheet's requests as coroutines on one pattern: go busy, await
 * CallOperations, report on the message bar, then update the sheet if it still exists. start
 * guards the requests that need a typed value; a merge needs none and sets busy itself. While
 * m_busy is set, the fields are locked and a second request ends at once. Failure texts go to
 * m_error, which the next accepted edit clears.
 */
#include "features/call_screens/presentation/ConferenceDialogController.h"

#include "core/utils/Logging.h"
#include "shared/widgets/MessageBarController.h"

namespace corvane {

namespace {

const QString noExtension = QStringLiteral("Please enter a conference extension");

// The bar may be destroyed while a request runs; the QPointer is then null and the text is
// dropped.
void showMessage(const QPointer<MessageBarController> &messages, const QString &text) {
    if (messages)
        messages->show(text, false);
}

} // namespace

ConferenceDialogController::ConferenceDialogController(std::shared_ptr<CallOperations> calls,
                                                       MessageBarController *messages, QObject *parent)
    : QObject(parent), m_calls(std::move(calls)), m_messages(messages) {
    // Read once: the last extension entered; the rest is followed while open.
    m_extension = m_calls->state().conferenceExtension.value_or(QString());
    // Forwarded signal to signal, because conferenceRoom, hasActiveCall and hasConsultSession read
    // the live state and the views must read them again.
    connect(m_calls.get(), &CallOperations::stateChanged, this, &ConferenceDialogController::changed);
}

QString ConferenceDialogController::conferenceRoom() const {
    return m_calls->state().conferenceRoom.value_or(QString());
}

bool ConferenceDialogController::hasActiveCall() const { return m_calls->state().hasActiveCall(); }

bool ConferenceDialogController::hasConsultSession() const { return m_calls->state().consultSession.has_value(); }

void ConferenceDialogController::setExtension(const QString &text) {
    // Unchanged text is ignored unless an error shows; setting the same text then still clears the
    // error.
    if (m_busy || (text == m_extension && m_error.isEmpty()))
        return;
    m_extension = text;
    m_error.clear();
    Q_EMIT changed();
}

void ConferenceDialogController::setNumber(const QString &text) {
    if (m_busy || (text == m_number && m_error.isEmpty()))
        return;
    m_number = text;
    m_error.clear();
    Q_EMIT changed();
}

void ConferenceDialogController::pressKey(const QString &key) {
    if (!m_busy)
        setNumber(m_number + key);
}

void ConferenceDialogController::requestClose() {
    if (!m_busy)
        Q_EMIT closeRequested();
}

// Yields the trimmed text, so " 700 " starts a request with "700" while the field keeps its
// spaces. Busy is set before the caller first suspends, so a second click gets no value and ends
// at once.
std::optional<QString> ConferenceDialogController::start(const QString &field, const QString &emptyError) {
    if (m_busy)
        return std::nullopt;
    const QString value = field.trimmed();
    if (value.isEmpty()) {
        m_error = emptyError;
        Q_EMIT changed();
        return std::nullopt;
    }
    m_busy = true;
    m_error.clear();
    Q_EMIT changed();
    return value;
}

void ConferenceDialogController::setBusy(bool busy) {
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<> ConferenceDialogController::runSendToConference() {
    const std::optional<QString> extension = start(m_extension, noExtension);
    if (!extension)
        co_return;
    // The sheet can be destroyed during the co_await. What is needed afterwards is therefore
    // copied into the coroutine frame, where the shared_ptr also keeps CallOperations alive, and
    // members are touched again only once self is known to be set.
    QPointer<ConferenceDialogController> self(this);
    const QPointer<MessageBarController> messages = m_messages;
    const std::shared_ptr<CallOperations> calls = m_calls;
    calls->setConferenceExtension(*extension);
    const bool done = co_await calls->transferToConference(*extension);
    if (done)
        showMessage(messages, QStringLiteral("Sending call to conference ") + *extension + QStringLiteral("..."));
    if (!self)
        co_return;
    if (!done) {
        m_error = QStringLiteral("Failed to transfer to conference");
        setBusy(false);
        co_return;
    }
    // Busy ends before closing is requested, as the sheet cannot be closed while busy.
    setBusy(false);
    Q_EMIT closeRequested();
}

QCoro::Task<> ConferenceDialogController::runJoinConference() {
    const std::optional<QString> extension = start(m_extension, noExtension);
    if (!extension)
        co_return;
    QPointer<ConferenceDialogController> self(this);
    const QPointer<MessageBarController> messages = m_messages;
    const std::shared_ptr<CallOperations> calls = m_calls;
    calls->setConferenceExtension(*extension);
    try {
        co_await calls->dialConference(*extension);
    } catch (const std::exception &e) {
        // The controller logs and swallows its own failures; this is a guard.
        qCWarning(lcSip).noquote() << QStringLiteral("Dial conference error: ") + QString::fromUtf8(e.what());
    }
    // No result of dialConference is read, so this path sets no error text and also closes the
    // sheet after a caught exception.
    showMessage(messages, QStringLiteral("Joining conference ") + *extension + QStringLiteral("..."));
    if (!self)
        co_return;
    setBusy(false);
    Q_EMIT closeRequested();
}

QCoro::Task<> ConferenceDialogController::runMergeConsultation() {
    if (m_busy)
        co_return;
    // Cleared before setBusy, whose changed signal then publishes both.
    m_error.clear();
    setBusy(true);
    QPointer<ConferenceDialogController> self(this);
    const QPointer<MessageBarController> messages = m_messages;
    const std::shared_ptr<CallOperations> calls = m_calls;
    const bool done = co_await calls->mergeCallsToConference();
    if (done)
        showMessage(messages, QStringLiteral("Calls merged into conference"));
    if (!self)
        co_return;
    // The error is set before busy ends, so one changed signal covers both. Unlike the other
    // requests, a successful merge leaves the sheet open.
    if (!done)
        m_error = QStringLiteral("Failed to merge calls. Please try again.");
    setBusy(false);
}

QCoro::Task<> ConferenceDialogController::runAddParticipant() {
    const std::optional<QString> number = start(m_number, QStringLiteral("Please enter a phone number"));
    if (!number)
        co_return;
    QPointer<ConferenceDialogController> self(this);
    const QPointer<MessageBarController> messages = m_messages;
    const std::shared_ptr<CallOperations> calls = m_calls;
    const bool done = co_await calls->addToConference(*number);
    if (done)
        showMessage(messages, QStringLiteral("Calling ") + *number + QStringLiteral("..."));
    if (!self)
        co_return;
    if (!done) {
        m_error = QStringLiteral("Failed to call participant. Please try again.");
        setBusy(false);
        co_return;
    }
    // Cleared directly because setNumber refuses while busy. After a failure the number stays in
    // the field for another try.
    m_number.clear();
    setBusy(false);
    Q_EMIT closeRequested();
}

} // namespace corvane
