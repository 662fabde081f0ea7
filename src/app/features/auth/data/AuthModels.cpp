#include "features/auth/data/AuthModels.h"

#include "core/utils/JsonReader.h"

namespace corvane {

Tenant Tenant::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("Tenant"));
    Tenant t;
    t.id = r.requiredInt(QStringLiteral("id"));
    t.name = r.requiredString(QStringLiteral("name"));
    t.slug = r.optionalString(QStringLiteral("slug"));
    t.domain = r.optionalString(QStringLiteral("domain"));
    t.status = r.optionalString(QStringLiteral("status"));
    t.createdAt = r.optionalDateTime(QStringLiteral("created_at"));
    t.updatedAt = r.optionalDateTime(QStringLiteral("updated_at"));
    return t;
}

QJsonObject Tenant::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("name"), QJsonValue(name))
        .put(QStringLiteral("slug"), slug)
        .put(QStringLiteral("domain"), domain)
        .put(QStringLiteral("status"), status)
        .put(QStringLiteral("created_at"), createdAt)
        .put(QStringLiteral("updated_at"), updatedAt)
        .object();
}

ExtensionInfo ExtensionInfo::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("ExtensionInfo"));
    ExtensionInfo e;
    e.id = r.optionalInt(QStringLiteral("id"));
    e.extensionNumber = r.optionalString(QStringLiteral("extension_number"));
    e.status = r.optionalString(QStringLiteral("status"));
    e.description = r.optionalString(QStringLiteral("description"));
    e.voicemailEnabled = r.optionalBool(QStringLiteral("voicemail_enabled"));
    e.dndEnabled = r.optionalBool(QStringLiteral("dnd_enabled"));
    return e;
}

QJsonObject ExtensionInfo::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("id"), id)
        .put(QStringLiteral("extension_number"), extensionNumber)
        .put(QStringLiteral("status"), status)
        .put(QStringLiteral("description"), description)
        .put(QStringLiteral("voicemail_enabled"), voicemailEnabled)
        .put(QStringLiteral("dnd_enabled"), dndEnabled)
        .object();
}

QString User::name() const {
    QStringList parts;
    if (firstName && !firstName->isEmpty())
        parts << *firstName;
    if (lastName && !lastName->isEmpty())
        parts << *lastName;
    return parts.isEmpty() ? email : parts.join(QLatin1Char(' '));
}

User User::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("User"));
    User u;
    u.id = r.requiredInt(QStringLiteral("id"));
    u.email = r.requiredString(QStringLiteral("email"));
    u.firstName = r.optionalString(QStringLiteral("first_name"));
    u.lastName = r.optionalString(QStringLiteral("last_name"));
    u.phone = r.optionalString(QStringLiteral("phone"));
    u.avatarUrl = r.optionalString(QStringLiteral("avatar_url"));
    u.role = r.optionalString(QStringLiteral("role"));
    u.tenantId = r.optionalInt(QStringLiteral("tenant_id"));
    if (const auto t = r.optionalObject(QStringLiteral("tenant")))
        u.tenant = Tenant::fromJson(*t);
    if (const auto e = r.optionalObject(QStringLiteral("extension")))
        u.extension = ExtensionInfo::fromJson(*e);
    u.createdAt = r.optionalDateTime(QStringLiteral("created_at"));
    u.updatedAt = r.optionalDateTime(QStringLiteral("updated_at"));
    return u;
}

QJsonObject User::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("email"), QJsonValue(email))
        .put(QStringLiteral("first_name"), firstName)
        .put(QStringLiteral("last_name"), lastName)
        .put(QStringLiteral("phone"), phone)
        .put(QStringLiteral("avatar_url"), avatarUrl)
        .put(QStringLiteral("role"), role)
        .put(QStringLiteral("tenant_id"), tenantId)
        .put(QStringLiteral("tenant"), tenant ? std::optional<QJsonObject>(tenant->toJson()) : std::nullopt)
        .put(QStringLiteral("extension"), extension ? std::optional<QJsonObject>(extension->toJson()) : std::nullopt)
        .put(QStringLiteral("created_at"), createdAt)
        .put(QStringLiteral("updated_at"), updatedAt)
        .object();
}

QJsonObject LoginRequest::toJson() const {
    return QJsonObject{{QStringLiteral("email"), email},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("device_name"), deviceName}};
}

LoginUserData LoginUserData::fromJson(const QJsonObject &json) {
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
    return {r.optionalInt(QStringLiteral("id")), r.optionalString(QStringLiteral("extension_number")),
            r.optionalBool(QStringLiteral("voicemail_enabled")).value_or(false),
            r.optionalBool(QStringLiteral("dnd_enabled")).value_or(false)};
}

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
    if (!body.contains(QStringLiteral("user")))
        return User::fromJson(body);
    if (!inner.isObject())
        throw JsonReadError(QStringLiteral("current user: \"user\" must be an object"));
    QJsonObject merged = inner.toObject();
    for (const QString &key : {QStringLiteral("tenant"), QStringLiteral("extension")}) {
        if (body.contains(key))
            merged.insert(key, body.value(key));
    }
    return User::fromJson(merged);
}

} // namespace corvane
