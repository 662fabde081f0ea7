/*
 * Turns the call state into what the active-call screen shows. refresh runs on each state change
 * and caches the decision, the session and the control rows, while some getters, such as
 * holdFailure, read the live state instead. A one-second timer drives tick, which measures the
 * elapsed time that statusLine formats. User actions go the other way: to CallOperations, to the
 * local keypad state, or out as dialog signals.
 */
#include "features/call_screens/presentation/ActiveCallController.h"

#include "core/utils/TextUtils.h"

namespace corvane {

// m_calls is declared first, so it is already filled when m_secondCalls is built from it; the
// calls parameter has been moved from by then. An empty now falls back to the system clock.
ActiveCallController::ActiveCallController(std::shared_ptr<CallOperations> calls, Router *router, Now now,
                                           QObject *parent)
    : QObject(parent), m_calls(std::move(calls)), m_secondCalls(new SecondCallsController(m_calls, this)),
      m_now(now ? std::move(now) : Now([] { return QDateTime::currentDateTime(); })),
      m_leave(this, router, [this] { return activeCallDecision(m_calls->state()).leaveFor; }) {
    m_tickTimer.setInterval(tickInterval);
    connect(&m_tickTimer, &QTimer::timeout, this, &ActiveCallController::tick);
    m_tickTimer.start();
    m_typedKeysTimer.setSingleShot(true);
    m_typedKeysTimer.setInterval(typedKeysTimeout);
    connect(&m_typedKeysTimer, &QTimer::timeout, this, [this] {
        m_typedKeys.clear();
        Q_EMIT changed();
    });
    connect(m_calls.get(), &CallOperations::stateChanged, this, &ActiveCallController::refresh);
    // stateChanged reports only later changes, so the present state is taken in once here.
    refresh();
}

QString ActiveCallController::shownName() const { return m_session ? corvane::shownName(*m_session) : QString(); }

QString ActiveCallController::shownNumber() const { return m_session ? corvane::shownNumber(*m_session) : QString(); }

QString ActiveCallController::initials() const { return getInitials(shownName()); }

QString ActiveCallController::statusLine() const {
    return m_session ? callStatusLine(*m_session, m_elapsedSeconds) : QString();
}

QColor ActiveCallController::background() const {
    // Until a first session has been seen, the colour of an ended call is used.
    return callStatusColor(m_session ? m_session->status : CallStatus::ended);
}

bool ActiveCallController::conferenceBarVisible() const { return m_calls->state().conferenceRoom.has_value(); }

QString ActiveCallController::conferenceTitle() const {
    return m_session ? corvane::conferenceTitle(*m_session) : QStringLiteral("Conference (1)");
}

// Only for the call on screen: a swap leaves the other call's text behind.
QString ActiveCallController::holdFailure() const {
    const SipState &state = m_calls->state();
    if (!state.holdFailure || !state.currentSession || state.currentSession->id != state.holdFailure->callId)
        return QString();
    return state.holdFailure->text;
}

QVariantList ActiveCallController::controlRows() const {
    QVariantList rows;
    for (const QList<CallControl> &row : m_controls) {
        QVariantList items;
        for (const CallControl &c : row)
            items.append(QVariant::fromValue(c));
        // The explicit QVariant keeps the row nested; appending the bare list would splice its
        // items into rows.
        rows.append(QVariant(items));
    }
    return rows;
}

QVariantList ActiveCallController::keypadRowsList() const {
    QVariantList rows;
    for (const QStringList &row : keypadRows())
        rows.append(QVariant(row));
    return rows;
}

void ActiveCallController::activate(const QString &key) {
    if (key == QLatin1String("mute")) {
        m_calls->toggleMute();
    } else if (key == QLatin1String("keypad")) {
        m_keypadVisible = true;
        Q_EMIT changed();
    } else if (key == QLatin1String("speaker")) {
        // The result only reports whether the switch took; the published
        // session shows the outcome.
        auto task = m_calls->toggleSpeaker();
        Q_UNUSED(task);
    } else if (key == QLatin1String("hold")) {
        m_calls->toggleHold();
    } else if (key == QLatin1String("transfer")) {
        Q_EMIT transferDialogRequested();
    } else if (key == QLatin1String("conference")) {
        Q_EMIT conferenceDialogRequested();
    }
}

void ActiveCallController::pressKey(const QString &key) {
    m_calls->sendDtmf(key);
    m_typedKeys.append(key);
    // Starting a running QTimer restarts it: with 3000 ms, keys typed at 0 s and 2 s are both
    // cleared at 5 s.
    m_typedKeysTimer.start();
    Q_EMIT changed();
}

void ActiveCallController::closeKeypad() {
    m_keypadVisible = false;
    m_typedKeys.clear();
    // The keys are already gone, so a pending timeout would only emit changed once more.
    m_typedKeysTimer.stop();
    Q_EMIT changed();
}

void ActiveCallController::hangup() { m_calls->hangup(CallOperations::activeCallButton, CallOperations::busyHere); }

void ActiveCallController::tick() {
    const auto &session = m_calls->state().currentSession;
    if (!session || !session->connectedTime)
        return;
    // Connected at 12:00:00 and now 12:01:05 gives 65. A call without a connected time returns
    // above and leaves the value as it was.
    m_elapsedSeconds = session->connectedTime->secsTo(m_now());
    Q_EMIT changed();
}

void ActiveCallController::refresh() {
    const SipState &state = m_calls->state();
    m_decision = activeCallDecision(state);
    // The ids must be compared before m_session is overwritten. With no current session the last
    // one is kept, so the caller stays on screen while it leaves.
    if (state.currentSession) {
        if (m_session && m_session->id != state.currentSession->id)
            m_elapsedSeconds.reset();  // another call: no time measured for it yet
        m_session = state.currentSession;
    }
    Q_EMIT changed();
    QList<QList<CallControl>> controls = callControlRows(state);
    if (controls != m_controls) {
        // Stored before the signal, so a view that reads controlRows in its handler gets the new
        // rows.
        m_controls = std::move(controls);
        Q_EMIT controlsChanged();
    }
    if (m_decision.leaveFor)
        m_leave.request();
}

} // namespace corvane
