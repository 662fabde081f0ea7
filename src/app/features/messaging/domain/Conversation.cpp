#include "features/messaging/domain/Conversation.h"

#include "core/utils/JsonReader.h"

#include <QHashFunctions>
#include <QJsonDocument>
#include <QStringList>

namespace corvane {

namespace {
QString compact(const QString &name, const QJsonObject &json) {
    return name + QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
}
bool nonEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }
} // namespace

ConversationContact ConversationContact::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("ConversationContact"));
    ConversationContact c;
    c.id = r.requiredInt(QStringLiteral("id"));
    c.name = r.optionalString(QStringLiteral("name"));
    c.firstName = r.optionalString(QStringLiteral("first_name"));
    c.lastName = r.optionalString(QStringLiteral("last_name"));
    c.email = r.optionalString(QStringLiteral("email"));
    c.company = r.optionalString(QStringLiteral("company"));
    c.phoneNumber = r.optionalString(QStringLiteral("phone_number"));
    c.mobileNumber = r.optionalString(QStringLiteral("mobile_number"));
    c.avatar = r.optionalString(QStringLiteral("avatar"));
    c.initials = r.optionalString(QStringLiteral("initials"));
    c.isFavorite = r.optionalBool(QStringLiteral("is_favorite")).value_or(false);
    c.type = r.optionalString(QStringLiteral("type"));
    c.isComplete = r.optionalBool(QStringLiteral("is_complete")).value_or(false);
    return c;
}

QJsonObject ConversationContact::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("name"), name)
        .put(QStringLiteral("first_name"), firstName)
        .put(QStringLiteral("last_name"), lastName)
        .put(QStringLiteral("email"), email)
        .put(QStringLiteral("company"), company)
        .put(QStringLiteral("phone_number"), phoneNumber)
        .put(QStringLiteral("mobile_number"), mobileNumber)
        .put(QStringLiteral("avatar"), avatar)
        .put(QStringLiteral("initials"), initials)
        .put(QStringLiteral("is_favorite"), QJsonValue(isFavorite))
        .put(QStringLiteral("type"), type)
        .put(QStringLiteral("is_complete"), QJsonValue(isComplete))
        .object();
}

QString ConversationContact::toString() const { return compact(QStringLiteral("ConversationContact"), toJson()); }

QString ConversationContact::fullName() const {
    if (!firstName && !lastName)
        return name.value_or(QString());
    return (firstName.value_or(QString()) + QLatin1Char(' ') + lastName.value_or(QString())).trimmed();
}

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

LastMessagePreview LastMessagePreview::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("LastMessagePreview"));
    LastMessagePreview p;
    p.id = r.requiredInt(QStringLiteral("id"));
    p.content = r.optionalString(QStringLiteral("content"));
    p.type = r.optionalString(QStringLiteral("type")).value_or(QStringLiteral("sms"));
    p.createdAt = r.requiredDateTime(QStringLiteral("created_at"));
    p.direction = r.requiredString(QStringLiteral("direction"));
    return p;
}

QJsonObject LastMessagePreview::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("content"), content)
        .put(QStringLiteral("type"), QJsonValue(type))
        .put(QStringLiteral("created_at"), std::optional<QDateTime>(createdAt))
        .put(QStringLiteral("direction"), QJsonValue(direction))
        .object();
}

QString LastMessagePreview::toString() const { return compact(QStringLiteral("LastMessagePreview"), toJson()); }

Conversation Conversation::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("Conversation"));
    Conversation c;
    c.id = r.requiredInt(QStringLiteral("id"));
    c.type = r.optionalString(QStringLiteral("type")).value_or(QStringLiteral("sms"));
    c.name = r.requiredString(QStringLiteral("name"));
    c.externalNumber = r.requiredString(QStringLiteral("external_number"));
    c.avatar = r.optionalString(QStringLiteral("avatar"));
    c.lastMessage = r.optionalRecord<LastMessagePreview>(QStringLiteral("last_message"), &LastMessagePreview::fromJson);
    c.unreadCount = r.optionalInt(QStringLiteral("unread_count")).value_or(0);
    c.isPinned = r.optionalBool(QStringLiteral("is_pinned")).value_or(false);
    c.isMuted = r.optionalBool(QStringLiteral("is_muted")).value_or(false);
    c.lastMessageAt = r.optionalDateTime(QStringLiteral("last_message_at"));
    c.contact = r.optionalRecord<ConversationContact>(QStringLiteral("contact"), &ConversationContact::fromJson);
    return c;
}

QJsonObject Conversation::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("type"), QJsonValue(type))
        .put(QStringLiteral("name"), QJsonValue(name))
        .put(QStringLiteral("external_number"), QJsonValue(externalNumber))
        .put(QStringLiteral("avatar"), avatar)
        .put(QStringLiteral("last_message"),
             lastMessage ? std::optional<QJsonObject>(lastMessage->toJson()) : std::nullopt)
        .put(QStringLiteral("unread_count"), QJsonValue(unreadCount))
        .put(QStringLiteral("is_pinned"), QJsonValue(isPinned))
        .put(QStringLiteral("is_muted"), QJsonValue(isMuted))
        .put(QStringLiteral("last_message_at"), lastMessageAt)
        .put(QStringLiteral("contact"), contact ? std::optional<QJsonObject>(contact->toJson()) : std::nullopt)
        .object();
}

QString Conversation::toString() const { return compact(QStringLiteral("Conversation"), toJson()); }

QString Conversation::displayName() const {
    if (contact) {
        const QString full = contact->fullName();
        if (!full.isEmpty())
            return full;
    }
    return name;
}

QString Conversation::displayInitials() const {
    if (contact)
        return contact->displayInitials();
    // Split at single blanks; a leading or doubled blank gives an empty part,
    // which contributes no letter.
    const QStringList parts = name.split(QLatin1Char(' '));
    if (parts.size() >= 2) {
        const QString initials = (parts[0].left(1) + parts[1].left(1)).toUpper();
        return initials.isEmpty() ? QStringLiteral("?") : initials;
    }
    if (name.isEmpty())
        return QStringLiteral("?");
    return name.left(1).toUpper();
}

std::optional<QString> Conversation::lastMessageText() const {
    if (!lastMessage)
        return std::nullopt;
    if (nonEmpty(lastMessage->content))
        return lastMessage->content;
    if (lastMessage->type == QStringLiteral("mms"))
        return QStringLiteral("📷 Photo");
    return std::nullopt;
}

size_t qHash(const ConversationContact &value, size_t seed) { return qHash(value.toString(), seed); }
size_t qHash(const LastMessagePreview &value, size_t seed) { return qHash(value.toString(), seed); }
size_t qHash(const Conversation &value, size_t seed) { return qHash(value.toString(), seed); }

} // namespace corvane
