// The signed-in user's own settings: preferences, presence and DND, profile,
// avatar, password, sessions, and device unregistration.
#include "Routes.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "Serializers.h"
#include "auth/Passwords.h"
#include "http/Multipart.h"
#include "http/Router.h"
#include "store/Database.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace corvane::devpbx {

namespace {
// 2,097,152 bytes. uploadAvatar rejects only what is larger, so an image of exactly this size is
// accepted.
constexpr qint64 kMaxAvatarBytes = 2 * 1024 * 1024;

// The values in effect until a user changes them. They are merged in when preferences are read and
// are not written to the table, so a changed default also reaches existing users who never set
// that key.
QJsonObject defaultPreferences()
{
    return {{QStringLiteral("notifications"), QJsonObject{{QStringLiteral("push"), true},
                                                          {QStringLiteral("sound"), true},
                                                          {QStringLiteral("vibration"), true},
                                                          {QStringLiteral("email"), false},
                                                          {QStringLiteral("sms"), false}}},
            {QStringLiteral("ringtone"), QStringLiteral("default")},
            {QStringLiteral("auto_answer"), false},
            {QStringLiteral("theme"), QStringLiteral("system")},
            {QStringLiteral("language"), QStringLiteral("en")}};
}

// Lays the user's saved changes over the defaults. For example, saved
// {"theme":"dark","notifications":{"push":false}} gives theme "dark" and push false, while sound
// stays true and language stays "en".
QJsonObject loadPreferences(ApiContext &ctx, qint64 userId)
{
    QJsonObject prefs = defaultPreferences();
    const QVariant stored = ctx.db.scalar(QStringLiteral("SELECT json FROM preferences WHERE user_id = ?"), {userId});
    // Empty or unparsable text gives an empty object here, so the loop does nothing and the plain
    // defaults are returned.
    const QJsonObject saved = QJsonDocument::fromJson(stored.toByteArray()).object();
    for (auto it = saved.begin(); it != saved.end(); ++it) {
        // Notifications are merged setting by setting. Replacing the whole object would drop the
        // defaults for each setting the user has not saved.
        if (it.key() == QLatin1String("notifications")) {
            // toObject() returns a copy, so the changed object has to be inserted back into prefs
            // after the loop.
            QJsonObject n = prefs.value(QStringLiteral("notifications")).toObject();
            const QJsonObject changes = it.value().toObject();
            for (auto c = changes.begin(); c != changes.end(); ++c)
                n.insert(c.key(), c.value());
            prefs.insert(QStringLiteral("notifications"), n);
        } else {
            prefs.insert(it.key(), it.value());
        }
    }
    return prefs;
}

// Returns the merged view, so the client gets a full set of preferences even if the user has saved
// nothing.
HttpResponse getPreferences(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("data"), loadPreferences(ctx, auth->userId)}});
}

// Checks the whole body first and writes only if there was no error, so a request with one bad key
// changes nothing. The changes are merged into what the user had saved, and the answer then shows
// the result together with the defaults.
HttpResponse patchPreferences(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.signedIn(req, RequestBody::Json);
    if (!auth)
        return auth.failure;
    Validator v(auth.body);
    // The notification settings that may be changed. A setting added to defaultPreferences must be
    // added here too, or a request that changes it is refused.
    const QStringList boolKeys{QStringLiteral("push"), QStringLiteral("sound"), QStringLiteral("vibration"),
                               QStringLiteral("email"), QStringLiteral("sms")};
    // Goes through all keys instead of stopping at the first error, so the client gets the
    // problems together. Keys outside the known set are errors and are not ignored.
    for (auto it = auth.body.begin(); it != auth.body.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("notifications")) {
            if (!it.value().isObject()) {
                v.add(key, QStringLiteral("The notifications field must be an object."));
                continue;
            }
            // Errors are filed under a dotted name such as "notifications.push", which tells the
            // client which nested setting was refused. An unknown setting is reported as unknown,
            // whatever type its value has.
            const QJsonObject n = it.value().toObject();
            for (auto c = n.begin(); c != n.end(); ++c) {
                if (!boolKeys.contains(c.key()))
                    v.add(QStringLiteral("notifications.") + c.key(), QStringLiteral("Unknown notification setting."));
                else if (!c.value().isBool())
                    v.add(QStringLiteral("notifications.") + c.key(), QStringLiteral("The value must be true or false."));
            }
        } else if (key == QLatin1String("auto_answer")) {
            if (!it.value().isBool())
                v.add(key, QStringLiteral("The auto answer field must be true or false."));
        } else if (key == QLatin1String("ringtone") || key == QLatin1String("theme") || key == QLatin1String("language")) {
            // Only the type is checked. The text itself is stored as sent and is not compared with
            // a list of themes or languages.
            if (!it.value().isString())
                v.add(key, QStringLiteral("The %1 field must be a string.").arg(key));
        } else {
            v.add(key, QStringLiteral("Unknown preference %1.").arg(key));
        }
    }
    // An empty body would pass the loop above without an error, so it is refused here.
    if (auth.body.isEmpty())
        v.add(QStringLiteral("preferences"), QStringLiteral("No preference to change."));
    if (!v.ok())
        return v.response();

    // Reads the raw saved object rather than calling loadPreferences. Otherwise the defaults would
    // be written to the user's row and would stay fixed there even if defaultPreferences changed
    // later.
    QJsonObject saved = QJsonDocument::fromJson(
        ctx.db.scalar(QStringLiteral("SELECT json FROM preferences WHERE user_id = ?"), {auth->userId}).toByteArray()).object();
    // Merges in the same way as loadPreferences: with saved {"notifications":{"push":false}} and a
    // body of {"notifications":{"sound":false}}, the result holds both push and sound as false.
    for (auto it = auth.body.begin(); it != auth.body.end(); ++it) {
        if (it.key() == QLatin1String("notifications")) {
            QJsonObject n = saved.value(QStringLiteral("notifications")).toObject();
            const QJsonObject changes = it.value().toObject();
            for (auto c = changes.begin(); c != changes.end(); ++c)
                n.insert(c.key(), c.value());
            saved.insert(QStringLiteral("notifications"), n);
        } else {
            saved.insert(it.key(), it.value());
        }
    }
    // The statement replaces the whole row, so saved must already contain the older keys as well
    // as the new ones. It relies on user_id being unique in the table. Without that, it would add
    // a second row instead of replacing the first.
    ctx.db.exec(QStringLiteral("INSERT OR REPLACE INTO preferences (user_id, json) VALUES (?, ?)"),
                {auth->userId, QString::fromUtf8(QJsonDocument(saved).toJson(QJsonDocument::Compact))});
    // Records the body as the client sent it, not the merged result, and only after the
    // preferences have been written.
    ctx.record(QStringLiteral("preferences"), auth->userId, QString(), auth.body);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Preferences updated")},
                                               {QStringLiteral("data"), loadPreferences(ctx, auth->userId)}});
}

// Needs the id of an existing user, because the row is read without a test. The callers pass the
// id that authentication returned. The LEFT JOIN keeps users who have no extension: their
// dnd_enabled is NULL and comes out as false.
QJsonObject presenceOf(ApiContext &ctx, qint64 userId)
{
    const auto row = ctx.db.row(QStringLiteral("SELECT u.presence_status, u.presence_updated_at, e.dnd_enabled FROM users u"
                                               " LEFT JOIN extensions e ON e.user_id = u.id WHERE u.id = ?"), {userId});
    return {{QStringLiteral("status"), row->value("presence_status").toString()},
            {QStringLiteral("dnd_enabled"), row->value("dnd_enabled").toInt() != 0},
            {QStringLiteral("updated_at"), nullableText(row->value("presence_updated_at"))}};
}

// The presence fields stand at the top level of the answer, not inside a "data" object as in
// getPreferences.
HttpResponse getPresence(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    return HttpResponse::json(200, presenceOf(ctx, auth->userId));
}

// Serves both switching on and switching off. The state is kept in two places, the user's presence
// status and the flag on the extension, and both must change together to agree. Switching off sets
// the status to "available", whatever it was before do not disturb was switched on.
HttpResponse setDnd(ApiContext &ctx, const HttpRequest &req, bool enabled)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const QString now = isoNow();
    ctx.db.exec(QStringLiteral("UPDATE users SET presence_status = ?, presence_updated_at = ? WHERE id = ?"),
                {enabled ? QStringLiteral("dnd") : QStringLiteral("available"), now, auth->userId});
    // For a user without an extension this matches no row, so the answer has status "dnd" but
    // dnd_enabled false.
    ctx.db.exec(QStringLiteral("UPDATE extensions SET dnd_enabled = ? WHERE user_id = ?"), {enabled ? 1 : 0, auth->userId});
    // Read back after both updates, so the answer shows what is stored rather than what was asked
    // for.
    QJsonObject out = presenceOf(ctx, auth->userId);
    out.insert(QStringLiteral("message"), enabled ? QStringLiteral("Do not disturb enabled") : QStringLiteral("Do not disturb disabled"));
    return HttpResponse::json(200, out);
}

// Replaces the profile as a whole, as suits a PUT: first name, last name or phone left out of the
// body is cleared and not kept. The client therefore has to send all the fields, including the
// unchanged ones.
HttpResponse updateProfile(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.signedIn(req, RequestBody::Json);
    if (!auth)
        return auth.failure;
    Validator v(auth.body);
    // The query runs only when the email has passed its own check. The user's own row is left out
    // by "id != ?", since otherwise saving a profile with an unchanged email would be refused as
    // taken.
    if (v.requireEmail(QStringLiteral("email"))
        && ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM users WHERE email = ? AND id != ?"),
                         {auth.body.value(QStringLiteral("email")).toString().trimmed(), auth->userId}).toInt() > 0)
        v.add(QStringLiteral("email"), QStringLiteral("The email has already been taken."));
    for (const QString &key : {QStringLiteral("first_name"), QStringLiteral("last_name"), QStringLiteral("phone")})
        v.optionalString(key);
    if (!v.ok())
        return v.response();
    // Trims the text and turns a blank one into a null QVariant, which is stored as NULL: "  Ana "
    // becomes "Ana" and "   " becomes NULL. Longer text is cut to 255 characters without an error.
    const auto text = [&](const QString &key) {
        const QString t = auth.body.value(key).toString().trimmed();
        return t.isEmpty() ? QVariant() : QVariant(t.left(255));
    };
    // The email is trimmed exactly as in the check above, so the value stored is the one that was
    // tested for duplicates.
    ctx.db.exec(QStringLiteral("UPDATE users SET first_name = ?, last_name = ?, phone = ?, email = ?, updated_at = ? WHERE id = ?"),
                {text(QStringLiteral("first_name")), text(QStringLiteral("last_name")), text(QStringLiteral("phone")),
                 auth.body.value(QStringLiteral("email")).toString().trimmed(), isoNow(), auth->userId});
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Profile updated successfully")},
                                               {QStringLiteral("data"), userJson(ctx, auth->userId)}});
}

// PNG, JPEG, GIF or WebP by their leading bytes; the extension to store under.
QString imageExtension(const QByteArray &data)
{
    // The type is decided by the content, so neither the file name nor the type stated by the
    // client has a say in it.
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (data.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return QStringLiteral("gif");
    // RIFF is a container that other formats such as WAV use too, so the leading bytes are not
    // enough. Bytes 4 to 7 hold a length, and the format name follows at offset 8. The size test
    // ensures that there is data beyond this 12-byte header.
    if (data.size() > 12 && data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    // An empty result means that the format is not accepted. uploadAvatar turns it into a
    // validation error.
    return {};
}

// Checks the request from the outside in: sign-in, multipart type, form structure, presence of the
// file, size and then image type. Nothing is stored until all of these pass. It uses authenticate
// rather than signedIn with RequestBody::Json, because the body is a multipart form.
HttpResponse uploadAvatar(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto boundary = multipartBoundary(req.header("content-type"));
    if (!boundary)
        return HttpResponse::error(415, QStringLiteral("The avatar must be sent as multipart/form-data"));
    const auto form = parseMultipart(req.body, *boundary);
    if (!form)
        return HttpResponse::error(400, QStringLiteral("Malformed multipart body"));
    const MultipartPart *file = form->file(QStringLiteral("avatar"));
    if (!file) {
        // There is no JSON body to check here. The empty Validator only serves to give this error
        // the same form as other validation errors.
        Validator v({});
        v.add(QStringLiteral("avatar"), QStringLiteral("The avatar field is required."));
        return v.response();
    }
    if (file->data.size() > kMaxAvatarBytes)
        return HttpResponse::error(413, QStringLiteral("The avatar may not be greater than 2 MB"));
    const QString extension = imageExtension(file->data);
    if (extension.isEmpty()) {
        Validator v({});
        v.add(QStringLiteral("avatar"), QStringLiteral("The avatar must be a PNG, JPEG, GIF or WebP image."));
        return v.response();
    }
    // The client's file name is reduced by safeBaseName, and then the detected extension is added
    // unless the name already ends with it. For a JPEG, "ME.JPG" is kept, while "me.png" becomes
    // "me.png.jpg" and "photo.jpeg" becomes "photo.jpeg.jpg".
    QString name = safeBaseName(file->fileName);
    if (!name.endsWith(QLatin1Char('.') + extension, Qt::CaseInsensitive))
        name += QLatin1Char('.') + extension;
    // The new file is stored before the old one is touched, so a failure here leaves the user with
    // the previous avatar.
    const QString path = ctx.storeFile(QStringLiteral("avatars"), name, file->data);
    if (path.isEmpty())
        return HttpResponse::error(500, QStringLiteral("Could not store the avatar"));
    // The old path has to be read before the UPDATE below overwrites it, or the old file could no
    // longer be found and would stay on the disk.
    const QString old = ctx.diskPathOf(ctx.db.scalar(QStringLiteral("SELECT avatar_path FROM users WHERE id = ?"),
                                                     {auth->userId}).toString());
    if (!old.isEmpty())
        QFile::remove(old);
    ctx.db.exec(QStringLiteral("UPDATE users SET avatar_path = ?, updated_at = ? WHERE id = ?"), {path, isoNow(), auth->userId});
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Avatar updated successfully")},
                                               {QStringLiteral("avatar_url"), path},
                                               {QStringLiteral("data"), userJson(ctx, auth->userId)}});
}

// Checks the current and the new password independently, so the client can get errors for both
// fields in one answer. The hash is replaced only when there are none.
HttpResponse updatePassword(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.signedIn(req, RequestBody::Json);
    if (!auth)
        return auth.failure;
    Validator v(auth.body);
    // The && keeps verifyPassword from running when the field is missing, so that case gives only
    // the error from requireString.
    if (v.requireString(QStringLiteral("current_password"))
        && !verifyPassword(auth.body.value(QStringLiteral("current_password")).toString(),
                           ctx.db.scalar(QStringLiteral("SELECT password_hash FROM users WHERE id = ?"), {auth->userId}).toString()))
        v.add(QStringLiteral("current_password"), QStringLiteral("The current password is incorrect."));
    // Reports one problem at a time: the confirmation is compared only once the length is
    // sufficient. Unlike the profile fields, the password is not trimmed, so blanks at either end
    // are part of it.
    if (v.requireString(QStringLiteral("password"))) {
        const QString password = auth.body.value(QStringLiteral("password")).toString();
        if (password.size() < 8)
            v.add(QStringLiteral("password"), QStringLiteral("The password must be at least 8 characters."));
        else if (password != auth.body.value(QStringLiteral("password_confirmation")).toString())
            v.add(QStringLiteral("password"), QStringLiteral("The password confirmation does not match."));
    }
    if (!v.ok())
        return v.response();
    // Only the result of hashPassword is stored, the same form that verifyPassword is given above.
    ctx.db.exec(QStringLiteral("UPDATE users SET password_hash = ?, updated_at = ? WHERE id = ?"),
                {hashPassword(auth.body.value(QStringLiteral("password")).toString()), isoNow(), auth->userId});
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Password updated successfully")}});
}

// Lists the sessions that are not revoked, most recently used first. The id settles ties, so that
// sessions with the same time keep a fixed order. is_current marks the session this request was
// made with, the one that revokeSession refuses to end.
HttpResponse sessions(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    QJsonArray list;
    for (const QVariantMap &s : ctx.db.rows(QStringLiteral("SELECT * FROM sessions WHERE user_id = ? AND revoked = 0"
                                                           " ORDER BY last_used_at DESC, id DESC"), {auth->userId}))
        list.append(QJsonObject{{QStringLiteral("id"), s.value("id").toLongLong()},
                                {QStringLiteral("name"), nullableText(s.value("name"))},
                                {QStringLiteral("ip_address"), nullableText(s.value("ip_address"))},
                                {QStringLiteral("last_used_at"), nullableText(s.value("last_used_at"))},
                                {QStringLiteral("created_at"), nullableText(s.value("created_at"))},
                                {QStringLiteral("is_current"), s.value("id").toLongLong() == auth->sessionId}});
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("sessions"), list}}}});
}

HttpResponse revokeSession(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto id = idParam(req);
    // A missing id is tested first, because *id may only be read when there is one. The query also
    // demands the user's own, unrevoked session, so another user's session gets the same "not
    // found" as one that does not exist.
    if (!id || ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE id = ? AND user_id = ? AND revoked = 0"),
                             {*id, auth->userId}).toInt() == 0)
        return notFound(QStringLiteral("Session"));
    // Comes after the ownership check, so it only concerns a live session of this user. Revoking
    // the session in use is left to signing out.
    if (*id == auth->sessionId) {
        Validator v({});
        v.add(QStringLiteral("session"), QStringLiteral("The current session cannot be revoked here; sign out instead."));
        return v.response();
    }
    ctx.tokens.revokeSession(*id);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Session revoked")}});
}

// Checks that a device_id was sent and records the request. No table is changed directly in this
// handler.
HttpResponse unregisterDevice(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.signedIn(req, RequestBody::Json);
    if (!auth)
        return auth.failure;
    Validator v(auth.body);
    v.requireString(QStringLiteral("device_id"));
    if (!v.ok())
        return v.response();
    ctx.record(QStringLiteral("unregister"), auth->userId, QString(), auth.body);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Device unregistered")}});
}
} // namespace

// Binds each path to its handler. The lambdas hold ctx by reference, so it must outlive the router
// that keeps them. The local path prefix is only needed while the paths are being built.
void registerSettingsRoutes(Router &router, ApiContext &ctx)
{
    const QString me = QStringLiteral("/api/v1/mobile/me");
    router.add(HttpMethod::Get, me + QStringLiteral("/preferences"), [&ctx](const HttpRequest &r) { return getPreferences(ctx, r); });
    router.add(HttpMethod::Patch, me + QStringLiteral("/preferences"), [&ctx](const HttpRequest &r) { return patchPreferences(ctx, r); });
    router.add(HttpMethod::Get, me + QStringLiteral("/presence"), [&ctx](const HttpRequest &r) { return getPresence(ctx, r); });
    // Both methods on this path lead to setDnd, with the flag telling POST (on) from DELETE (off).
    router.add(HttpMethod::Post, me + QStringLiteral("/presence/dnd"), [&ctx](const HttpRequest &r) { return setDnd(ctx, r, true); });
    router.add(HttpMethod::Delete, me + QStringLiteral("/presence/dnd"), [&ctx](const HttpRequest &r) { return setDnd(ctx, r, false); });
    router.add(HttpMethod::Put, me + QStringLiteral("/profile"), [&ctx](const HttpRequest &r) { return updateProfile(ctx, r); });
    router.add(HttpMethod::Post, me + QStringLiteral("/profile/avatar"), [&ctx](const HttpRequest &r) { return uploadAvatar(ctx, r); });
    router.add(HttpMethod::Put, me + QStringLiteral("/profile/password"), [&ctx](const HttpRequest &r) { return updatePassword(ctx, r); });
    router.add(HttpMethod::Get, me + QStringLiteral("/profile/sessions"), [&ctx](const HttpRequest &r) { return sessions(ctx, r); });
    // The {id} part of the path is the value that revokeSession reads through idParam.
    router.add(HttpMethod::Delete, me + QStringLiteral("/profile/sessions/{id}"),
               [&ctx](const HttpRequest &r) { return revokeSession(ctx, r); });
    router.add(HttpMethod::Post, QStringLiteral("/api/v1/mobile/devices/unregister"),
               [&ctx](const HttpRequest &r) { return unregisterDevice(ctx, r); });
}

} // namespace corvane::devpbx
