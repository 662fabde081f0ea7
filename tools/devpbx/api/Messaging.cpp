/*
 * Writes message sends, receipts and delivery changes to the database first and announces them
 * second, so an event describes a row that is already stored. A conversation row links one of the
 * tenant's lines to one outside number; findOrCreateConversation yields it, and its id is what add
 * expects in NewMessage. Both add and setStatus finish in publishOnChannels, which finds the line
 * through the conversation. Normalized numbers serve as lookup keys, while formatted ones are for
 * display.
 */
#include "Messaging.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "Serializers.h"
#include "realtime/EventBus.h"
#include "store/Database.h"

#include <QDateTime>

namespace corvane::devpbx {

QString toString(MessageStatus status)
{
    switch (status) {
    case MessageStatus::Queued: return QStringLiteral("queued");
    case MessageStatus::Sent: return QStringLiteral("sent");
    case MessageStatus::Delivered: return QStringLiteral("delivered");
    case MessageStatus::Read: return QStringLiteral("read");
    case MessageStatus::Failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators. Without a default label, compilers can warn
    // when a new status has no case.
    return {};
}

// Inverts toString by trying each status, so the two spellings cannot drift apart. A new status
// must also join this list, or its text gives nullopt. Matching is exact: "Sent" is not "sent".
std::optional<MessageStatus> messageStatusFromString(const QString &text)
{
    for (MessageStatus s : {MessageStatus::Queued, MessageStatus::Sent, MessageStatus::Delivered, MessageStatus::Read,
                            MessageStatus::Failed}) {
        if (toString(s) == text)
            return s;
    }
    return std::nullopt;
}

// Adds no country code, so "555-010-0123" becomes "5550100123" and stays distinct from
// "+15550100123". Text without digits gives an empty string or a lone "+".
QString normalizePhoneNumber(const QString &number)
{
    QString out;
    for (const QChar c : number.trimmed()) {
        if (c.isDigit())
            out += c;
        else if (c == QLatin1Char('+') && out.isEmpty())
            out += c;
    }
    return out;
}

QString formatPhoneNumber(const QString &number)
{
    QString digits = normalizePhoneNumber(number);
    digits.remove(QLatin1Char('+'));
    // Drops the leading 1 only from eleven digits: "15550100123" becomes "5550100123", then splits
    // into 555, 010 and 0123.
    if (digits.size() == 11 && digits.startsWith(QLatin1Char('1')))
        digits.remove(0, 1);
    // Hands back the caller's own text, not the stripped digits, so short codes and foreign
    // numbers keep their "+" and spacing.
    if (digits.size() != 10)
        return number;
    return QStringLiteral("(%1) %2-%3").arg(digits.left(3), digits.mid(3, 3), digits.mid(6));
}

std::optional<QVariantMap> Messaging::conversationOfTenant(qint64 tenantId, qint64 conversationId) const
{
    // The tenant is checked through the line's row. A foreign conversation and an unknown id give
    // the same empty result.
    return m_ctx.db.row(QStringLiteral("SELECT c.* FROM conversations c JOIN phone_numbers p ON p.id = c.phone_number_id"
                                       " WHERE c.id = ? AND p.tenant_id = ?"), {conversationId, tenantId});
}

void Messaging::publishOnChannels(qint64 conversationId, const QString &event, const QJsonObject &payload)
{
    const QVariant phoneNumberId = m_ctx.db.scalar(QStringLiteral("SELECT phone_number_id FROM conversations WHERE id = ?"),
                                                   {conversationId});
    m_ctx.events.publish(QStringLiteral("private-phone-number.%1").arg(phoneNumberId.toLongLong()), event, payload);
    m_ctx.events.publish(QStringLiteral("private-conversation.%1").arg(conversationId), event, payload);
}

QJsonObject Messaging::add(const NewMessage &m)
{
    // One timestamp serves both the message and its conversation, so last_message_at equals
    // created_at of the newest message added here.
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    // Empty content and a missing sender are stored as NULL. Inbound messages start unread; any
    // other direction counts as read. The returned id keys the attachment rows and the reread
    // below.
    const qint64 id = m_ctx.db.exec(
        QStringLiteral("INSERT INTO messages (conversation_id, direction, message_type, content, status, sender_user_id,"
                       " is_read, created_at) VALUES (?,?,?,?,?,?,?,?)"),
        {m.conversationId, m.direction, m.messageType, m.content.isEmpty() ? QVariant() : QVariant(m.content),
         toString(m.status), m.senderUserId ? QVariant(*m.senderUserId) : QVariant(),
         m.direction == QLatin1String("inbound") ? 0 : 1, now});
    // Runs before messageJson and the publish, so the attachments are in place when the message is
    // serialized and announced.
    for (const StoredAttachment &a : m.attachments)
        m_ctx.db.exec(QStringLiteral("INSERT INTO attachments (message_id, file_name, stored_path, mime_type, size) VALUES (?,?,?,?,?)"),
                      {id, a.fileName, a.storagePath, a.mimeType, a.size});
    m_ctx.db.exec(QStringLiteral("UPDATE conversations SET last_message_at = ? WHERE id = ?"), {now, m.conversationId});
    const QJsonObject json = messageJson(m_ctx, *m_ctx.db.row(QStringLiteral("SELECT * FROM messages WHERE id = ?"), {id}));
    publishOnChannels(m.conversationId,
                      m.direction == QLatin1String("inbound") ? QStringLiteral("message.received") : QStringLiteral("message.sent"),
                      QJsonObject{{QStringLiteral("message"), json}});
    return json;
}

bool Messaging::setStatus(qint64 messageId, MessageStatus status, const QString &errorMessage)
{
    // Fetched before the update because it both proves the message exists and supplies the
    // conversation whose channels get the event.
    const auto row = m_ctx.db.row(QStringLiteral("SELECT conversation_id FROM messages WHERE id = ?"), {messageId});
    if (!row)
        return false;
    m_ctx.db.exec(QStringLiteral("UPDATE messages SET status = ? WHERE id = ?"), {toString(status), messageId});
    // The error text travels only in this event and is not written to the message row; an empty
    // one is sent as JSON null.
    publishOnChannels(row->value("conversation_id").toLongLong(), QStringLiteral("message.status.updated"),
                      QJsonObject{{QStringLiteral("message_id"), messageId},
                                  {QStringLiteral("status"), toString(status)},
                                  {QStringLiteral("error_message"), errorMessage.isEmpty() ? QJsonValue::Null : QJsonValue(errorMessage)},
                                  {QStringLiteral("conversation_id"), row->value("conversation_id").toLongLong()}});
    return true;
}

QVariantMap Messaging::findOrCreateConversation(qint64 tenantId, qint64 phoneNumberId, const QString &externalNumber,
                                                bool *created)
{
    *created = false;
    const QString number = normalizePhoneNumber(externalNumber);
    // Keyed by line and number together, so one outside number writing to two lines has two
    // conversations.
    if (const auto existing = m_ctx.db.row(
            QStringLiteral("SELECT * FROM conversations WHERE phone_number_id = ? AND external_number = ?"), {phoneNumberId, number}))
        return *existing;
    // The comparison sorts as 1 or 0, so shared contacts come first and the lowest id breaks ties.
    // Contacts match only if their stored number has the normalized form.
    const auto contact = m_ctx.db.row(
        QStringLiteral("SELECT id, first_name, last_name FROM contacts WHERE tenant_id = ? AND (phone_number = ? OR mobile_number = ?)"
                       " ORDER BY type = 'shared' DESC, id LIMIT 1"), {tenantId, number, number});
    // Trimming removes the joining space when one name is empty: "Ann" plus "" gives "Ann".
    const QString name = contact ? (contact->value("first_name").toString() + QLatin1Char(' ')
                                    + contact->value("last_name").toString()).trimmed()
                                 : formatPhoneNumber(number);
    const qint64 id = m_ctx.db.exec(
        QStringLiteral("INSERT INTO conversations (phone_number_id, external_number, name, contact_id, created_at) VALUES (?,?,?,?,?)"),
        {phoneNumberId, number, name, contact ? contact->value("id") : QVariant(), isoNow()});
    *created = true;
    // Rereading gives the caller the full row, with the same columns as the existing-conversation
    // branch.
    return *m_ctx.db.row(QStringLiteral("SELECT * FROM conversations WHERE id = ?"), {id});
}

} // namespace corvane::devpbx
