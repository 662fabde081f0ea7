#pragma once
// Contacts offered as recipients when a conversation is started.

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace corvane {

struct SmsContactDto {
    qint64 id = 0;
    std::optional<QString> fullName;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> phoneNumber;   ///< first choice of the number to message
    std::optional<QString> mobileNumber;  ///< second choice
    std::optional<QString> formattedPhone;
    std::optional<QString> email;
    std::optional<QString> company;
    bool isFavorite = false;
    std::optional<QString> avatarUrl;
    std::optional<QString> avatar;
    std::optional<QString> type;
    std::optional<QString> initials;

    static SmsContactDto fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const SmsContactDto &) const = default;

    /// `fullName` when given; else first and last name, trimmed.
    QString name() const;
};

struct SmsContactsMeta {
    std::optional<qint64> currentPage;
    std::optional<qint64> lastPage;
    std::optional<qint64> perPage;
    std::optional<qint64> total;

    static SmsContactsMeta fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SmsContactsMeta &) const = default;
};

struct SmsContactsResponse {
    QList<SmsContactDto> data;
    std::optional<SmsContactsMeta> meta;

    static SmsContactsResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SmsContactsResponse &) const = default;
};

size_t qHash(const SmsContactDto &value, size_t seed = 0);

} // namespace corvane
