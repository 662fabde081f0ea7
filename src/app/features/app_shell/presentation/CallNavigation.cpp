/*
 * Maps telephony states to navigation steps without touching the router or keeping state of its
 * own. One function compares two successive states, the other looks at a single state to find a
 * call that is already there. Both put answering ahead of ringing, so a call being answered does
 * not bring the incoming screen back.
 */
#include "features/app_shell/presentation/CallNavigation.h"

namespace corvane {

namespace {
const QString kCall = QStringLiteral("/call");
const QString kIncoming = QStringLiteral("/incoming-call");
const QString kPhone = QStringLiteral("/phone");

// An absent session matches no status.
bool is(const std::optional<CallSessionView> &s, const char *status) {
    return s && s->status == QLatin1String(status);
}
} // namespace

// The start of answering returns early, and the other rules need different current sessions, so
// the list holds at most one step. If session "a" goes from ringing to active, only rule 4 fires
// and leads to "/call".
QList<NavigationStep> callStateNavigation(const std::optional<CallStateView> &prevState, const CallStateView &next) {
    QList<NavigationStep> steps;
    const bool prevAnswering = prevState && prevState->isAnswering;
    const std::optional<CallSessionView> prev = prevState ? prevState->currentSession : std::nullopt;
    const std::optional<CallSessionView> now = next.currentSession;

    // 1. Answer started: straight to the call screen, nothing else.
    if (next.isAnswering && !prevAnswering) {
        steps.append({kCall, {kCall}, {}, false});
        return steps;
    }
    // 2. New incoming call.
    if (now && now->inbound && now->status == QLatin1String("ringing") && !next.isAnswering
        && (!prev || prev->id != now->id || (!is(prev, "ringing") && !is(prev, "active")))) {
        steps.append({kIncoming, {kIncoming, kCall}, {}, false});
    }
    // 3. New outgoing call.
    if (now && !now->inbound && now->status == QLatin1String("ringing")
        && (!prev || prev->id != now->id || !is(prev, "ringing"))) {
        steps.append({kCall, {kCall}, {}, true});
    }
    // 4. Call connected.
    if (is(now, "active") && (!prev || !is(prev, "active")))
        steps.append({kCall, {kCall}, {}, true});
    // 5. Call finished.
    if ((is(now, "ended") || (!now && prev)) && (is(prev, "active") || is(prev, "ringing") || prevAnswering))
        steps.append({kPhone, {}, {kCall, kIncoming}, false});
    return steps;
}

std::optional<NavigationStep> existingCallNavigation(const CallStateView &state) {
    // Checked first, so a second inbound call ringing during an active one leads to the call
    // screen.
    if (state.isAnswering || state.hasActiveCall)
        return NavigationStep{kCall, {kCall}, {}, false};
    if (state.currentSession && state.currentSession->inbound && state.currentSession->status == QLatin1String("ringing"))
        return NavigationStep{kIncoming, {kIncoming, kCall}, {}, false};
    return std::nullopt;
}

} // namespace corvane
