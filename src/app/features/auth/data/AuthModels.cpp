/*
 * Converts the authentication records between JSON and plain structs. Tenant, ExtensionInfo and
 * User each have one field table that drives both reading and writing, which keeps the two
 * directions in step. The sign-in records are read by hand through JsonReader, and a LoginResponse
 * can then become either the JSON record kept in the store or a User for the running session.
 * readCurrentUser brings two accepted body shapes into one before it uses the User table.
 */
#include "features/auth/data/AuthModels.h"

#include "core/utils/JsonReader.h"

namespace corvane {

namespace {
// Built on first use and then shared by fromJson and toJson. A member missing from this table is
// neither read nor written, so a new struct member needs an entry here too.
const JsonFields<Tenant> &tenantFields() {
    static const JsonFields<Tenant> fields{
        json::field(QStringLiteral("id"), &Tenant::id),
        json::field(QStringLiteral("name"), &Tenant::name),
        json::field(QStringLiteral("slug"), &Tenant::slug),
        json::field(QStringLiteral("domain"), &Tenant::domain),
        json::field(QStringLiteral("status"), &Tenant::status),
        json::field(QStringLiteral("created_at"), &Tenant::createdAt),
        json::field(QStringLiteral("updated_at"), &Tenant::updatedAt),
    };
    return fields;
}
} // namespace

Tenant Tenant::fromJson(const QJsonObject &json) {
    return readRecord(json, tenantFields(), QStringLiteral("Tenant"));
}

QJsonObject Tenant::toJson() const { return writeRecord(*this, tenantFields()); }

namespace {
// The members behind these entries are all optional, so a flag the server left out stays distinct
// from false, unlike in LoginExtensionData.
const JsonFields<ExtensionInfo> &extensionInfoFields() {
    static const JsonFields<ExtensionInfo> fields{
        json::field(QStringLiteral("id"), &ExtensionInfo::id),
        json::field(QStringLiteral("extension_number"), &ExtensionInfo::extensionNumber),
        json::field(QStringLiteral("status"), &ExtensionInfo::status),
        json::field(QStringLiteral("description"), &ExtensionInfo::description),
        json::field(QStringLiteral("voicemail_enabled"), &ExtensionInfo::voicemailEnabled),
        json::field(QStringLiteral("dnd_enabled"), &ExtensionInfo::dndEnabled),
    };
    return fields;
}
} // namespace

ExtensionInfo ExtensionInfo::fromJson(const QJsonObject &json) {
    return readRecord(json, extensionInfoFields(), QStringLiteral("ExtensionInfo"));
}

QJsonObject ExtensionInfo::toJson() const { return writeRecord(*this, extensionInfoFields()); }

QString User::name() const {
    // Collecting the parts in a list keeps join() from adding a stray space: "Ana" with an empty
    // last name gives "Ana", and "Ana" with "Li" gives "Ana Li". A part made only of blanks still
    // counts as a name.
    QStringList parts;
    if (firstName && !firstName->isEmpty())
        parts << *firstName;
    if (lastName && !lastName->isEmpty())
        parts << *lastName;
    return parts.isEmpty() ? email : parts.join(QLatin1Char(' '));
}

namespace {
// The nested tenant and extension go through json::record, the plain values through json::field.
// There is no entry for "presence_status", so a record written from a User lacks that key, while
// storedUserRecord writes it.
const JsonFields<User> &userFields() {
    static const JsonFields<User> fields{
        json::field(QStringLiteral("id"), &User::id),
        json::field(QStringLiteral("email"), &User::email),
        json::field(QStringLiteral("first_name"), &User::firstName),
        json::field(QStringLiteral("last_name"), &User::lastName),
        json::field(QStringLiteral("phone"), &User::phone),
        json::field(QStringLiteral("avatar_url"), &User::avatarUrl),
        json::field(QStringLiteral("role"), &User::role),
        json::field(QStringLiteral("tenant_id"), &User::tenantId),
        json::record(QStringLiteral("tenant"), &User::tenant),
        json::record(QStringLiteral("extension"), &User::extension),
        json::field(QStringLiteral("created_at"), &User::createdAt),
        json::field(QStringLiteral("updated_at"), &User::updatedAt),
    };
    return fields;
}
} // namespace

User User::fromJson(const QJsonObject &json) { return readRecord(json, userFields(), QStringLiteral("User")); }

QJsonObject User::toJson() const { return writeRecord(*this, userFields()); }

QJsonObject LoginRequest::toJson() const {
    return QJsonObject{{QStringLiteral("email"), email},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("device_name"), deviceName}};
}

LoginUserData LoginUserData::fromJson(const QJsonObject &json) {
    // Only the id and the e-mail are read as required; a user without a name or role is still
    // accepted.
    const JsonReader r(json, QStringLiteral("LoginUserData"));
    LoginUserData u;
    u.id = r.requiredInt(QStringLiteral("id"));
    u.firstName = r.optionalString(QStringLiteral("first_name"));
    u.lastName = r.optionalString(QStringLiteral("last_name"));
    u.email = r.requiredString(QStringLiteral("email"));
    u.role = r.optionalString(QStringLiteral("role"));
    u.presenceStatus = r.optionalString(QStringLiteral("presence_status"));
    return u;
}

LoginTenantData LoginTenantData::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("LoginTenantData"));
    return {r.requiredInt(QStringLiteral("id")), r.requiredString(QStringLiteral("name")),
            r.optionalString(QStringLiteral("domain"))};
}

LoginExtensionData LoginExtensionData::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("LoginExtensionData"));
    // This struct holds plain bools, so a missing flag becomes false and can no longer be told
    // from one that was switched off.
    return {r.optionalInt(QStringLiteral("id")), r.optionalString(QStringLiteral("extension_number")),
            r.optionalBool(QStringLiteral("voicemail_enabled")).value_or(false),
            r.optionalBool(QStringLiteral("dnd_enabled")).value_or(false)};
}

// Only the message is read as required at this level. An answer with "requires_2fa" and "user_id"
// but no token therefore parses just as a finished sign-in does, and the caller has to tell the
// two apart. A nested object that is present must satisfy its own parser, or the whole response
// fails.
LoginResponse LoginResponse::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("LoginResponse"));
    LoginResponse l;
    l.message = r.requiredString(QStringLiteral("message"));
    l.token = r.optionalString(QStringLiteral("token"));
    l.abilities = r.stringList(QStringLiteral("abilities"));
    if (const auto u = r.optionalObject(QStringLiteral("user")))
        l.user = LoginUserData::fromJson(*u);
    if (const auto t = r.optionalObject(QStringLiteral("tenant")))
        l.tenant = LoginTenantData::fromJson(*t);
    if (const auto e = r.optionalObject(QStringLiteral("extension")))
        l.extension = LoginExtensionData::fromJson(*e);
    l.requires2fa = r.optionalBool(QStringLiteral("requires_2fa")).value_or(false);
    l.userId = r.optionalInt(QStringLiteral("user_id"));
    return l;
}

// Without a user the result is an empty object, even when a tenant or extension came along. Apart
// from "presence_status" the keys are those of the User table, nested in the same way, so keep
// both in step when a key changes.
QJsonObject LoginResponse::storedUserRecord() const {
    if (!user)
        return {};
    QJsonObject record = JsonWriter()
                             .put(QStringLiteral("id"), QJsonValue(user->id))
                             .put(QStringLiteral("email"), QJsonValue(user->email))
                             .put(QStringLiteral("first_name"), user->firstName)
                             .put(QStringLiteral("last_name"), user->lastName)
                             .put(QStringLiteral("role"), user->role)
                             .put(QStringLiteral("presence_status"), user->presenceStatus)
                             .object();
    if (tenant) {
        record.insert(QStringLiteral("tenant"), JsonWriter()
                                                    .put(QStringLiteral("id"), QJsonValue(tenant->id))
                                                    .put(QStringLiteral("name"), QJsonValue(tenant->name))
                                                    .put(QStringLiteral("domain"), tenant->domain)
                                                    .object());
    }
    if (extension) {
        record.insert(QStringLiteral("extension"),
                      JsonWriter()
                          .put(QStringLiteral("id"), extension->id)
                          .put(QStringLiteral("extension_number"), extension->extensionNumber)
                          .put(QStringLiteral("voicemail_enabled"), std::optional<bool>(extension->voicemailEnabled))
                          .put(QStringLiteral("dnd_enabled"), std::optional<bool>(extension->dndEnabled))
                          .object());
    }
    return record;
}

// Fills in what the sign-in answer knows; the phone, avatar and timestamps stay unset until the
// full user is fetched with getCurrentUser. The result is empty exactly when the answer had no
// user, which callers can check beforehand.
std::optional<User> LoginResponse::toUser() const {
    if (!user)
        return std::nullopt;
    User u;
    u.id = user->id;
    u.email = user->email;
    u.firstName = user->firstName;
    u.lastName = user->lastName;
    u.role = user->role;
    if (tenant) {
        Tenant t;
        t.id = tenant->id;
        t.name = tenant->name;
        t.domain = tenant->domain;
        u.tenant = t;
    }
    if (extension) {
        ExtensionInfo e;
        e.id = extension->id;
        e.extensionNumber = extension->extensionNumber;
        e.voicemailEnabled = extension->voicemailEnabled;
        u.extension = e;
    }
    return u;
}

User readCurrentUser(const QJsonObject &body) {
    const QJsonValue inner = body.value(QStringLiteral("user"));
    // The presence of the key decides, not its value: {"user": null} goes on to the check below
    // and throws, while a body without the key is read as the user itself.
    if (!body.contains(QStringLiteral("user")))
        return User::fromJson(body);
    if (!inner.isObject())
        throw JsonReadError(QStringLiteral("current user: \"user\" must be an object"));
    QJsonObject merged = inner.toObject();
    // A top-level value replaces the one inside "user": with tenant 1 inside and tenant 2 at the
    // top, the result has tenant 2. A top-level null replaces it as well, because contains() is
    // true for null.
    for (const QString &key : {QStringLiteral("tenant"), QStringLiteral("extension")}) {
        if (body.contains(key))
            merged.insert(key, body.value(key));
    }
    return User::fromJson(merged);
}

} // namespace corvane
