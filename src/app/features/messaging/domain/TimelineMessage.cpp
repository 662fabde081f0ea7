#include "features/messaging/domain/TimelineMessage.h"

#include "core/utils/JsonReader.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

namespace corvane {

namespace {
QString compact(const QString &name, const QJsonObject &json) {
    return name + QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}
} // namespace

QString toString(MessageType type) {
    switch (type) {
    case MessageType::sms: return QStringLiteral("sms");
    case MessageType::mms: return QStringLiteral("mms");
    case MessageType::text: return QStringLiteral("text");
    }
    return QStringLiteral("sms");
}

QString toString(MessageDirection direction) {
    return direction == MessageDirection::outbound ? QStringLiteral("outbound") : QStringLiteral("inbound");
}

MessageType messageTypeFromString(const QString &text) {
    for (const auto type : {MessageType::sms, MessageType::mms, MessageType::text}) {
        if (toString(type) == text)
            return type;
    }
    // A record reader's failure, like every other bad field of a record.
    throw JsonReadError(QStringLiteral("Invalid MessageType value '%1'; supported values: sms, mms, text").arg(text));
}

MessageDirection messageDirectionFromString(const QString &text) {
    for (const auto direction : {MessageDirection::inbound, MessageDirection::outbound}) {
        if (toString(direction) == text)
            return direction;
    }
    throw JsonReadError(
        QStringLiteral("Invalid MessageDirection value '%1'; supported values: inbound, outbound").arg(text));
}

MessageSender MessageSender::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("MessageSender"));
    return {r.requiredInt(QStringLiteral("id")), r.requiredString(QStringLiteral("name")),
            r.optionalString(QStringLiteral("avatar"))};
}

QJsonObject MessageSender::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("name"), QJsonValue(name))
        .put(QStringLiteral("avatar"), avatar)
        .object();
}

QString MessageSender::toString() const { return compact(QStringLiteral("MessageSender"), toJson()); }

QStringList AttachmentsConverter::fromJson(const QJsonValue &value) {
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw JsonReadError(QStringLiteral("TimelineMessage: \"attachments\" must be a list"));
    QStringList urls;
    for (const auto &item : value.toArray()) {
        QString url;
        if (item.isString())
            url = item.toString();
        else if (item.isObject()) {
            const QJsonValue member = item.toObject().value(QStringLiteral("url"));
            url = member.isString() ? member.toString() : QString();
        }
        if (!url.isEmpty())
            urls << url;
    }
    return urls;
}

QJsonArray AttachmentsConverter::toJson(const QStringList &urls) { return QJsonArray::fromStringList(urls); }

TimelineMessage TimelineMessage::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("TimelineMessage"));
    TimelineMessage m;
    m.id = r.requiredInt(QStringLiteral("id"));
    m.conversationId = r.optionalInt(QStringLiteral("conversation_id"));
    m.type = r.optionalString(QStringLiteral("type")).value_or(QStringLiteral("message"));
    if (const auto type = r.optionalString(QStringLiteral("message_type")))
        m.messageType = messageTypeFromString(*type);
    m.content = r.optionalString(QStringLiteral("content"));
    m.sender = r.optionalRecord<MessageSender>(QStringLiteral("sender"), &MessageSender::fromJson);
    m.direction = messageDirectionFromString(r.requiredString(QStringLiteral("direction")));
    m.status = r.optionalString(QStringLiteral("status"));
    m.attachments = AttachmentsConverter::fromJson(json.value(QStringLiteral("attachments")));
    m.timestamp = r.optionalDateTime(QStringLiteral("timestamp"));
    m.createdAt = r.requiredDateTime(QStringLiteral("created_at"));
    return m;
}

QJsonObject TimelineMessage::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("conversation_id"), conversationId)
        .put(QStringLiteral("type"), QJsonValue(type))
        .put(QStringLiteral("message_type"), QJsonValue(corvane::toString(messageType)))
        .put(QStringLiteral("content"), content)
        .put(QStringLiteral("sender"), sender ? std::optional<QJsonObject>(sender->toJson()) : std::nullopt)
        .put(QStringLiteral("direction"), QJsonValue(corvane::toString(direction)))
        .put(QStringLiteral("status"), status)
        .put(QStringLiteral("attachments"), QJsonValue(AttachmentsConverter::toJson(attachments)))
        .put(QStringLiteral("timestamp"), timestamp)
        .put(QStringLiteral("created_at"), std::optional<QDateTime>(createdAt))
        .object();
}

QString TimelineMessage::toString() const { return compact(QStringLiteral("TimelineMessage"), toJson()); }

QString MessageStatusUpdate::toString() const {
    return QStringLiteral("MessageStatusUpdate(messageId: %1, status: %2)").arg(messageId).arg(status);
}

size_t qHash(const MessageSender &value, size_t seed) { return qHash(value.toString(), seed); }
size_t qHash(const TimelineMessage &value, size_t seed) { return qHash(value.toString(), seed); }
size_t qHash(const MessageStatusUpdate &value, size_t seed) { return qHashMulti(seed, value.messageId, value.status); }

} // namespace corvane
