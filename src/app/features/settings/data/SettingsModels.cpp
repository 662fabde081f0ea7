/*
 * Converts between the server's JSON and the settings value types. Reading goes from the response
 * wrapper to the inner object and then to single fields: absent optional values take defaults,
 * while a body of the wrong shape is refused with an exception. SettingsController catches these
 * exceptions and treats them like a failed request. The PreferencesChange functions go the other
 * way and build the small objects that SettingsController::updatePreferences() sends.
 */
#include "features/settings/data/SettingsModels.h"

#include "core/utils/JsonNumbers.h"
#include "core/utils/JsonReader.h"

namespace corvane {

UserPreferences UserPreferences::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("preferences"));
    // A missing "notifications" object is read as an empty one, so all three switches fall back to
    // true.
    const JsonReader n(r.optionalObject(QStringLiteral("notifications")).value_or(QJsonObject()),
                       QStringLiteral("notifications"));
    UserPreferences p;
    p.push = n.optionalBool(QStringLiteral("push")).value_or(true);
    p.sound = n.optionalBool(QStringLiteral("sound")).value_or(true);
    p.vibration = n.optionalBool(QStringLiteral("vibration")).value_or(true);
    n.optionalBool(QStringLiteral("email"));
    n.optionalBool(QStringLiteral("sms"));
    p.ringtone = r.optionalString(QStringLiteral("ringtone")).value_or(QStringLiteral("default"));
    p.autoAnswer = r.optionalBool(QStringLiteral("auto_answer")).value_or(false);
    r.optionalString(QStringLiteral("theme"));
    r.optionalString(QStringLiteral("language"));
    return p;
}

// {"data": {"auto_answer": true}} and {"auto_answer": true} give the same preferences. A "data"
// that is present but, say, an array is refused; it does not fall back to the body.
UserPreferences UserPreferences::fromResponse(const QJsonValue &body) {
    if (!body.isObject())
        throw JsonReadError(QStringLiteral("preferences: expected an object"));
    const QJsonValue data = body.toObject().value(QStringLiteral("data"));
    if (data.isUndefined() || data.isNull())
        return fromJson(body.toObject());
    if (!data.isObject())
        throw JsonReadError(QStringLiteral("preferences: \"data\" must be an object"));
    return fromJson(data.toObject());
}

namespace PreferencesChange {
// Names only the value that changes: push(false) gives {"notifications": {"push": false}}, without
// the other switches.
QJsonObject push(bool enabled) { return {{QStringLiteral("notifications"), QJsonObject{{QStringLiteral("push"), enabled}}}}; }
QJsonObject sound(bool enabled) { return {{QStringLiteral("notifications"), QJsonObject{{QStringLiteral("sound"), enabled}}}}; }
QJsonObject vibration(bool enabled) {
    return {{QStringLiteral("notifications"), QJsonObject{{QStringLiteral("vibration"), enabled}}}};
}
// Sits at the top level, beside "notifications" and not inside it, just where fromJson() reads it.
QJsonObject autoAnswer(bool enabled) { return {{QStringLiteral("auto_answer"), enabled}}; }
} // namespace PreferencesChange

namespace {
// Lenient: a text that does not parse gives none; anything but a text fails.
std::optional<QDateTime> lenientDateTime(const JsonReader &r, const QString &key) {
    const auto text = r.optionalString(key);
    if (!text)
        return std::nullopt;
    const QDateTime parsed = parseIsoDateTime(*text);
    return parsed.isValid() ? std::optional<QDateTime>(parsed) : std::nullopt;
}
} // namespace

Session Session::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("session"));
    const QJsonValue id = json.value(QStringLiteral("id"));
    // Accepts only a JSON number without a fraction: 7 passes, 7.5 truncates to 7 and fails the
    // comparison below, and the text "7" is not a number at all. There is no default id, because
    // revokeSession() addresses a session by it.
    const auto whole = id.isDouble() ? truncatedInt(id.toDouble()) : std::nullopt;
    if (!whole || double(*whole) != id.toDouble())
        r.fail(QStringLiteral("id"), QStringLiteral("an integer"));
    Session s;
    // Relies on fail() above not returning, as whole may be empty in that case.
    s.id = *whole;
    s.name = r.optionalString(QStringLiteral("name")).value_or(QStringLiteral("Unknown Device"));
    s.lastUsedAt = lenientDateTime(r, QStringLiteral("last_used_at"));
    s.createdAt = lenientDateTime(r, QStringLiteral("created_at"));
    s.isCurrent = r.optionalBool(QStringLiteral("is_current")).value_or(false);
    return s;
}

QList<Session> Session::listFromResponse(const QJsonValue &body) {
    const JsonReader r(unwrapData(body), QStringLiteral("sessions"));
    return r.records<Session>(QStringLiteral("sessions"), &Session::fromJson);
}

} // namespace corvane
