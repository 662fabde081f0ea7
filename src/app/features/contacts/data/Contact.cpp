/*
 * Turns the contacts and team presence JSON into records and back, and derives the texts shown for
 * a person. Contacts, contact pages and quick access each have one field table that serves both
 * reading and writing; team members, presence and favorite replies are only read, by hand-written
 * checks. A value of the wrong kind is reported through the reader's fail(), while several absent
 * ones fall back to a default. The fallbacks for names and initials are computed on demand and not
 * stored in the record.
 */
#include "features/contacts/data/Contact.h"

#include "core/utils/JsonNumbers.h"
#include "core/utils/JsonReader.h"

#include <QHashFunctions>

namespace corvane {

// These strings are the JSON values, and contactTypeFromString() must accept the same ones. The
// return after the switch is reached only by a value outside the enum.
QString toString(ContactType type) {
    switch (type) {
    case ContactType::personal:
        return QStringLiteral("personal");
    case ContactType::shared:
        return QStringLiteral("shared");
    }
    return {};
}

// The match is exact and case-sensitive: "Shared" gives nullopt, and the caller decides whether
// that is an error.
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

// Built once on the first call and then shared. A key added here is both read and written, so
// fromJson() and toJson() stay in step.
const JsonFields<Contact> &contactFields() {
    static const JsonFields<Contact> fields{
        json::field(QStringLiteral("id"), &Contact::id),
        json::custom<Contact>(
            QStringLiteral("type"),
            [](const JsonReader &r, Contact &c) {
                const auto type = r.optionalString(QStringLiteral("type"));
                // An absent type leaves the record's default in place; only a text that is present
                // but unknown is an error.
                if (!type)
                    return;
                const auto parsed = contactTypeFromString(*type);
                if (!parsed)
                    r.fail(QStringLiteral("type"), QStringLiteral("\"personal\" or \"shared\""));
                // Dereferencing is valid only because fail() does not come back when parsed is
                // empty.
                c.type = *parsed;
            },
            [](const Contact &c) { return QJsonValue(toString(c.type)); }),
        json::field(QStringLiteral("first_name"), &Contact::firstName),
        json::field(QStringLiteral("last_name"), &Contact::lastName),
        json::field(QStringLiteral("full_name"), &Contact::fullName),
        json::field(QStringLiteral("display_name"), &Contact::displayName),
        json::field(QStringLiteral("initials"), &Contact::initials),
        json::field(QStringLiteral("company"), &Contact::company),
        json::field(QStringLiteral("title"), &Contact::title),
        json::field(QStringLiteral("phone_number"), &Contact::phoneNumber),
        json::field(QStringLiteral("mobile_number"), &Contact::mobileNumber),
        json::field(QStringLiteral("email"), &Contact::email),
        json::field(QStringLiteral("address"), &Contact::address),
        json::field(QStringLiteral("notes"), &Contact::notes),
        json::field(QStringLiteral("photo_url"), &Contact::photoUrl),
        json::field(QStringLiteral("is_favorite"), &Contact::isFavorite, false),
        json::field(QStringLiteral("custom_fields"), &Contact::customFields),
        json::field(QStringLiteral("user_id"), &Contact::userId),
        json::field(QStringLiteral("created_by"), &Contact::createdBy),
        json::field(QStringLiteral("tenant_id"), &Contact::tenantId),
        json::field(QStringLiteral("created_at"), &Contact::createdAt),
        json::field(QStringLiteral("updated_at"), &Contact::updatedAt),
    };
    return fields;
}
} // namespace

Contact Contact::fromJson(const QJsonObject &json) {
    return readRecord(json, contactFields(), QStringLiteral("contact"));
}

QJsonObject Contact::toJson() const { return writeRecord(*this, contactFields()); }

// The first non-empty source wins: the display name, then the full name, then the first and last
// name joined. Empty parts are left out before joining, so "Ada" without a last name gives "Ada"
// with no trailing space. With nothing set the result is empty.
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

namespace {
// The first character as a reader sees it: a pair of surrogates (an emoji,
// a rare script) stays whole.
QString firstCharacter(const QString &text) {
    if (text.isEmpty())
        return QString();
    // An emoji outside the basic plane takes two UTF-16 units, so left(1) would cut it into an
    // invalid half; a lone high surrogate at the end of the text is returned as it is.
    return text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1);
}
} // namespace

// Initials that came with the record are returned unchanged, without upper-casing. Otherwise "ada"
// and "lovelace" give "AL", and a missing last name gives just "A".
QString Contact::computedInitials() const {
    if (nonEmpty(initials))
        return *initials;
    QString out = firstCharacter(firstName);
    if (nonEmpty(lastName))
        out += firstCharacter(*lastName);
    return out.toUpper();
}

// Contacts that differ only in other fields, such as the notes, share a hash and are left for
// equality to tell apart. A field hashed here must also take part in equality, or equal contacts
// could land in different buckets.
size_t qHash(const Contact &contact, size_t seed) {
    return qHashMulti(seed, contact.id, contact.firstName, contact.phoneNumber);
}

QJsonObject ContactInput::toJson() const {
    JsonWriter w;
    // An absent type is passed on as an explicit JSON null. The first name and phone number are
    // plain strings, so they are passed even when empty.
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

namespace {
const JsonFields<PaginatedContacts> &pageFields() {
    static const JsonFields<PaginatedContacts> fields{
        json::custom<PaginatedContacts>(
            QStringLiteral("data"),
            [](const JsonReader &r, PaginatedContacts &page) {
                // A reply without the key is an error, so it cannot be mistaken for a page with no
                // contacts; an empty array is a valid page with no rows.
                if (!r.has(QStringLiteral("data")))
                    r.fail(QStringLiteral("data"), QStringLiteral("present"));
                page.data = r.records<Contact>(QStringLiteral("data"), &Contact::fromJson);
            },
            [](const PaginatedContacts &page) {
                QJsonArray items;
                for (const Contact &c : page.data)
                    items.append(c.toJson());
                return QJsonValue(items);
            }),
        json::field(QStringLiteral("current_page"), &PaginatedContacts::currentPage),
        json::field(QStringLiteral("last_page"), &PaginatedContacts::lastPage),
        json::field(QStringLiteral("per_page"), &PaginatedContacts::perPage),
        json::field(QStringLiteral("total"), &PaginatedContacts::total),
    };
    return fields;
}

const JsonFields<QuickAccessContacts> &quickAccessFields() {
    static const JsonFields<QuickAccessContacts> fields{
        json::records(QStringLiteral("favorites"), &QuickAccessContacts::favorites),
        json::records(QStringLiteral("recent"), &QuickAccessContacts::recent),
        json::records(QStringLiteral("frequent"), &QuickAccessContacts::frequent),
    };
    return fields;
}
} // namespace

PaginatedContacts PaginatedContacts::fromJson(const QJsonObject &json) {
    return readRecord(json, pageFields(), QStringLiteral("contacts page"));
}

QJsonObject PaginatedContacts::toJson() const { return writeRecord(*this, pageFields()); }

QuickAccessContacts QuickAccessContacts::fromJson(const QJsonObject &json) {
    return readRecord(json, quickAccessFields(), QStringLiteral("quick access"));
}

QJsonObject QuickAccessContacts::toJson() const { return writeRecord(*this, quickAccessFields()); }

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

// Compares against toString(), so the spellings live in one place. A new status needs a case there
// and an entry in this list, or it reads as offline. Offline itself is not listed because absent
// and unknown texts end up there anyway.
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
    // Comparing the truncated value with the original catches fractions: 7.0 passes as 7, while
    // 7.5 truncates to 7 and fails. A string such as "7" is not a double and fails too.
    if (!whole || double(*whole) != id.toDouble())
        r.fail(QStringLiteral("id"), QStringLiteral("an integer"));
    TeamMember m;
    m.id = *whole;
    m.name = r.optionalString(QStringLiteral("name")).value_or(QStringLiteral("Unknown"));
    m.email = r.optionalString(QStringLiteral("email"));
    m.extension = r.optionalString(QStringLiteral("extension"));
    // Without a presence object the member keeps the default status of the record.
    if (const auto presence = r.optionalObject(QStringLiteral("presence"))) {
        const JsonReader p(*presence, QStringLiteral("presence"));
        m.status = presenceStatusFromString(p.optionalString(QStringLiteral("status")));
    }
    return m;
}

// Uses the first and last word, so "Ada King Lovelace" gives "AL". Skipping empty parts keeps
// double spaces from counting as words. A single word gives one letter and an empty name "?".
QString TeamMember::initials() const {
    const QStringList parts = name.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return name.isEmpty() ? QStringLiteral("?") : firstCharacter(name).toUpper();
    return (firstCharacter(parts.first()) + firstCharacter(parts.last())).toUpper();
}

TeamPresenceResponse TeamPresenceResponse::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("team presence"));
    // The two counts are checked but not kept; the result carries only the users. Absent or null
    // counts pass, 12 passes, and 2.5 or "12" fails the reply.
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

// Both keys are required, since without either one the reply would not tell which contact changed
// or to what.
FavoriteToggle FavoriteToggle::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("favorite"));
    FavoriteToggle t;
    t.id = r.requiredInt(QStringLiteral("id"));
    t.isFavorite = r.requiredBool(QStringLiteral("is_favorite"));
    return t;
}

// Builds a text that differs whenever the page, page size or search differs: 50 per page gives
// "50|~" with no search, "50|=" with an empty one and "50|=ann" for "ann". The free-form search
// comes last, so its characters cannot be taken for another part.
QString ContactsListParams::familyKey() const {
    // Absent and empty searches are different keys.
    const QString key = QString::number(perPage) + (search ? QStringLiteral("|=") + *search : QStringLiteral("|~"));
    // Page 1 goes without a prefix, page 2 of the same search is "p2|50|=ann". The page number is
    // filled in before the key is appended, so a "%1" typed into the search stays untouched.
    return page == 1 ? key : QStringLiteral("p%1|").arg(page) + key;
}

} // namespace corvane
