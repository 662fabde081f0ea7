/*
 * Declares a plain value record that converts to and from JSON, compares member by member and can
 * be hashed.
 */
#pragma once
// One messaging-enabled number of the tenant.

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace corvane {

struct PhoneNumber {
    qint64 id = 0;
    QString number;
    QString formattedNumber;  ///< shown to the user
    qint64 unreadMessagesCount = 0;
    qint64 missedCallsCount = 0;
    std::optional<QDateTime> lastActivityAt;
    bool hasActivity = false;

    static PhoneNumber fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const PhoneNumber &) const = default;
};

// Has to agree with operator==: numbers that compare equal must hash alike to work as QHash keys.
size_t qHash(const PhoneNumber &value, size_t seed = 0);

} // namespace corvane
