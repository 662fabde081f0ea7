/*
 * Gives each enumerator its own name as text, through one switch per enumeration. The switches
 * have no default branch, so a compiler that warns about unhandled enumerators can point here when
 * a new one is added.
 */
#include "features/sip/domain/SipEnums.h"

namespace corvane {

QString toString(SipConnectionStatus value) {
    switch (value) {
    case SipConnectionStatus::disconnected: return QStringLiteral("disconnected");
    case SipConnectionStatus::connecting: return QStringLiteral("connecting");
    case SipConnectionStatus::connected: return QStringLiteral("connected");
    case SipConnectionStatus::registered: return QStringLiteral("registered");
    case SipConnectionStatus::error: return QStringLiteral("error");
    }
    // Reached only by a number cast to the type that matches no enumerator; the result is then a
    // null string.
    return {};
}

QString toString(CallStatus value) {
    switch (value) {
    case CallStatus::ringing: return QStringLiteral("ringing");
    case CallStatus::active: return QStringLiteral("active");
    case CallStatus::held: return QStringLiteral("held");
    case CallStatus::transferring: return QStringLiteral("transferring");
    case CallStatus::ended: return QStringLiteral("ended");
    }
    return {};
}

QString toString(SipHangupSignal value) {
    switch (value) {
    case SipHangupSignal::reject: return QStringLiteral("reject");
    case SipHangupSignal::cancel: return QStringLiteral("cancel");
    case SipHangupSignal::bye: return QStringLiteral("bye");
    }
    return {};
}

} // namespace corvane
