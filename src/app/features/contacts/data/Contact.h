#pragma once
// Contacts and the records around them: the user's personal and the tenant's
// shared contacts, the quick-access lists, and the colleagues' extensions with
// their presence.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace corvane {

enum class ContactType { personal, shared };

QString toString(ContactType type);
/// Exact match of "personal" or "shared"; none for any other text.
std::optional<ContactType> contactTypeFromString(const QString &text);

struct Contact {
    qint64 id = 0;
    ContactType type = ContactType::personal;
    QString firstName;
    std::optional<QString> lastName;
    std::optional<QString> fullName;
    std::optional<QString> displayName;
    std::optional<QString> initials;
    std::optional<QString> company;
    std::optional<QString> title;
    QString phoneNumber;
    std::optional<QString> mobileNumber;
    std::optional<QString> email;
    std::optional<QString> address;
    std::optional<QString> notes;
    std::optional<QString> photoUrl;
    bool isFavorite = false;
    std::optional<QJsonObject> customFields;
    std::optional<qint64> userId;
    std::optional<qint64> createdBy;
    std::optional<qint64> tenantId;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static Contact fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    /// The server's display name, else its full name, else first and last
    /// name joined by one space.
    QString computedDisplayName() const;
    /// The server's initials, else the first letters of first and last name.
    QString computedInitials() const;

    bool operator==(const Contact &) const = default;
};

size_t qHash(const Contact &contact, size_t seed = 0);

/// The fields of the contact form, written as the body of a create or update.
/// Every key is always written; absent values as null (which clears them).
struct ContactInput {
    std::optional<ContactType> type;
    QString firstName;
    std::optional<QString> lastName;
    std::optional<QString> company;
    std::optional<QString> title;
    QString phoneNumber;
    std::optional<QString> mobileNumber;
    std::optional<QString> email;
    std::optional<QString> address;
    std::optional<QString> notes;
    std::optional<bool> isFavorite;

    QJsonObject toJson() const;
    bool operator==(const ContactInput &) const = default;
};

/// A new contact: `type` is required.
struct CreateContactInput : ContactInput {
    explicit CreateContactInput(ContactType contactType = ContactType::personal) { type = contactType; }
};
/// Changes to a contact: `type` may be absent (sent as null).
struct UpdateContactInput : ContactInput {};

struct PaginatedContacts {
    QList<Contact> data;
    int currentPage = 1;
    int lastPage = 1;
    int perPage = 0;
    int total = 0;

    static PaginatedContacts fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const PaginatedContacts &) const = default;
};

struct QuickAccessContacts {
    QList<Contact> favorites;
    QList<Contact> recent;
    QList<Contact> frequent;

    static QuickAccessContacts fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const QuickAccessContacts &) const = default;
};

enum class PresenceStatus { available, busy, away, dnd, onCall, offline };

QString toString(PresenceStatus status);
/// Exact match of "available", "busy", "away", "dnd", "on_call"; anything
/// else, and no text, is offline.
PresenceStatus presenceStatusFromString(const std::optional<QString> &text);

struct TeamMember {
    qint64 id = 0;
    QString name;
    std::optional<QString> email;
    std::optional<QString> extension;
    PresenceStatus status = PresenceStatus::offline;

    static TeamMember fromJson(const QJsonObject &json);
    QString initials() const;
    bool operator==(const TeamMember &) const = default;
};

struct TeamPresenceResponse {
    QList<TeamMember> users;

    static TeamPresenceResponse fromJson(const QJsonObject &json);
    bool operator==(const TeamPresenceResponse &) const = default;
};

/// The result of toggling a favourite.
struct FavoriteToggle {
    qint64 id = 0;
    bool isFavorite = false;

    static FavoriteToggle fromJson(const QJsonObject &json);
    bool operator==(const FavoriteToggle &) const = default;
};

/// The key of a contacts-list query: equal keys share one cached result.
struct ContactsListParams {
    std::optional<QString> search;
    int perPage = 50;
    int page = 1;  ///< further pages of the same list, loaded as it scrolls

    QString familyKey() const;
    bool operator==(const ContactsListParams &) const = default;
};

} // namespace corvane
