/*
 * Reads and writes a phone number through one table that pairs JSON keys with members. The text
 * form is built from that JSON and the hash from that text, so a member left out of the table is
 * missing from all three, while operator== still compares it.
 */
#include "features/messaging/domain/PhoneNumber.h"

#include "core/utils/JsonReader.h"

#include <QHashFunctions>
#include <QJsonDocument>

namespace corvane {

namespace {
// Built on the first call and shared by reading and writing afterwards.
const JsonFields<PhoneNumber> &phoneNumberFields() {
    static const JsonFields<PhoneNumber> fields{
        json::field(QStringLiteral("id"), &PhoneNumber::id),
        json::field(QStringLiteral("number"), &PhoneNumber::number),
        json::field(QStringLiteral("formatted_number"), &PhoneNumber::formattedNumber),
        json::field(QStringLiteral("unread_messages_count"), &PhoneNumber::unreadMessagesCount, 0),
        json::field(QStringLiteral("missed_calls_count"), &PhoneNumber::missedCallsCount, 0),
        json::field(QStringLiteral("last_activity_at"), &PhoneNumber::lastActivityAt),
        json::field(QStringLiteral("has_activity"), &PhoneNumber::hasActivity, false),
    };
    return fields;
}
} // namespace

PhoneNumber PhoneNumber::fromJson(const QJsonObject &json) {
    return readRecord(json, phoneNumberFields(), QStringLiteral("PhoneNumber"));
}

QJsonObject PhoneNumber::toJson() const { return writeRecord(*this, phoneNumberFields()); }

QString PhoneNumber::toString() const {
    return QStringLiteral("PhoneNumber") + QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

// Hashes the text with QString's own qHash, so each call serializes the whole record.
size_t qHash(const PhoneNumber &value, size_t seed) { return qHash(value.toString(), seed); }

} // namespace corvane
