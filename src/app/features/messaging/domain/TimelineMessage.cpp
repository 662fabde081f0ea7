/*
 * Turns messages and their senders into JSON and back, along with the enum texts and the
 * attachment list inside them. fromJson and toJson of a record share one field table; members that
 * need more than a plain copy have their own pair of reader and writer there. Unknown enum texts
 * and an attachments value that is not a list throw JsonReadError, while odd entries within the
 * list are merely skipped. Text forms and the hashes of messages and senders are built on the
 * written JSON.
 */
#include "features/messaging/domain/TimelineMessage.h"

#include "core/utils/JsonReader.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

namespace corvane {

namespace {
// Gives the record's name followed directly by its JSON on a single line.
QString compact(const QString &name, const QJsonObject &json) {
    return name + QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}
} // namespace

// These texts are also what messageTypeFromString compares with, so changing one changes both what
// is written and what is accepted.
QString toString(MessageType type) {
    switch (type) {
    case MessageType::sms: return QStringLiteral("sms");
    case MessageType::mms: return QStringLiteral("mms");
    case MessageType::text: return QStringLiteral("text");
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return QStringLiteral("sms");
}

QString toString(MessageDirection direction) {
    return direction == MessageDirection::outbound ? QStringLiteral("outbound") : QStringLiteral("inbound");
}

MessageType messageTypeFromString(const QString &text) {
    // Searches by comparing with toString, so a new type must join this list as well as the
    // switch. The comparison is exact: "SMS" is refused where "sms" is accepted.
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

namespace {
const JsonFields<MessageSender> &senderFields() {
    static const JsonFields<MessageSender> fields{
        json::field(QStringLiteral("id"), &MessageSender::id),
        json::field(QStringLiteral("name"), &MessageSender::name),
        json::field(QStringLiteral("avatar"), &MessageSender::avatar),
    };
    return fields;
}
} // namespace

MessageSender MessageSender::fromJson(const QJsonObject &json) {
    return readRecord(json, senderFields(), QStringLiteral("MessageSender"));
}

QJsonObject MessageSender::toJson() const { return writeRecord(*this, senderFields()); }

QString MessageSender::toString() const { return compact(QStringLiteral("MessageSender"), toJson()); }

// For example, ["a.jpg", {"url": "b.jpg"}, {"url": 5}, 7, ""] gives a.jpg and b.jpg: the number
// under "url", the bare 7 and the empty text each leave url empty and are dropped.
QStringList AttachmentsConverter::fromJson(const QJsonValue &value) {
    // A missing key arrives as undefined and an explicit null as null; both mean no attachments.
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

// Writes bare texts even where the server sent objects; fromJson reads them back to the same list.
QJsonArray AttachmentsConverter::toJson(const QStringList &urls) { return QJsonArray::fromStringList(urls); }

namespace {
const JsonFields<TimelineMessage> &timelineMessageFields() {
    using M = TimelineMessage;
    static const JsonFields<M> fields{
        json::field(QStringLiteral("id"), &M::id),
        json::field(QStringLiteral("conversation_id"), &M::conversationId),
        json::field(QStringLiteral("type"), &M::type, QStringLiteral("message")),
        json::custom<M>(
            QStringLiteral("message_type"),
            [](const JsonReader &r, M &m) {
                // Without a type the member keeps its initial value, sms; a text that is present
                // must be a known one.
                if (const auto type = r.optionalString(QStringLiteral("message_type")))
                    m.messageType = messageTypeFromString(*type);
            },
            [](const M &m) { return QJsonValue(corvane::toString(m.messageType)); }),
        json::field(QStringLiteral("content"), &M::content),
        json::record(QStringLiteral("sender"), &M::sender),
        json::custom<M>(
            QStringLiteral("direction"),
            [](const JsonReader &r, M &m) {
                // Unlike the message type, the direction is asked for as a required text, so the
                // inbound initial value does not stand in for a missing one.
                m.direction = messageDirectionFromString(r.requiredString(QStringLiteral("direction")));
            },
            [](const M &m) { return QJsonValue(corvane::toString(m.direction)); }),
        json::field(QStringLiteral("status"), &M::status),
        json::custom<M>(
            QStringLiteral("attachments"),
            [](const JsonReader &r, M &m) {
                // Hands over the raw value, because the converter itself tells a missing list from
                // one of the wrong kind.
                m.attachments = AttachmentsConverter::fromJson(r.object().value(QStringLiteral("attachments")));
            },
            [](const M &m) { return QJsonValue(AttachmentsConverter::toJson(m.attachments)); }),
        json::field(QStringLiteral("timestamp"), &M::timestamp),
        json::field(QStringLiteral("created_at"), &M::createdAt),
    };
    return fields;
}
} // namespace

TimelineMessage TimelineMessage::fromJson(const QJsonObject &json) {
    return readRecord(json, timelineMessageFields(), QStringLiteral("TimelineMessage"));
}

QJsonObject TimelineMessage::toJson() const { return writeRecord(*this, timelineMessageFields()); }

QString TimelineMessage::toString() const { return compact(QStringLiteral("TimelineMessage"), toJson()); }

QString MessageStatusUpdate::toString() const {
    return QStringLiteral("MessageStatusUpdate(messageId: %1, status: %2)").arg(messageId).arg(status);
}

size_t qHash(const MessageSender &value, size_t seed) { return qHash(value.toString(), seed); }
size_t qHash(const TimelineMessage &value, size_t seed) { return qHash(value.toString(), seed); }
// Hashes the two members directly, the same two that operator== compares.
size_t qHash(const MessageStatusUpdate &value, size_t seed) { return qHashMulti(seed, value.messageId, value.status); }

} // namespace corvane
