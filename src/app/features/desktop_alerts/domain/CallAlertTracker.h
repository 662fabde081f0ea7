#pragma once
// Which incoming calls get a desktop notification: a call ringing while the
// window is not in front gets one with Accept and Decline; a call that stops
// ringing without being answered or declined here is a missed call.

#include "features/sip/domain/SipState.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvane {

struct AlertedCall {
    QString id;
    QString callerName;  ///< empty when the call has no display name
    QString callerNumber;
    std::optional<QString> serverCallUuid;
    bool answered = false;
    bool declined = false;
    bool notified = false;  ///< its ringing notification is up

    bool operator==(const AlertedCall &) const = default;
};

struct CallAlertEffects {
    QList<AlertedCall> showRinging;
    QStringList cancelRinging;  ///< call ids
    QList<AlertedCall> missed;

    bool operator==(const CallAlertEffects &) const = default;
};

class CallAlertTracker {
public:
    /// The calls of one published telephony state (the current and the
    /// waiting session); `inForeground`: the window is shown and focused.
    CallAlertEffects onCalls(const QList<CallSession> &calls, bool inForeground);
    /// This client hung up or declined the call: it is not missed.
    void declinedLocally(const QString &callId);
    bool isRinging(const QString &callId) const;

private:
    void finish(const QString &id, CallAlertEffects &effects);

    QList<AlertedCall> m_calls;
};

} // namespace corvane
