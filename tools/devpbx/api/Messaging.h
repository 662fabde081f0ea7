#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace corvane::devpbx {

class ApiContext;

enum class MessageStatus { Queued, Sent, Delivered, Read, Failed };
QString toString(MessageStatus status);
std::optional<MessageStatus> messageStatusFromString(const QString &text);

struct StoredAttachment {
    QString fileName;
    QString storagePath; // "/storage/mms/..."
    QString mimeType;
    qint64 size = 0;
};

struct NewMessage {
    qint64 conversationId = 0;
    QString direction;   // "inbound" or "outbound"
    QString messageType; // "sms" or "mms"
    QString content;
    MessageStatus status = MessageStatus::Sent;
    std::optional<qint64> senderUserId;
    QList<StoredAttachment> attachments;
};

// Storing messages and announcing them on the real-time channels, shared by
// the REST routes and the dev controls.
class Messaging
{
public:
    explicit Messaging(ApiContext &ctx) : m_ctx(ctx) {}

    // The conversation when it belongs to one of the tenant's numbers.
    std::optional<QVariantMap> conversationOfTenant(qint64 tenantId, qint64 conversationId) const;
    // Stores the message, moves the conversation's activity time, and
    // publishes "message.sent" (outbound) or "message.received" (inbound).
    QJsonObject add(const NewMessage &message);
    // Changes the delivery state and publishes "message.status.updated";
    // false when the message does not exist.
    bool setStatus(qint64 messageId, MessageStatus status, const QString &errorMessage = QString());
    // Conversation with that number on that line, created when missing
    // (named after a matching contact, else the number). created tells which.
    QVariantMap findOrCreateConversation(qint64 tenantId, qint64 phoneNumberId, const QString &externalNumber, bool *created);

private:
    void publishOnChannels(qint64 conversationId, const QString &event, const QJsonObject &payload);

    ApiContext &m_ctx;
};

// "+15550100123" -> "(555) 010-0123"; other numbers unchanged.
QString formatPhoneNumber(const QString &number);
// Keeps a leading "+" and the digits.
QString normalizePhoneNumber(const QString &number);

} // namespace corvane::devpbx
