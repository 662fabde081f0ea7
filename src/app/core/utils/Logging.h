#pragma once
// One log category per subsystem. Telephony, call bookkeeping and quality lines
// also carry the fixed prefixes "SIP: ", "CallKit: " and "CallQualityMonitor: ".

#include <QLoggingCategory>

namespace corvane {

Q_DECLARE_LOGGING_CATEGORY(lcCore)
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
Q_DECLARE_LOGGING_CATEGORY(lcStorage)
Q_DECLARE_LOGGING_CATEGORY(lcAuth)
Q_DECLARE_LOGGING_CATEGORY(lcSip)
Q_DECLARE_LOGGING_CATEGORY(lcCallKit)
Q_DECLARE_LOGGING_CATEGORY(lcCallQuality)
Q_DECLARE_LOGGING_CATEGORY(lcShell)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
Q_DECLARE_LOGGING_CATEGORY(lcContacts)
Q_DECLARE_LOGGING_CATEGORY(lcMessaging)
Q_DECLARE_LOGGING_CATEGORY(lcVoicemail)
Q_DECLARE_LOGGING_CATEGORY(lcNotifications)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

inline constexpr char kSipPrefix[] = "SIP: ";
inline constexpr char kCallKitPrefix[] = "CallKit: ";
inline constexpr char kCallQualityPrefix[] = "CallQualityMonitor: ";

/// Replaces a secret with a fixed mask for logging; keeps nothing of it.
QString maskSecret(const QString &secret);

} // namespace corvane
