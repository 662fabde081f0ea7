/*
 * Holds a dial pad's text, its caller-ID choice and a cached telephony status, and turns keys,
 * pastes and clicks into calls. Edits funnel through setText, which signals only real changes. The
 * call button (call) and the keyboard (handleKey) both end in placeCall, which hands the text to
 * the dialler's rules. Telephony changes arrive in onStateChanged, which refreshes the cached
 * status and opens the call screen when an outgoing session first appears.
 */
#include "features/call_screens/presentation/PhoneController.h"

#include "core/platform/Router.h"
#include "features/call_screens/domain/DialpadUtils.h"
#include "shared/widgets/MessageBarController.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace corvane {

PhoneController::PhoneController(std::shared_ptr<CallOperations> calls, std::shared_ptr<DialpadCallNotifier> dialer,
                                 std::shared_ptr<SelectedCallerIdNotifier> callerId, Router *router,
                                 MessageBarController *messages, QObject *parent)
    : QObject(parent), m_calls(std::move(calls)), m_dialer(std::move(dialer)), m_callerId(std::move(callerId)),
      m_router(router), m_messages(messages) {
    // Seeds the cached values before connecting, so a session already running when the controller
    // is created is not mistaken for a new outgoing call on the first stateChanged.
    const SipState &state = m_calls->state();
    m_hadSession = state.currentSession.has_value();
    m_status = state.status;
    m_error = state.errorMessage;
    connect(m_calls.get(), &CallOperations::stateChanged, this, &PhoneController::onStateChanged);
}

bool PhoneController::canCall() const { return m_status == SipConnectionStatus::registered; }

QString PhoneController::sipStatus() const { return toString(m_status); }

QString PhoneController::sipError() const { return m_error.value_or(QString()); }

// The labels keep the order of m_numbers, so an index into this list is also valid for
// selectCallerId.
QStringList PhoneController::callerIds() const {
    QStringList labels;
    for (const PhoneNumber &n : m_numbers)
        labels.append(n.formattedNumber.isEmpty() ? n.number : n.formattedNumber);
    return labels;
}

QVariantList PhoneController::padKeys() const {
    QVariantList keys;
    for (const auto &k : DialpadUtils::dialPadKeys())
        keys.append(QVariantMap{{QStringLiteral("key"), k.key}, {QStringLiteral("letters"), k.letters}});
    return keys;
}

void PhoneController::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void PhoneController::pressKey(const QString &key) {
    if (DialpadUtils::isDialKey(key))
        setText(NumberEditing::enterKey(m_text, key));
}

// An empty result from the editing rules leaves the text as it is and emits nothing; paste works
// the same way.
void PhoneController::backspace() {
    if (const auto next = NumberEditing::backspace(m_text))
        setText(*next);
}

void PhoneController::clear() { setText(QString()); }

void PhoneController::paste() {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    pasteText(clipboard ? clipboard->text() : QString());
}

void PhoneController::pasteText(const QString &clipboard) {
    if (const auto next = NumberEditing::paste(clipboard))
        setText(*next);
}

void PhoneController::pickNumber(const QString &number) { setText(DialpadUtils::formatUSPhone(number)); }

// Returns false for keys the dialler has no use for, so the caller can let them pass on to other
// handlers.
bool PhoneController::handleKey(int key, const QString &text) {
    switch (NumberEditing::keyAction(key, text)) {
    case NumberEditing::KeyAction::none: return false;
    case NumberEditing::KeyAction::enterKey: pressKey(text); return true;
    case NumberEditing::KeyAction::backspace: backspace(); return true;
    case NumberEditing::KeyAction::call: {
        // Enter calls whatever the status: the dialler's rules report
        // "SIP not connected" themselves.
        auto task = placeCall();
        Q_UNUSED(task);
        return true;
    }
    }
    return false;
}

void PhoneController::setFillsLastCalled(bool fills) {
    if (fills == m_fillsLastCalled)
        return;
    m_fillsLastCalled = fills;
    Q_EMIT fillsLastCalledChanged();
}

void PhoneController::call() {
    if (!canCall())
        return;
    auto task = placeCall();
    Q_UNUSED(task);
}

QCoro::Task<MakeCallResult> PhoneController::placeCall() {
    // These locals live in the coroutine frame. The shared pointer keeps the notifier alive across
    // the co_await even if the controller is destroyed meanwhile, and self turns null in that
    // case, so members are reached only through it afterwards.
    const std::shared_ptr<DialpadCallNotifier> dialer = m_dialer;
    QPointer<PhoneController> self(this);
    DialpadCallNotifier::FieldSetter field = [self](const QString &text) {
        if (self)
            self->setText(text);
    };
    // Without a setter the notifier has no way to write a last called number into this pad's text.
    if (!m_fillsLastCalled)
        field = nullptr;
    const MakeCallResult result = co_await dialer->makeCall(m_text, m_messages, field);
    if (self && result == MakeCallResult::success)
        Q_EMIT self->callSucceeded();
    co_return result;
}

void PhoneController::selectCallerId(int index) {
    // Guards against the -1 that stands for no choice as well as an index past the end of a list
    // that has since shrunk.
    if (index < 0 || index >= m_numbers.size())
        return;
    m_callerIdIndex = index;
    m_callerId->select(m_numbers.at(index).id);
    Q_EMIT callerIdsChanged();
}

void PhoneController::setPhoneNumbers(const QList<PhoneNumber> &numbers) {
    // Receiving the same list again keeps the user's choice, say index 2. A different list goes
    // back to index 0, or to -1 with no selected id when it is empty.
    const bool listChanged = numbers != m_numbers;
    if (!listChanged && (m_callerIdIndex >= 0 || m_numbers.isEmpty()))
        return;
    m_numbers = numbers;
    m_callerIdIndex = m_numbers.isEmpty() ? -1 : 0;
    m_callerId->select(m_numbers.isEmpty() ? std::nullopt : std::optional<qint64>(m_numbers.first().id));
    Q_EMIT callerIdsChanged();
}

void PhoneController::onStateChanged() {
    const SipState &state = m_calls->state();
    // stateChanged also fires for session changes, so statusChanged is emitted only when the
    // status or error text really differs.
    if (state.status != m_status || state.errorMessage != m_error) {
        m_status = state.status;
        m_error = state.errorMessage;
        Q_EMIT statusChanged();
    }
    const auto &session = state.currentSession;
    // Detects the step from no session to a session. The flag is updated before the checks below,
    // so when an outgoing call goes from ringing to active, the second notification finds
    // hadSession true and does not navigate again.
    const bool hadSession = m_hadSession;
    m_hadSession = session.has_value();
    if (hadSession || !session || session->direction != CallDirection::outbound)
        return;
    if (session->status != CallStatus::ringing && session->status != CallStatus::active)
        return;
    Q_EMIT unfocusRequested();
    // The push waits for the event loop, and the location is read at that later moment so a screen
    // already open is not pushed twice. Passing this as context drops the step if the controller
    // is destroyed first.
    QPointer<Router> router = m_router;
    QTimer::singleShot(0, this, [router] {
        if (router && router->location() != QLatin1String("/call"))
            router->push(QStringLiteral("/call"));
    });
}

} // namespace corvane
