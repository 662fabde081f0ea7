#include "features/messaging/domain/PhoneNumber.h"

#include "core/utils/JsonReader.h"

#include <QHashFunctions>
#include <QJsonDocument>

namespace corvane {

PhoneNumber PhoneNumber::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("PhoneNumber"));
    PhoneNumber p;
    p.id = r.requiredInt(QStringLiteral("id"));
    p.number = r.requiredString(QStringLiteral("number"));
    p.formattedNumber = r.requiredString(QStringLiteral("formatted_number"));
    p.unreadMessagesCount = r.optionalInt(QStringLiteral("unread_messages_count")).value_or(0);
    p.missedCallsCount = r.optionalInt(QStringLiteral("missed_calls_count")).value_or(0);
    p.lastActivityAt = r.optionalDateTime(QStringLiteral("last_activity_at"));
    p.hasActivity = r.optionalBool(QStringLiteral("has_activity")).value_or(false);
    return p;
}

QJsonObject PhoneNumber::toJson() const {
    return JsonWriter()
        .put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("number"), QJsonValue(number))
        .put(QStringLiteral("formatted_number"), QJsonValue(formattedNumber))
        .put(QStringLiteral("unread_messages_count"), QJsonValue(unreadMessagesCount))
        .put(QStringLiteral("missed_calls_count"), QJsonValue(missedCallsCount))
        .put(QStringLiteral("last_activity_at"), lastActivityAt)
        .put(QStringLiteral("has_activity"), QJsonValue(hasActivity))
        .object();
}

QString PhoneNumber::toString() const {
    return QStringLiteral("PhoneNumber") + QString::fromUtf8(QJsonDocument(toJson()).toJson(QJsonDocument::Compact));
}

size_t qHash(const PhoneNumber &value, size_t seed) { return qHash(value.toString(), seed); }

} // namespace corvane
