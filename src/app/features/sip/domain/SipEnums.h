#pragma once
// Enumerations of the telephony engine, each with one text converter giving
// the value's name ("registered", "ringing", "reject").

#include <corvane/sip/Call.h>

#include <QString>

namespace corvane {

/// Ordered: screens compare by position.
enum class SipConnectionStatus { disconnected, connecting, connected, registered, error };

/// The user agent's own: "inbound" or "outbound" (`sip::toString`).
using CallDirection = sip::CallDirection;

/// Ordered: screens compare by position.
enum class CallStatus { ringing, active, held, transferring, ended };

/// What a local hang-up sends.
enum class SipHangupSignal { reject, cancel, bye };

QString toString(SipConnectionStatus value);
QString toString(CallStatus value);
QString toString(SipHangupSignal value);

} // namespace corvane
