#pragma once
// The signed-in user and the sign-in records, read from and written to the
// API's JSON. All are plain values: copy one and change a field to make a
// modified copy; equality compares every field.

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

struct Tenant {
    qint64 id = 0;
    QString name;
    std::optional<QString> slug;
    std::optional<QString> domain;
    std::optional<QString> status;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    static Tenant fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const Tenant &) const = default;
};

struct ExtensionInfo {
    std::optional<qint64> id;
    std::optional<QString> extensionNumber;
    std::optional<QString> status;
    std::optional<QString> description;
    std::optional<bool> voicemailEnabled;
    std::optional<bool> dndEnabled;

    static ExtensionInfo fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const ExtensionInfo &) const = default;
};

struct User {
    qint64 id = 0;
    QString email;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> phone;
    std::optional<QString> avatarUrl;
    std::optional<QString> role;
    std::optional<qint64> tenantId;
    std::optional<Tenant> tenant;
    std::optional<ExtensionInfo> extension;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    /// First and last name joined by a space (empty parts left out), else the e-mail.
    QString name() const;

    static User fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const User &) const = default;
};

struct LoginRequest {
    QString email;
    QString password;
    QString deviceName;

    QJsonObject toJson() const;
};

struct LoginUserData {
    qint64 id = 0;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    QString email;
    std::optional<QString> role;
    std::optional<QString> presenceStatus;

    static LoginUserData fromJson(const QJsonObject &json);
    bool operator==(const LoginUserData &) const = default;
};

struct LoginTenantData {
    qint64 id = 0;
    QString name;
    std::optional<QString> domain;

    static LoginTenantData fromJson(const QJsonObject &json);
    bool operator==(const LoginTenantData &) const = default;
};

struct LoginExtensionData {
    std::optional<qint64> id;
    std::optional<QString> extensionNumber;
    bool voicemailEnabled = false;
    bool dndEnabled = false;

    static LoginExtensionData fromJson(const QJsonObject &json);
    bool operator==(const LoginExtensionData &) const = default;
};

struct LoginResponse {
    QString message;
    std::optional<QString> token;
    QStringList abilities;
    std::optional<LoginUserData> user;
    std::optional<LoginTenantData> tenant;
    std::optional<LoginExtensionData> extension;
    bool requires2fa = false;
    std::optional<qint64> userId;

    /// A token is present and not empty.
    bool isSuccess() const { return token.has_value() && !token->isEmpty(); }

    /// The "user_data" record stored after sign-in.
    QJsonObject storedUserRecord() const;
    /// The signed-in user as far as the sign-in response tells it.
    std::optional<User> toUser() const;

    static LoginResponse fromJson(const QJsonObject &json);
    bool operator==(const LoginResponse &) const = default;
};

/// Reads "/auth/me": the inner "user" object with the top-level "tenant" and
/// "extension" copied in when present, or the top-level object itself.
User readCurrentUser(const QJsonObject &body);

} // namespace corvane
