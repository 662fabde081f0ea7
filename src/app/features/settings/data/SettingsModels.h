#pragma once
// The user's server-side preferences and signed-in sessions.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace corvane {

struct UserPreferences {
    bool push = true;
    bool sound = true;
    bool vibration = true;
    QString ringtone = QStringLiteral("default");
    bool autoAnswer = false;

    /// Reads the preferences object; absent values take the defaults above.
    /// "theme", "language" and "notifications" -> "email" / "sms" are checked
    /// for their types but not kept.
    static UserPreferences fromJson(const QJsonObject &json);
    /// The preferences object of a response: its "data" when not null, else
    /// the body itself; it must be an object.
    static UserPreferences fromResponse(const QJsonValue &body);

    bool operator==(const UserPreferences &) const = default;
};

/// The one-value change objects the settings screen sends.
namespace PreferencesChange {
QJsonObject push(bool enabled);
QJsonObject sound(bool enabled);
QJsonObject vibration(bool enabled);
QJsonObject autoAnswer(bool enabled);
} // namespace PreferencesChange

/// One signed-in device of the user.
struct Session {
    qint64 id = 0;
    QString name = QStringLiteral("Unknown Device");
    std::optional<QDateTime> lastUsedAt;  ///< none when absent or not a parsable date
    std::optional<QDateTime> createdAt;
    bool isCurrent = false;

    static Session fromJson(const QJsonObject &json);
    /// The sessions of a response: "sessions" of its "data" object, or of the
    /// body when there is no "data" object.
    static QList<Session> listFromResponse(const QJsonValue &body);

    bool operator==(const Session &) const = default;
};

} // namespace corvane
