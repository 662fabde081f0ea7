#pragma once
// A conversation between one of the tenant's numbers and an outside number,
// with the contact matched to it and the preview of its newest message.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace corvane {

/// The tenant contact matched to a conversation's outside number.
struct ConversationContact {
    qint64 id = 0;
    std::optional<QString> name;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> email;
    std::optional<QString> company;
    std::optional<QString> phoneNumber;
    std::optional<QString> mobileNumber;
    std::optional<QString> avatar;
    std::optional<QString> initials;
    bool isFavorite = false;
    std::optional<QString> type;
    bool isComplete = false;

    static ConversationContact fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const ConversationContact &) const = default;

    /// `name` when neither name part is given; else first and last name, trimmed.
    QString fullName() const;
    /// The server's initials, else the first letters of the name parts, else "?".
    QString displayInitials() const;
};

/// The newest message of a conversation, as the list shows it.
struct LastMessagePreview {
    qint64 id = 0;
    std::optional<QString> content;
    QString type = QStringLiteral("sms");  ///< "mms" marks a picture message
    QDateTime createdAt;
    QString direction;  ///< "inbound" or "outbound"

    static LastMessagePreview fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const LastMessagePreview &) const = default;
};

struct Conversation {
    qint64 id = 0;
    QString type = QStringLiteral("sms");
    QString name;            ///< the server's display name for the other party
    QString externalNumber;  ///< the outside party's number
    std::optional<QString> avatar;
    std::optional<LastMessagePreview> lastMessage;
    qint64 unreadCount = 0;
    bool isPinned = false;
    bool isMuted = false;
    std::optional<QDateTime> lastMessageAt;
    std::optional<ConversationContact> contact;

    static Conversation fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const Conversation &) const = default;

    /// The contact's full name when there is one, else `name`.
    QString displayName() const;
    /// The contact's initials; without a contact, initials made from `name`.
    QString displayInitials() const;
    /// The preview's text, "📷 Photo" for a picture without text, else none.
    std::optional<QString> lastMessageText() const;
};

size_t qHash(const ConversationContact &value, size_t seed = 0);
size_t qHash(const LastMessagePreview &value, size_t seed = 0);
size_t qHash(const Conversation &value, size_t seed = 0);

} // namespace corvane
