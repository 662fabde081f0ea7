/*
 * Gives the request paths as constants, and as small functions where an id belongs inside the
 * path. Each begins with "/" and holds no host, so DioClient::resolve can append it to the
 * configured base address, whose trailing slashes it strips. AuthInterceptor recognises requests
 * by path text: it looks for "/auth/login" and for the refresh path, so a new path containing
 * either would be treated as that request. The constants are inline, which lets many source files
 * include them and share one object.
 */
#pragma once
// Every REST path of the backend, relative to the base address.

#include <QString>

namespace corvane::ApiEndpoints {

// Authentication
inline const QString login = QStringLiteral("/api/v1/mobile/auth/login");
// Does not contain "/auth/login", so the interceptor still adds the stored token to it.
inline const QString logout = QStringLiteral("/api/v1/mobile/auth/logout");
inline const QString me = QStringLiteral("/api/v1/mobile/auth/me");
// AuthInterceptor both posts to this path and searches for it in outgoing requests, so the two
// uses stay in step when it changes.
inline const QString refresh = QStringLiteral("/api/v1/mobile/auth/refresh");
// This path and the two below go out without an Authorization header when no token is stored.
inline const QString forgotPassword = QStringLiteral("/api/v1/mobile/auth/forgot-password");
inline const QString validateResetToken = QStringLiteral("/api/v1/mobile/auth/validate-reset-token");
inline const QString resetPassword = QStringLiteral("/api/v1/mobile/auth/reset-password");

// Telephony and call control
inline const QString telephonyConfig = QStringLiteral("/api/v1/mobile/telephony/config");
inline const QString activeCall = QStringLiteral("/api/v1/mobile/calls/active-call");
// The id is inserted as it stands, with no percent-encoding, so it must already be valid as one
// path segment: "ab12" gives "/api/v1/mobile/calls/ab12/answered".
inline QString callAnswered(const QString &callUuid) { return QStringLiteral("/api/v1/mobile/calls/%1/answered").arg(callUuid); }
inline QString callQuality(const QString &callUuid) { return QStringLiteral("/api/v1/mobile/calls/%1/quality").arg(callUuid); }

// Call history
inline const QString recentCalls = QStringLiteral("/api/v1/calls-management/recent");

// Contacts and presence
inline const QString contacts = QStringLiteral("/api/v1/mobile/contacts");
// A qint64 put in through %1 is written as plain decimal digits, without locale grouping: 1234567
// stays "1234567".
inline QString contactById(qint64 id) { return QStringLiteral("/api/v1/mobile/contacts/%1").arg(id); }
inline QString contactToggleFavorite(qint64 id) { return QStringLiteral("/api/v1/mobile/contacts/%1/favorite").arg(id); }
// Shares its prefix with contactById, but cannot clash with it, since an id there is always a
// number.
inline const QString contactsQuickAccess = QStringLiteral("/api/v1/mobile/contacts/quick-access");
inline const QString teamPresence = QStringLiteral("/api/v1/mobile/presence/team");

// SMS / MMS
inline const QString smsPhoneNumbers = QStringLiteral("/api/v1/mobile/sms/phone-numbers");
// Takes the numeric id of the phone number, not the number as dialled.
inline QString smsPhoneNumberConversations(qint64 phoneNumberId) {
    return QStringLiteral("/api/v1/mobile/sms/phone-numbers/%1/conversations").arg(phoneNumberId);
}
inline const QString smsConversations = QStringLiteral("/api/v1/mobile/sms/conversations");
// Expects a conversation id. Phone number ids are qint64 too, so the compiler will not notice if
// the two are swapped.
inline QString smsConversationMessages(qint64 conversationId) {
    return QStringLiteral("/api/v1/mobile/sms/conversations/%1/messages").arg(conversationId);
}
inline QString smsMarkAsRead(qint64 conversationId) {
    return QStringLiteral("/api/v1/mobile/sms/conversations/%1/read").arg(conversationId);
}
inline const QString smsContacts = QStringLiteral("/api/v1/mobile/sms/contacts");

// Real-time channel
inline const QString broadcastingConfig = QStringLiteral("/api/v1/mobile/broadcasting/config");
inline const QString broadcastingAuth = QStringLiteral("/api/v1/mobile/broadcasting/auth");

// Voicemail
inline const QString voicemails = QStringLiteral("/api/v1/mobile/voicemails");
inline QString voicemailDetail(qint64 id) { return QStringLiteral("/api/v1/mobile/voicemails/%1").arg(id); }
inline QString voicemailAudio(qint64 id) { return QStringLiteral("/api/v1/mobile/voicemails/%1/audio").arg(id); }
// Read and unread are separate paths rather than one path with a flag, so the choice is made by
// which function is called.
inline QString voicemailMarkRead(qint64 id) { return QStringLiteral("/api/v1/mobile/voicemails/%1/read").arg(id); }
inline QString voicemailMarkUnread(qint64 id) { return QStringLiteral("/api/v1/mobile/voicemails/%1/unread").arg(id); }

// Devices
inline const QString devicesUnregister = QStringLiteral("/api/v1/mobile/devices/unregister");

// The signed-in user's settings
inline const QString preferences = QStringLiteral("/api/v1/mobile/me/preferences");
inline const QString presence = QStringLiteral("/api/v1/mobile/me/presence");
inline const QString presenceDnd = QStringLiteral("/api/v1/mobile/me/presence/dnd");
inline const QString profile = QStringLiteral("/api/v1/mobile/me/profile");
inline const QString profileAvatar = QStringLiteral("/api/v1/mobile/me/profile/avatar");
inline const QString profilePassword = QStringLiteral("/api/v1/mobile/me/profile/password");
inline const QString profileSessions = QStringLiteral("/api/v1/mobile/me/profile/sessions");
// The list path with an id added: 7 gives "/api/v1/mobile/me/profile/sessions/7".
inline QString profileSession(qint64 id) { return QStringLiteral("/api/v1/mobile/me/profile/sessions/%1").arg(id); }

// Public pages, fetched without a token
inline const QString legalTerms = QStringLiteral("/api/public/legal/terms");
inline const QString legalPrivacy = QStringLiteral("/api/public/legal/privacy");

} // namespace corvane::ApiEndpoints
