/*
 * Writes and reads the JSON text a notification carries, and derives its numeric identifier. The
 * two builders and tapTarget() share the type constants, so a payload written here leads back to a
 * route when clicked. Identifiers come from hashing a text key, so equal keys give the same number
 * with nothing stored.
 */
#include "features/notifications/data/NotificationPayload.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>

namespace corvane {

namespace {

// An absent value becomes JSON null, so the key is still present in the payload.
QJsonValue textOrNull(const std::optional<QString> &value) { return value ? QJsonValue(*value) : QJsonValue(); }

QString compact(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

/// A member as text: strings as they are, numbers in their plain form (a
/// conversation id may arrive as 42 or "42").
std::optional<QString> text(const QJsonObject &object, const QString &key) {
    const QJsonValue value = object.value(key);
    if (value.isString())
        return value.toString();
    // A JSON number is a double: 42 gives "42", and 42.7, not being whole, falls back to the
    // truncated 42. Null, a missing member or another type gives none.
    if (value.isDouble())
        return QString::number(value.toInteger(qint64(value.toDouble())));
    return std::nullopt;
}

} // namespace

QString NotificationPayload::message(const QString &conversationId, const std::optional<QString> &messageId,
                                     const std::optional<QString> &phoneNumberId) {
    return compact({{QStringLiteral("type"), newMessageType},
                    {QStringLiteral("conversation_id"), conversationId},
                    {QStringLiteral("message_id"), textOrNull(messageId)},
                    {QStringLiteral("phone_number_id"), textOrNull(phoneNumberId)}});
}

QString NotificationPayload::missedCall(const std::optional<QString> &callUuid) {
    return compact({{QStringLiteral("type"), missedCallType}, {QStringLiteral("call_uuid"), textOrNull(callUuid)}});
}

std::optional<QString> NotificationPayload::tapTarget(const QString &payload, QString *error) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
    // A payload such as [1] parses without error but is no object, hence the separate fixed text.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // A missing or non-text type reads as "", matches neither constant and ends in none with error
    // untouched.
    const QString type = object.value(QStringLiteral("type")).toString();
    if (type == newMessageType) {
        const std::optional<QString> conversation = text(object, QStringLiteral("conversation_id"));
        // An id of 42 leads to "/messages/timeline/42"; without an id there is no target, and that
        // is not reported as an error.
        if (conversation)
            return QStringLiteral("/messages/timeline/") + *conversation;
        return std::nullopt;
    }
    if (type == missedCallType)
        return QStringLiteral("/recents");
    return std::nullopt;
}

int NotificationIds::forKey(const QString &key) {
    quint32 hash = 2166136261u;
    const QByteArray bytes = key.toUtf8();
    for (const char c : bytes) {
        // The cast matters where char is signed: byte 0xC3 would otherwise extend to 0xFFFFFFC3
        // and alter the upper bits. The multiplication wraps at 32 bits by design of the hash.
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    // Dropping the top bit keeps the int from being negative. Different keys can still share a
    // number.
    const int id = int(hash & 0x7fffffffu);
    return id == 0 ? 1 : id;
}

int NotificationIds::forConversation(const QString &conversationId) { return forKey(conversationId); }

int NotificationIds::forMissedCall(const std::optional<QString> &callUuid) {
    // Without a uuid the key changes every millisecond, so such missed calls normally do not
    // replace each other.
    return forKey(callUuid ? *callUuid : QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
}

int NotificationIds::forIncomingCall(const QString &callId) { return forKey(QStringLiteral("incoming:") + callId); }

} // namespace corvane
