#include "features/contacts/data/Contact.h"

#include "core/utils/JsonNumbers.h"
#include "core/utils/JsonReader.h"

#include <QHashFunctions>

namespace corvane {

QString toString(ContactType type) {
    switch (type) {
    case ContactType::personal:
        return QStringLiteral("personal");
    case ContactType::shared:
        return QStringLiteral("shared");
    }
    return {};
}

std::optional<ContactType> contactTypeFromString(const QString &text) {
    if (text == QLatin1String("personal"))
        return ContactType::personal;
    if (text == QLatin1String("shared"))
        return ContactType::shared;
    return std::nullopt;
}

namespace {
bool nonEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }

QJsonValue typeJson(const std::optional<ContactType> &type) {
    return type ? QJsonValue(toString(*type)) : QJsonValue(QJsonValue::Null);
}
} // namespace

Contact Contact::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("contact"));
    Contact c;
    c.id = r.requiredInt(QStringLiteral("id"));
    if (const auto type = r.optionalString(QStringLiteral("type"))) {
        const auto parsed = contactTypeFromString(*type);
        if (!parsed)
            r.fail(QStringLiteral("type"), QStringLiteral("\"personal\" or \"shared\""));
        c.type = *parsed;
    }
    c.firstName = r.requiredString(QStringLiteral("first_name"));
    c.lastName = r.optionalString(QStringLiteral("last_name"));
    c.fullName = r.optionalString(QStringLiteral("full_name"));
    c.displayName = r.optionalString(QStringLiteral("display_name"));
    c.initials = r.optionalString(QStringLiteral("initials"));
    c.company = r.optionalString(QStringLiteral("company"));
    c.title = r.optionalString(QStringLiteral("title"));
    c.phoneNumber = r.requiredString(QStringLiteral("phone_number"));
    c.mobileNumber = r.optionalString(QStringLiteral("mobile_number"));
    c.email = r.optionalString(QStringLiteral("email"));
    c.address = r.optionalString(QStringLiteral("address"));
    c.notes = r.optionalString(QStringLiteral("notes"));
    c.photoUrl = r.optionalString(QStringLiteral("photo_url"));
    c.isFavorite = r.optionalBool(QStringLiteral("is_favorite")).value_or(false);
    c.customFields = r.optionalObject(QStringLiteral("custom_fields"));
    c.userId = r.optionalInt(QStringLiteral("user_id"));
    c.createdBy = r.optionalInt(QStringLiteral("created_by"));
    c.tenantId = r.optionalInt(QStringLiteral("tenant_id"));
    c.createdAt = r.optionalDateTime(QStringLiteral("created_at"));
    c.updatedAt = r.optionalDateTime(QStringLiteral("updated_at"));
    return c;
}

QJsonObject Contact::toJson() const {
    JsonWriter w;
    w.put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("type"), QJsonValue(toString(type)))
        .put(QStringLiteral("first_name"), QJsonValue(firstName))
        .put(QStringLiteral("last_name"), lastName)
        .put(QStringLiteral("full_name"), fullName)
        .put(QStringLiteral("display_name"), displayName)
        .put(QStringLiteral("initials"), initials)
        .put(QStringLiteral("company"), company)
        .put(QStringLiteral("title"), title)
        .put(QStringLiteral("phone_number"), QJsonValue(phoneNumber))
        .put(QStringLiteral("mobile_number"), mobileNumber)
        .put(QStringLiteral("email"), email)
        .put(QStringLiteral("address"), address)
        .put(QStringLiteral("notes"), notes)
        .put(QStringLiteral("photo_url"), photoUrl)
        .put(QStringLiteral("is_favorite"), QJsonValue(isFavorite))
        .put(QStringLiteral("custom_fields"), customFields)
        .put(QStringLiteral("user_id"), userId)
        .put(QStringLiteral("created_by"), createdBy)
        .put(QStringLiteral("tenant_id"), tenantId)
        .put(QStringLiteral("created_at"), createdAt)
        .put(QStringLiteral("updated_at"), updatedAt);
    return w.object();
}

QString Contact::computedDisplayName() const {
    if (nonEmpty(displayName))
        return *displayName;
    if (nonEmpty(fullName))
        return *fullName;
    QStringList parts;
    if (!firstName.isEmpty())
        parts << firstName;
    if (nonEmpty(lastName))
        parts << *lastName;
    return parts.join(QLatin1Char(' '));
}

QString Contact::computedInitials() const {
    if (nonEmpty(initials))
        return *initials;
    QString out;
    if (!firstName.isEmpty())
        out += firstName.at(0);
    if (nonEmpty(lastName))
        out += lastName->at(0);
    return out.toUpper();
}

size_t qHash(const Contact &contact, size_t seed) {
    return qHashMulti(seed, contact.id, contact.firstName, contact.phoneNumber);
}

QJsonObject ContactInput::toJson() const {
    JsonWriter w;
    w.put(QStringLiteral("type"), typeJson(type))
        .put(QStringLiteral("first_name"), QJsonValue(firstName))
        .put(QStringLiteral("last_name"), lastName)
        .put(QStringLiteral("company"), company)
        .put(QStringLiteral("title"), title)
        .put(QStringLiteral("phone_number"), QJsonValue(phoneNumber))
        .put(QStringLiteral("mobile_number"), mobileNumber)
        .put(QStringLiteral("email"), email)
        .put(QStringLiteral("address"), address)
        .put(QStringLiteral("notes"), notes)
        .put(QStringLiteral("is_favorite"), isFavorite);
    return w.object();
}

PaginatedContacts PaginatedContacts::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("contacts page"));
    if (!r.has(QStringLiteral("data")))
        r.fail(QStringLiteral("data"), QStringLiteral("present"));
    PaginatedContacts page;
    page.data = r.records<Contact>(QStringLiteral("data"), &Contact::fromJson);
    page.currentPage = int(r.requiredInt(QStringLiteral("current_page")));
    page.lastPage = int(r.requiredInt(QStringLiteral("last_page")));
    page.perPage = int(r.requiredInt(QStringLiteral("per_page")));
    page.total = int(r.requiredInt(QStringLiteral("total")));
    return page;
}

namespace {
QJsonArray contactsJson(const QList<Contact> &contacts) {
    QJsonArray out;
    for (const Contact &c : contacts)
        out.append(c.toJson());
    return out;
}
} // namespace

QJsonObject PaginatedContacts::toJson() const {
    return {{QStringLiteral("data"), contactsJson(data)},
            {QStringLiteral("current_page"), currentPage},
            {QStringLiteral("last_page"), lastPage},
            {QStringLiteral("per_page"), perPage},
            {QStringLiteral("total"), total}};
}

QuickAccessContacts QuickAccessContacts::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("quick access"));
    QuickAccessContacts q;
    q.favorites = r.records<Contact>(QStringLiteral("favorites"), &Contact::fromJson);
    q.recent = r.records<Contact>(QStringLiteral("recent"), &Contact::fromJson);
    q.frequent = r.records<Contact>(QStringLiteral("frequent"), &Contact::fromJson);
    return q;
}

QJsonObject QuickAccessContacts::toJson() const {
    return {{QStringLiteral("favorites"), contactsJson(favorites)},
            {QStringLiteral("recent"), contactsJson(recent)},
            {QStringLiteral("frequent"), contactsJson(frequent)}};
}

QString toString(PresenceStatus status) {
    switch (status) {
    case PresenceStatus::available:
        return QStringLiteral("available");
    case PresenceStatus::busy:
        return QStringLiteral("busy");
    case PresenceStatus::away:
        return QStringLiteral("away");
    case PresenceStatus::dnd:
        return QStringLiteral("dnd");
    case PresenceStatus::onCall:
        return QStringLiteral("on_call");
    case PresenceStatus::offline:
        return QStringLiteral("offline");
    }
    return {};
}

PresenceStatus presenceStatusFromString(const std::optional<QString> &text) {
    if (!text)
        return PresenceStatus::offline;
    for (auto status : {PresenceStatus::available, PresenceStatus::busy, PresenceStatus::away, PresenceStatus::dnd,
                        PresenceStatus::onCall}) {
        if (*text == toString(status))
            return status;
    }
    return PresenceStatus::offline;
}

TeamMember TeamMember::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("team member"));
    const QJsonValue id = json.value(QStringLiteral("id"));
    // The id must be a whole JSON number here, not merely any number.
    const auto whole = id.isDouble() ? truncatedInt(id.toDouble()) : std::nullopt;
    if (!whole || double(*whole) != id.toDouble())
        r.fail(QStringLiteral("id"), QStringLiteral("an integer"));
    TeamMember m;
    m.id = *whole;
    m.name = r.optionalString(QStringLiteral("name")).value_or(QStringLiteral("Unknown"));
    m.email = r.optionalString(QStringLiteral("email"));
    m.extension = r.optionalString(QStringLiteral("extension"));
    if (const auto presence = r.optionalObject(QStringLiteral("presence"))) {
        const JsonReader p(*presence, QStringLiteral("presence"));
        m.status = presenceStatusFromString(p.optionalString(QStringLiteral("status")));
    }
    return m;
}

QString TeamMember::initials() const {
    const QStringList parts = name.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
    return (parts.first().left(1) + parts.last().left(1)).toUpper();
}

TeamPresenceResponse TeamPresenceResponse::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("team presence"));
    for (const QString &key : {QStringLiteral("total_users"), QStringLiteral("online_count")}) {
        const QJsonValue v = json.value(key);
        const auto whole = v.isDouble() ? truncatedInt(v.toDouble()) : std::nullopt;
        if (!v.isUndefined() && !v.isNull() && !(whole && double(*whole) == v.toDouble()))
            r.fail(key, QStringLiteral("an integer"));
    }
    TeamPresenceResponse out;
    out.users = r.records<TeamMember>(QStringLiteral("users"), &TeamMember::fromJson);
    return out;
}

FavoriteToggle FavoriteToggle::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("favorite"));
    FavoriteToggle t;
    t.id = r.requiredInt(QStringLiteral("id"));
    t.isFavorite = r.requiredBool(QStringLiteral("is_favorite"));
    return t;
}

QString ContactsListParams::familyKey() const {
    // Absent and empty searches are different keys.
    return QString::number(perPage) + (search ? QStringLiteral("|=") + *search : QStringLiteral("|~"));
}

} // namespace corvane
