/*
 * Turns the published telephony state into what the call screens show: which layout, where to go
 * when the screen no longer fits, the caller and status lines, the background colour and the
 * control rows. The functions keep no state and change nothing, so a screen can call them again
 * after each state change. The two decision functions have to agree, since each may send the user
 * to the route the other one handles.
 */
#include "features/call_screens/domain/CallScreenRules.h"

namespace corvane {

QString toString(CallScreenContent value) {
    // There is no default label, so compilers that warn about unhandled enumerators can point out
    // a new value. A value outside the enum gives a null string.
    switch (value) {
    case CallScreenContent::progress: return QStringLiteral("progress");
    case CallScreenContent::connecting: return QStringLiteral("connecting");
    case CallScreenContent::incoming: return QStringLiteral("incoming");
    case CallScreenContent::call: return QStringLiteral("call");
    }
    return {};
}

CallScreenDecision incomingCallDecision(const SipState &state) {
    const auto &session = state.currentSession;
    // Tested before the session, because an answer on its way leads to the call screen even when
    // there is no current session.
    if (state.isAnswering)
        return {CallScreenContent::progress, QStringLiteral("/call")};
    if (session && session->direction == CallDirection::inbound) {
        if (session->status == CallStatus::active)
            return {CallScreenContent::progress, QStringLiteral("/call")};
        if (session->status != CallStatus::ended)
            return {CallScreenContent::incoming, std::nullopt};
    }
    // Reached with no session, an ended inbound one or an outbound one.
    return {CallScreenContent::progress, QStringLiteral("/phone")};
}

CallScreenDecision activeCallDecision(const SipState &state) {
    const auto &session = state.currentSession;
    // Matches the answering case of incomingCallDecision, which sends the user to /call. Without
    // this branch a missing session would send them straight on to /phone while the answer is
    // still under way.
    if (!session && state.isAnswering)
        return {CallScreenContent::connecting, std::nullopt};
    if (session && session->status != CallStatus::ended)
        return {CallScreenContent::call, std::nullopt};
    return {CallScreenContent::progress, QStringLiteral("/phone")};
}

QString shownName(const CallSession &session) {
    // Trimming serves only the test: a name of blanks falls back to the number, while a real name
    // is returned with its spaces intact.
    if (session.remoteName && !session.remoteName->trimmed().isEmpty())
        return *session.remoteName;
    return session.remoteNumber;
}

QString shownNumber(const CallSession &session) {
    // Compares the texts, so the number is also hidden when the remote name is exactly the same
    // string as the number.
    return shownName(session) == session.remoteNumber ? QString() : session.remoteNumber;
}

QString formatElapsed(qint64 seconds) {
    if (seconds < 0)
        seconds = 0;
    // For 3723 seconds: 3723 / 3600 = 1 hour, the remaining 123 / 60 = 2 minutes, and 3723 % 60 =
    // 3 seconds, giving "01:02:03". Two digits is a minimum width, so 100 hours shows as
    // "100:00:00".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    const qint64 secs = seconds % 60;
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    const QString minSec = two(minutes) + QLatin1Char(':') + two(secs);
    return hours > 0 ? two(hours) + QLatin1Char(':') + minSec : minSec;
}

QString callStatusText(const CallSession &session) {
    switch (session.status) {
    case CallStatus::ringing:
        return session.direction == CallDirection::inbound ? QStringLiteral("Connecting...")
                                                           : QStringLiteral("Calling...");
    case CallStatus::active: return QStringLiteral("Connected");
    case CallStatus::held: return QStringLiteral("On Hold");
    case CallStatus::transferring: return QStringLiteral("Transferring...");
    case CallStatus::ended: return QStringLiteral("Call Ended");
    }
    return {};
}

QString callStatusLine(const CallSession &session, std::optional<qint64> elapsedSeconds) {
    // The remote hold is tested before the elapsed time, so the timer gives way to the hold text.
    // A call that is not active skips both and shows its plain status.
    if (session.status == CallStatus::active && session.isHeldByRemote)
        return QStringLiteral("On hold by ") + shownName(session);
    if (session.status == CallStatus::active && session.connectedTime && elapsedSeconds)
        return formatElapsed(*elapsedSeconds);
    return callStatusText(session);
}

// Gives the same text as callStatusLine without a measured time, so an active second call reads
// "Connected" and not a running clock.
QString secondCallStatusText(const CallSession &session) {
    if (session.isHeldByRemote && session.status == CallStatus::active)
        return QStringLiteral("On hold by ") + shownName(session);
    return callStatusText(session);
}

QColor callStatusColor(CallStatus status) {
    switch (status) {
    // QColor built from a QRgb value ignores the alpha bits, so these colours are opaque whatever
    // the leading byte says.
    case CallStatus::ringing: return QColor(0xFF1E3A8A);       // dark blue
    case CallStatus::active: return QColor(0xFF065F46);        // dark green
    case CallStatus::held: return QColor(0xFF92400E);          // dark amber
    case CallStatus::transferring: return QColor(0xFF4C1D95);  // dark purple
    // An ended call shares the final colour with any value outside the enum.
    case CallStatus::ended: break;
    }
    return QColor(0xFF1E293B);
}

QString conferenceTitle(const CallSession &session) {
    // Two listed participants give "Conference (3)"; an empty list gives "Conference (1)".
    return QStringLiteral("Conference (%1)").arg(session.conferenceParticipants.size() + 1);
}

QList<QList<CallControl>> callControlRows(const SipState &state) {
    if (!state.currentSession)
        return {};
    const CallSession &s = *state.currentSession;
    const bool conference = state.conferenceRoom.has_value();
    // The keys and their order stay fixed while labels, icons and highlights follow the state, so
    // a control should be recognised by its key: "hold" is still "hold" when its label reads
    // "Resume".
    return {
        {
            {QStringLiteral("mute"), QStringLiteral("Mute"), s.isMuted ? QStringLiteral("mic_off") : QStringLiteral("mic"),
             s.isMuted},
            {QStringLiteral("keypad"), QStringLiteral("Keypad"), QStringLiteral("dialpad"), false},
            {QStringLiteral("speaker"), QStringLiteral("Speaker"),
             s.isSpeakerOn ? QStringLiteral("volume_up") : QStringLiteral("volume_down"), s.isSpeakerOn},
        },
        {
            {QStringLiteral("hold"), s.isOnHold ? QStringLiteral("Resume") : QStringLiteral("Hold"),
             s.isOnHold ? QStringLiteral("play") : QStringLiteral("pause"), s.isOnHold},
            {QStringLiteral("transfer"), QStringLiteral("Transfer"), QStringLiteral("phone_forwarded"),
             state.isTransferring},
            {QStringLiteral("conference"), QStringLiteral("Conf"), QStringLiteral("group"), conference},
        },
    };
}

QList<QStringList> keypadRows() {
    return {
        {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
        {QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6")},
        {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")},
        {QStringLiteral("*"), QStringLiteral("0"), QStringLiteral("#")},
    };
}

} // namespace corvane
