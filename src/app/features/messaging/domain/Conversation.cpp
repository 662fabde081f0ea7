/*
 * Converts conversations, their contacts and their last-message previews to and from JSON, and
 * derives the texts a conversation list shows. Each type has one field table that drives both
 * reading and writing, and the textual form and the hash are built from the written JSON in turn.
 * A field added to a table therefore reaches all four. The display methods work on the parsed
 * values and fall back step by step, with a conversation asking its contact first and then using
 * its own name.
 */
#include "features/messaging/domain/Conversation.h"

#include "core/utils/JsonReader.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QStringList>

namespace corvane {

namespace {
// Gives the type name followed directly by single-line JSON, as in Conversation{"id":7}. The
// hashes below depend on this text as well.
QString compact(const QString &name, const QJsonObject &json) {
    return name + QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}
// Treats a missing text and an empty one alike.
bool nonEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }
} // namespace

namespace {
const JsonFields<ConversationContact> &conversationContactFields() {
    // Built on first use and then shared by fromJson() and toJson(), so the keys read and written
    // cannot drift apart. The third argument is the field's default value.
    static const JsonFields<ConversationContact> fields{
        json::field(QStringLiteral("id"), &ConversationContact::id),
        json::field(QStringLiteral("name"), &ConversationContact::name),
        json::field(QStringLiteral("first_name"), &ConversationContact::firstName),
        json::field(QStringLiteral("last_name"), &ConversationContact::lastName),
        json::field(QStringLiteral("email"), &ConversationContact::email),
        json::field(QStringLiteral("company"), &ConversationContact::company),
        json::field(QStringLiteral("phone_number"), &ConversationContact::phoneNumber),
        json::field(QStringLiteral("mobile_number"), &ConversationContact::mobileNumber),
        json::field(QStringLiteral("avatar"), &ConversationContact::avatar),
        json::field(QStringLiteral("initials"), &ConversationContact::initials),
        json::field(QStringLiteral("is_favorite"), &ConversationContact::isFavorite, false),
        json::field(QStringLiteral("type"), &ConversationContact::type),
        json::field(QStringLiteral("is_complete"), &ConversationContact::isComplete, false),
    };
    return fields;
}
} // namespace

ConversationContact ConversationContact::fromJson(const QJsonObject &json) {
    return readRecord(json, conversationContactFields(), QStringLiteral("ConversationContact"));
}

QJsonObject ConversationContact::toJson() const { return writeRecord(*this, conversationContactFields()); }

QString ConversationContact::toString() const { return compact(QStringLiteral("ConversationContact"), toJson()); }

QString ConversationContact::fullName() const {
    // The plain name is used only when both parts are missing. With one part present, trimming
    // removes the joining blank: "Ada" without a last name gives "Ada", not "Ada ".
    if (!firstName && !lastName)
        return name.value_or(QString());
    return (firstName.value_or(QString()) + QLatin1Char(' ') + lastName.value_or(QString())).trimmed();
}

// Initials supplied with the contact win and are returned unchanged. Otherwise they come from the
// name parts in upper case: "ada" and "lovelace" give "AL", "ada" alone gives "A", and "?" stands
// in when there is neither.
QString ConversationContact::displayInitials() const {
    if (nonEmpty(initials))
        return *initials;
    const QString first = firstName.value_or(QString());
    const QString last = lastName.value_or(QString());
    if (!first.isEmpty() && !last.isEmpty())
        return (first.left(1) + last.left(1)).toUpper();
    if (!first.isEmpty())
        return first.left(1).toUpper();
    if (!last.isEmpty())
        return last.left(1).toUpper();
    return QStringLiteral("?");
}

namespace {
const JsonFields<LastMessagePreview> &lastMessageFields() {
    // "sms" is the default type, so lastMessageText() treats a preview without a type as a text
    // message.
    static const JsonFields<LastMessagePreview> fields{
        json::field(QStringLiteral("id"), &LastMessagePreview::id),
        json::field(QStringLiteral("content"), &LastMessagePreview::content),
        json::field(QStringLiteral("type"), &LastMessagePreview::type, QStringLiteral("sms")),
        json::field(QStringLiteral("created_at"), &LastMessagePreview::createdAt),
        json::field(QStringLiteral("direction"), &LastMessagePreview::direction),
    };
    return fields;
}
} // namespace

LastMessagePreview LastMessagePreview::fromJson(const QJsonObject &json) {
    return readRecord(json, lastMessageFields(), QStringLiteral("LastMessagePreview"));
}

QJsonObject LastMessagePreview::toJson() const { return writeRecord(*this, lastMessageFields()); }

QString LastMessagePreview::toString() const { return compact(QStringLiteral("LastMessagePreview"), toJson()); }

namespace {
const JsonFields<Conversation> &conversationFields() {
    // The last message and the contact are nested objects and use json::record instead of
    // json::field. Both are optional, and the display methods test for them before use.
    static const JsonFields<Conversation> fields{
        json::field(QStringLiteral("id"), &Conversation::id),
        json::field(QStringLiteral("type"), &Conversation::type, QStringLiteral("sms")),
        json::field(QStringLiteral("name"), &Conversation::name),
        json::field(QStringLiteral("external_number"), &Conversation::externalNumber),
        json::field(QStringLiteral("avatar"), &Conversation::avatar),
        json::record(QStringLiteral("last_message"), &Conversation::lastMessage),
        json::field(QStringLiteral("unread_count"), &Conversation::unreadCount, 0),
        json::field(QStringLiteral("is_pinned"), &Conversation::isPinned, false),
        json::field(QStringLiteral("is_muted"), &Conversation::isMuted, false),
        json::field(QStringLiteral("last_message_at"), &Conversation::lastMessageAt),
        json::record(QStringLiteral("contact"), &Conversation::contact),
    };
    return fields;
}
} // namespace

Conversation Conversation::fromJson(const QJsonObject &json) {
    return readRecord(json, conversationFields(), QStringLiteral("Conversation"));
}

QJsonObject Conversation::toJson() const { return writeRecord(*this, conversationFields()); }

QString Conversation::toString() const { return compact(QStringLiteral("Conversation"), toJson()); }

QString Conversation::displayName() const {
    if (contact) {
        const QString full = contact->fullName();
        // A contact may exist without any usable name; the conversation's own name is shown then.
        if (!full.isEmpty())
            return full;
    }
    return name;
}

QString Conversation::displayInitials() const {
    // A contact settles the matter even if it has no name parts, in which case its "?" is shown.
    if (contact)
        return contact->displayInitials();
    // Split at single blanks; a leading or doubled blank gives an empty part,
    // which contributes no letter.
    const QStringList parts = name.split(QLatin1Char(' '));
    // Only the first two parts count: "Ada Lovelace" gives "AL" and "Ada B Lovelace" gives "AB".
    // With a doubled blank the second part is empty and "A" remains. A name of one single blank
    // has two empty parts and gives "?".
    if (parts.size() >= 2) {
        const QString initials = (parts[0].left(1) + parts[1].left(1)).toUpper();
        return initials.isEmpty() ? QStringLiteral("?") : initials;
    }
    if (name.isEmpty())
        return QStringLiteral("?");
    return name.left(1).toUpper();
}

// Content comes first, even for an mms. The photo label is used only for an mms without text, and
// any other message without content gives no preview.
std::optional<QString> Conversation::lastMessageText() const {
    if (!lastMessage)
        return std::nullopt;
    if (nonEmpty(lastMessage->content))
        return lastMessage->content;
    if (lastMessage->type == QStringLiteral("mms"))
        return QStringLiteral("📷 Photo");
    return std::nullopt;
}

// Hashing the textual form covers every field in the table, and values with the same JSON get the
// same hash for a given seed. Each call serialises the whole object, which for a conversation
// includes its contact and last message.
size_t qHash(const ConversationContact &value, size_t seed) { return qHash(value.toString(), seed); }
size_t qHash(const LastMessagePreview &value, size_t seed) { return qHash(value.toString(), seed); }
size_t qHash(const Conversation &value, size_t seed) { return qHash(value.toString(), seed); }

} // namespace corvane
