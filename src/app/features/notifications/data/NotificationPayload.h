#pragma once
// What a notification carries back when it is clicked, and the fixed
// identifiers that make a newer notification of one conversation or call
// replace the older.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace corvane {

namespace NotificationPayload {

inline const QString newMessageType = QStringLiteral("new_message");
inline const QString missedCallType = QStringLiteral("missed_call");

/// {"type": "new_message", "conversation_id", "message_id", "phone_number_id"}
/// as compact JSON text; absent ids are null.
QString message(const QString &conversationId, const std::optional<QString> &messageId = std::nullopt,
                const std::optional<QString> &phoneNumberId = std::nullopt);
/// {"type": "missed_call", "call_uuid"} as compact JSON text.
QString missedCall(const std::optional<QString> &callUuid);

/// Where a click on a notification with this payload leads: a timeline,
/// "/recents", or nowhere (none). `error` gets the parse failure of a
/// payload that is not a JSON object.
std::optional<QString> tapTarget(const QString &payload, QString *error);

} // namespace NotificationPayload

namespace NotificationIds {

/// A fixed 31-bit hash of the text (FNV-1a), never 0.
int forKey(const QString &key);
int forConversation(const QString &conversationId);
/// By the call uuid, else by the current local time as ISO-8601 text.
int forMissedCall(const std::optional<QString> &callUuid);
/// The identifier of a ringing call's notification (apart from the missed
/// call's, which may stay after it).
int forIncomingCall(const QString &callId);

} // namespace NotificationIds

} // namespace corvane
