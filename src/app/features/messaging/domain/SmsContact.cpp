/*
 * Converts contacts, and pages of contacts with their paging data, to and from JSON. Each record
 * has one static table that fromJson and toJson share, so a key is spelled once for both ways. A
 * page nests the other two: its "data" list runs through the contact's own conversion and its
 * "meta" through that of the paging record. A contact's text and hash derive from the JSON it
 * writes.
 */
#include "features/messaging/domain/SmsContact.h"

#include "core/utils/JsonReader.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>

namespace corvane {

namespace {
// A new member needs an entry here to be read, written, shown in the text and counted in the hash.
const JsonFields<SmsContactDto> &smsContactFields() {
    static const JsonFields<SmsContactDto> fields{
        json::field(QStringLiteral("id"), &SmsContactDto::id),
        json::field(QStringLiteral("full_name"), &SmsContactDto::fullName),
        json::field(QStringLiteral("first_name"), &SmsContactDto::firstName),
        json::field(QStringLiteral("last_name"), &SmsContactDto::lastName),
        json::field(QStringLiteral("phone_number"), &SmsContactDto::phoneNumber),
        json::field(QStringLiteral("mobile_number"), &SmsContactDto::mobileNumber),
        json::field(QStringLiteral("formatted_phone"), &SmsContactDto::formattedPhone),
        json::field(QStringLiteral("email"), &SmsContactDto::email),
        json::field(QStringLiteral("company"), &SmsContactDto::company),
        json::field(QStringLiteral("is_favorite"), &SmsContactDto::isFavorite, false),
        json::field(QStringLiteral("avatar_url"), &SmsContactDto::avatarUrl),
        json::field(QStringLiteral("avatar"), &SmsContactDto::avatar),
        json::field(QStringLiteral("type"), &SmsContactDto::type),
        json::field(QStringLiteral("initials"), &SmsContactDto::initials),
    };
    return fields;
}
} // namespace

SmsContactDto SmsContactDto::fromJson(const QJsonObject &json) {
    return readRecord(json, smsContactFields(), QStringLiteral("SmsContactDto"));
}

QJsonObject SmsContactDto::toJson() const { return writeRecord(*this, smsContactFields()); }

QString SmsContactDto::toString() const {
    return QStringLiteral("SmsContactDto") + QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

QString SmsContactDto::name() const {
    // A full name that is present wins as it stands, and the first and last names are then not
    // looked at.
    if (fullName)
        return *fullName;
    // The trim removes the joining space when a part is missing: first name "Ada" without a last
    // name gives "Ada ", then "Ada". With neither part the result is empty.
    return (firstName.value_or(QString()) + QLatin1Char(' ') + lastName.value_or(QString())).trimmed();
}

namespace {
const JsonFields<SmsContactsMeta> &metaFields() {
    static const JsonFields<SmsContactsMeta> fields{
        json::field(QStringLiteral("current_page"), &SmsContactsMeta::currentPage),
        json::field(QStringLiteral("last_page"), &SmsContactsMeta::lastPage),
        json::field(QStringLiteral("per_page"), &SmsContactsMeta::perPage),
        json::field(QStringLiteral("total"), &SmsContactsMeta::total),
    };
    return fields;
}

// The list needs a reader and a writer of its own, kept side by side so that both stay in step.
const JsonFields<SmsContactsResponse> &responseFields() {
    static const JsonFields<SmsContactsResponse> fields{
        json::custom<SmsContactsResponse>(
            QStringLiteral("data"),
            [](const JsonReader &r, SmsContactsResponse &response) {
                // An answer without "data" is reported as a failure before any contact is read,
                // which sets it apart from a page that has no contacts.
                if (!r.has(QStringLiteral("data")))
                    r.fail(QStringLiteral("data"), QStringLiteral("present"));
                response.data = r.records<SmsContactDto>(QStringLiteral("data"), &SmsContactDto::fromJson);
            },
            [](const SmsContactsResponse &response) {
                // Contacts keep their order, and an empty list gives an empty array, so the key
                // that the reader insists on is still there when the page is read back.
                QJsonArray items;
                for (const auto &contact : response.data)
                    items.append(contact.toJson());
                return QJsonValue(items);
            }),
        json::record(QStringLiteral("meta"), &SmsContactsResponse::meta),
    };
    return fields;
}
} // namespace

SmsContactsMeta SmsContactsMeta::fromJson(const QJsonObject &json) {
    return readRecord(json, metaFields(), QStringLiteral("SmsContactsMeta"));
}

QJsonObject SmsContactsMeta::toJson() const { return writeRecord(*this, metaFields()); }

SmsContactsResponse SmsContactsResponse::fromJson(const QJsonObject &json) {
    return readRecord(json, responseFields(), QStringLiteral("SmsContactsResponse"));
}

QJsonObject SmsContactsResponse::toJson() const { return writeRecord(*this, responseFields()); }

// Equal contacts write equal JSON and therefore hash alike, as a QHash key needs.
size_t qHash(const SmsContactDto &value, size_t seed) { return qHash(value.toString(), seed); }

} // namespace corvane
