#pragma once
// One message of a conversation, as the REST API and the real-time channel
// deliver it, with the records around it: the sender, a page of messages and a
// pushed change of delivery state.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace corvane {

enum class MessageType { sms, mms, text };
enum class MessageDirection { inbound, outbound };

/// "sms", "mms", "text".
QString toString(MessageType type);
/// "inbound", "outbound".
QString toString(MessageDirection direction);
/// Throws std::invalid_argument naming the value and the supported ones.
MessageType messageTypeFromString(const QString &text);
MessageDirection messageDirectionFromString(const QString &text);

/// The user of the tenant who sent a message.
struct MessageSender {
    qint64 id = 0;
    QString name;
    std::optional<QString> avatar;

    static MessageSender fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const MessageSender &) const = default;
};

/// Reads the "attachments" array leniently: texts are taken as they are, an
/// object gives its "url" (or nothing), anything else gives nothing; empty
/// texts are dropped, so only non-empty URLs remain, in server order.
struct AttachmentsConverter {
    static QStringList fromJson(const QJsonValue &value);
    static QJsonArray toJson(const QStringList &urls);
};

struct TimelineMessage {
    qint64 id = 0;
    std::optional<qint64> conversationId;
    QString type = QStringLiteral("message");
    MessageType messageType = MessageType::sms;
    std::optional<QString> content;
    std::optional<MessageSender> sender;
    MessageDirection direction = MessageDirection::inbound;
    std::optional<QString> status;
    QStringList attachments;
    std::optional<QDateTime> timestamp;
    QDateTime createdAt;

    static TimelineMessage fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const TimelineMessage &) const = default;

    bool isSent() const { return status == QStringLiteral("sent"); }
    bool isDelivered() const { return status == QStringLiteral("delivered"); }
    bool isRead() const { return status == QStringLiteral("read"); }
    bool isFailed() const { return status == QStringLiteral("failed"); }
    bool hasContent() const { return content && !content->isEmpty(); }
    bool hasMedia() const { return !attachments.isEmpty(); }
    bool isInbound() const { return direction == MessageDirection::inbound; }
};

/// One page of a conversation's messages, oldest first.
struct MessagesResponse {
    QList<TimelineMessage> data;
    bool hasMore = false;
    std::optional<QString> nextCursor;  ///< turned into "before_id" for the next older page

    bool operator==(const MessagesResponse &) const = default;
};

/// A change of a message's delivery state pushed by the real-time channel.
struct MessageStatusUpdate {
    qint64 messageId = 0;
    QString status;

    QString toString() const;
    bool operator==(const MessageStatusUpdate &) const = default;
};

size_t qHash(const MessageSender &value, size_t seed = 0);
size_t qHash(const TimelineMessage &value, size_t seed = 0);
size_t qHash(const MessageStatusUpdate &value, size_t seed = 0);

} // namespace corvane

Q_DECLARE_METATYPE(corvane::TimelineMessage)
Q_DECLARE_METATYPE(corvane::MessageStatusUpdate)
