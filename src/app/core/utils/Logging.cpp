#include "core/utils/Logging.h"

namespace corvane {

Q_LOGGING_CATEGORY(lcCore, "corvane.core")
// The HTTP traffic log: request and response bodies carry phone numbers and
// message texts, so it is off unless enabled (QT_LOGGING_RULES="corvane.http.debug=true").
Q_LOGGING_CATEGORY(lcHttp, "corvane.http", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStorage, "corvane.storage")
Q_LOGGING_CATEGORY(lcAuth, "corvane.auth")
Q_LOGGING_CATEGORY(lcSip, "corvane.sip")
Q_LOGGING_CATEGORY(lcCallKit, "corvane.callkit")
Q_LOGGING_CATEGORY(lcCallQuality, "corvane.callquality")
Q_LOGGING_CATEGORY(lcShell, "corvane.shell")
Q_LOGGING_CATEGORY(lcHistory, "corvane.history")
Q_LOGGING_CATEGORY(lcContacts, "corvane.contacts")
Q_LOGGING_CATEGORY(lcMessaging, "corvane.messaging")
Q_LOGGING_CATEGORY(lcVoicemail, "corvane.voicemail")
Q_LOGGING_CATEGORY(lcNotifications, "corvane.notifications")
Q_LOGGING_CATEGORY(lcSettings, "corvane.settings")

QString maskSecret(const QString &secret) {
    return secret.isEmpty() ? QString() : QStringLiteral("***");
}

} // namespace corvane
