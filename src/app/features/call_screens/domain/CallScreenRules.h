#pragma once
// The rules of the incoming-call and active-call screens as plain functions
// of the published telephony state: what each screen shows, when it leaves,
// the caller line, the status line and colour, and the in-call controls.

#include "features/sip/domain/SipState.h"

#include <QColor>
#include <QList>
#include <QObject>

#include <optional>

namespace corvane {

/// What a call screen shows.
enum class CallScreenContent {
    progress,    ///< a bare progress indicator (the screen is about to leave)
    connecting,  ///< a progress indicator with "Connecting..."
    incoming,    ///< the incoming-call layout
    call,        ///< the call layout
};
QString toString(CallScreenContent value);

struct CallScreenDecision {
    CallScreenContent content = CallScreenContent::progress;
    /// Where the screen goes after the current frame, when it no longer fits.
    std::optional<QString> leaveFor;
    bool operator==(const CallScreenDecision &) const = default;
};

CallScreenDecision incomingCallDecision(const SipState &state);
CallScreenDecision activeCallDecision(const SipState &state);

/// `remoteName` when there is one, else `remoteNumber`.
QString shownName(const CallSession &session);
/// The number under a shown name; empty when the number itself is the name.
QString shownNumber(const CallSession &session);

/// "05:09"; with hours from one hour on: "01:02:03". Negative counts as 0.
QString formatElapsed(qint64 seconds);

/// The status text of a call: "Connecting..." / "Calling..." while ringing
/// (inbound / outbound), "Connected", "On Hold", "Transferring...", "Call Ended".
QString callStatusText(const CallSession &session);

/// The line under the caller: "On hold by <name>" while the far end holds
/// an active call; the elapsed time while the call is active and connected
/// and a time has been measured; else the status text.
QString callStatusLine(const CallSession &session, std::optional<qint64> elapsedSeconds);

/// The line of a second call beside the current one: "On Hold", or its
/// status text.
QString secondCallStatusText(const CallSession &session);

/// The call screen's background for a status (dark blue, green, amber, purple).
QColor callStatusColor(CallStatus status);

/// "Conference (" + participants + 1 + ")".
QString conferenceTitle(const CallSession &session);

/// One round control of the call layout.
struct CallControl {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool highlighted MEMBER highlighted)
public:
    QString key;    ///< "mute", "keypad", "speaker", "hold", "transfer", "conference"
    QString label;
    QString icon;   ///< icon name of the shared icon set
    bool highlighted = false;
    bool operator==(const CallControl &) const = default;
};

/// The two control rows for the published state (empty without a call).
QList<QList<CallControl>> callControlRows(const SipState &state);

/// The in-call keypad keys, row by row.
QList<QStringList> keypadRows();

} // namespace corvane
