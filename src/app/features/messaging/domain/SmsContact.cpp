#include "features/messaging/domain/SmsContact.h"

#include "core/utils/JsonReader.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

namespace corvane {

SmsContactDto SmsContactDto::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("SmsContactDto"));
    SmsContactDto c;
    c.id = r.requiredInt(QStringLiteral("id"));
    c.fullName = r.optionalString(QStringLiteral("full_name"));
    c.firstName = r.optionalString(QStringLiteral("first_name"));
    c.lastName = r.optionalString(QStringLiteral("last_name"));
    c.phoneNumber = r.optionalString(QStringLiteral("phone_number"));
    c.mobileNumber = r.optionalString(QStringLiteral("mobile_number"));
    c.formattedPhone = r.optionalString(QStringLiteral("formatted_phone"));
    c.email = r.optionalString(QStringLiteral("email"));
    c.company = r.optionalString(QStringLiteral("company"));
    c.isFavorite = r.optionalBool(QStringLiteral("is_favorite")).value_or(false);
    c.avatarUrl = r.optionalString(QStringLiteral("avatar_url"));
    c.avatar = r.optionalString(QStringLiteral("avatar"));
    c.type = r.optionalString(QStringLiteral("type"));
    c.initials = r.optionalString(QStringLiteral("initials"));
    return c;
}

QJsonObject SmsContactDto::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("full_name"), fullName)
        .put(QStringLiteral("first_name"), firstName)
        .put(QStringLiteral("last_name"), lastName)
        .put(QStringLiteral("phone_number"), phoneNumber)
        .put(QStringLiteral("mobile_number"), mobileNumber)
        .put(QStringLiteral("formatted_phone"), formattedPhone)
        .put(QStringLiteral("email"), email)
        .put(QStringLiteral("company"), company)
        .put(QStringLiteral("is_favorite"), QJsonValue(isFavorite))
        .put(QStringLiteral("avatar_url"), avatarUrl)
        .put(QStringLiteral("avatar"), avatar)
        .put(QStringLiteral("type"), type)
        .put(QStringLiteral("initials"), initials)
        .object();
}

QString SmsContactDto::toString() const {
    return QStringLiteral("SmsContactDto") + QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

QString SmsContactDto::name() const {
    if (fullName)
        return *fullName;
    return (firstName.value_or(QString()) + QLatin1Char(' ') + lastName.value_or(QString())).trimmed();
}

SmsContactsMeta SmsContactsMeta::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("SmsContactsMeta"));
    return {r.optionalInt(QStringLiteral("current_page")), r.optionalInt(QStringLiteral("last_page")),
            r.optionalInt(QStringLiteral("per_page")), r.optionalInt(QStringLiteral("total"))};
}

QJsonObject SmsContactsMeta::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("current_page"), currentPage)
        .put(QStringLiteral("last_page"), lastPage)
        .put(QStringLiteral("per_page"), perPage)
        .put(QStringLiteral("total"), total)
        .object();
}

SmsContactsResponse SmsContactsResponse::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("SmsContactsResponse"));
    if (!r.has(QStringLiteral("data")))
        r.fail(QStringLiteral("data"), QStringLiteral("present"));
    SmsContactsResponse response;
    response.data = r.records<SmsContactDto>(QStringLiteral("data"), &SmsContactDto::fromJson);
    response.meta = r.optionalRecord<SmsContactsMeta>(QStringLiteral("meta"), &SmsContactsMeta::fromJson);
    return response;
}

QJsonObject SmsContactsResponse::toJson() const {
    QJsonArray items;
    for (const auto &contact : data)
        items.append(contact.toJson());
    return JsonWriter()
        .put(QStringLiteral("data"), QJsonValue(items))
        .put(QStringLiteral("meta"), meta ? std::optional<QJsonObject>(meta->toJson()) : std::nullopt)
        .object();
}

size_t qHash(const SmsContactDto &value, size_t seed) { return qHash(value.toString(), seed); }

} // namespace corvane
