/*
 * Compares each published set of calls with the inbound calls it remembers and returns which
 * notifications to show, remove or report as missed. A call enters m_calls when first seen ringing
 * and leaves through finish, once it has ended or is no longer listed. The tracker shows nothing
 * itself; the caller carries out the returned effects.
 */
#include "features/desktop_alerts/domain/CallAlertTracker.h"

namespace corvane {

CallAlertEffects CallAlertTracker::onCalls(const QList<CallSession> &calls, bool inForeground) {
    CallAlertEffects effects;
    for (const CallSession &session : calls) {
        if (session.direction != CallDirection::inbound)
            continue;
        auto tracked = std::find_if(m_calls.begin(), m_calls.end(), [&](const AlertedCall &c) { return c.id == session.id; });
        if (session.status == CallStatus::ended) {
            if (tracked != m_calls.end())
                finish(session.id, effects);
            // finish has erased the entry and made the iterator invalid, so the loop must move on.
            // If the ended session is listed again it is no longer tracked, so it is not reported
            // twice.
            continue;
        }
        if (tracked == m_calls.end()) {
            // A call first seen after it stopped ringing is never tracked and so cannot become a
            // missed call.
            if (session.status != CallStatus::ringing)
                continue;
            AlertedCall call;
            call.id = session.id;
            call.callerName = session.remoteName.value_or(QString());
            call.callerNumber = session.remoteNumber;
            call.serverCallUuid = session.serverCallUuid;
            // Decided once, when the call is first seen: moving the window to the back later does
            // not raise a notification.
            call.notified = !inForeground;
            m_calls.append(call);
            if (call.notified)
                effects.showRinging.append(call);
            continue;
        }
        // The server's id may arrive after the first ringing state; a later state without it does
        // not erase it.
        if (session.serverCallUuid)
            tracked->serverCallUuid = session.serverCallUuid;
        if (session.status != CallStatus::ringing && !tracked->answered) {
            tracked->answered = true;
            if (tracked->notified) {
                // Cleared so that finish does not ask for the same removal again when the call
                // ends.
                tracked->notified = false;
                effects.cancelRinging.append(tracked->id);
            }
        }
    }
    // A call the state no longer carries has ended.
    QStringList gone;
    // Ids are collected first because finish erases from m_calls, which must not happen while it
    // is being iterated.
    for (const AlertedCall &call : std::as_const(m_calls)) {
        const bool present = std::any_of(calls.begin(), calls.end(), [&](const CallSession &s) { return s.id == call.id; });
        if (!present)
            gone.append(call.id);
    }
    for (const QString &id : std::as_const(gone))
        finish(id, effects);
    return effects;
}

void CallAlertTracker::finish(const QString &id, CallAlertEffects &effects) {
    const auto found = std::find_if(m_calls.begin(), m_calls.end(), [&](const AlertedCall &c) { return c.id == id; });
    if (found == m_calls.end())
        return;
    // Copied before the erase, which invalidates the iterator.
    const AlertedCall call = *found;
    m_calls.erase(found);
    if (call.notified)
        effects.cancelRinging.append(call.id);
    if (!call.answered && !call.declined)
        effects.missed.append(call);
}

void CallAlertTracker::declinedLocally(const QString &callId) {
    for (AlertedCall &call : m_calls) {
        // The entry stays until the call ends, so this must come before the state that drops the
        // call; afterwards there is nothing left to mark.
        if (call.id == callId)
            call.declined = true;
    }
}

bool CallAlertTracker::isRinging(const QString &callId) const {
    return std::any_of(m_calls.begin(), m_calls.end(),
                       [&](const AlertedCall &c) { return c.id == callId && !c.answered && !c.declined; });
}

} // namespace corvane
