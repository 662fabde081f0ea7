// The voicemail box: list, read marks, delete and the audio.
#include "Routes.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "Serializers.h"
#include "http/ByteRange.h"
#include "http/Router.h"
#include "store/Database.h"

#include <QFile>
#include <QJsonArray>

namespace corvane::devpbx {

namespace {
// Serves the caller's voicemail box: a paged list, read and unread marks, deletion and the
// recording itself. Each handler authenticates first, and those for a single voicemail load it
// through ownVoicemail, which returns a row only if it belongs to the caller. Later statements
// rely on that check and address the row by id alone. The database row holds the path of the
// audio, which is resolved to a disk file for playback and deletion.
HttpResponse list(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const int perPage = intQuery(req, QStringLiteral("per_page"), 20, 1, 100);
    const int page = intQuery(req, QStringLiteral("page"), 1, 1, 100000);
    // Any status other than "unread" is ignored and lists the whole box.
    const bool unreadOnly = req.queryValue(QStringLiteral("status")) == QLatin1String("unread");
    // Both forms have exactly one placeholder, so the queries below can bind the same values in
    // either case.
    const QString where = unreadOnly ? QStringLiteral("user_id = ? AND is_read = 0") : QStringLiteral("user_id = ?");
    const int total = ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM voicemails WHERE ") + where, {auth->userId}).toInt();
    // Counted apart from total because it must cover the whole box whichever filter is set.
    const int unread = ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM voicemails WHERE user_id = ? AND is_read = 0"),
                                     {auth->userId}).toInt();
    QJsonArray data;
    // The id settles the order of voicemails created at the same time, which keeps page borders
    // stable.
    for (const QVariantMap &row : ctx.db.rows(QStringLiteral("SELECT * FROM voicemails WHERE ") + where
                                                  + QStringLiteral(" ORDER BY created_at DESC, id DESC LIMIT ? OFFSET ?"),
                                              {auth->userId, perPage, (page - 1) * perPage}))
        data.append(voicemailJson(ctx, row));
    // The last page rounds up: 41 voicemails at 20 per page give (41 + 19) / 20 = 3, and an empty
    // box still has one page.
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("data"), data},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("current_page"), page},
                                             {QStringLiteral("per_page"), perPage},
                                             {QStringLiteral("last_page"), std::max(1, (total + perPage - 1) / perPage)},
                                             {QStringLiteral("total"), total},
                                             {QStringLiteral("unread_count"), unread}}}});
}

// Gives nothing for an unusable id, an unknown one or another user's voicemail, so callers answer
// all three with the same 404.
std::optional<QVariantMap> ownVoicemail(ApiContext &ctx, const AuthedUser &user, const HttpRequest &req)
{
    const auto id = idParam(req);
    if (!id)
        return std::nullopt;
    return ctx.db.row(QStringLiteral("SELECT * FROM voicemails WHERE id = ? AND user_id = ?"), {*id, user.userId});
}

// Serves both the read and the unread path. It sets the flag instead of toggling it, so repeating
// a request changes nothing further.
HttpResponse mark(ApiContext &ctx, const HttpRequest &req, bool read)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto vm = ownVoicemail(ctx, *auth, req);
    if (!vm)
        return notFound(QStringLiteral("Voicemail"));
    ctx.db.exec(QStringLiteral("UPDATE voicemails SET is_read = ? WHERE id = ?"), {read ? 1 : 0, vm->value("id")});
    // Read again because vm still holds the flag from before the update.
    const auto row = ctx.db.row(QStringLiteral("SELECT * FROM voicemails WHERE id = ?"), {vm->value("id")});
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("message"), read ? QStringLiteral("Voicemail marked as read") : QStringLiteral("Voicemail marked as unread")},
        {QStringLiteral("data"), voicemailJson(ctx, *row)}});
}

HttpResponse remove(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto vm = ownVoicemail(ctx, *auth, req);
    if (!vm)
        return notFound(QStringLiteral("Voicemail"));
    // The path has to come from the loaded row, as it is lost once the row is deleted. An empty
    // disk path skips the file step, and the result of the removal is not checked, so a missing
    // file does not keep the voicemail in the list.
    const QString disk = ctx.diskPathOf(vm->value("audio_path").toString());
    if (!disk.isEmpty())
        QFile::remove(disk);
    ctx.db.exec(QStringLiteral("DELETE FROM voicemails WHERE id = ?"), {vm->value("id")});
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Voicemail deleted")}});
}

HttpResponse audio(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto vm = ownVoicemail(ctx, *auth, req);
    if (!vm)
        return notFound(QStringLiteral("Voicemail"));
    QFile file(ctx.diskPathOf(vm->value("audio_path").toString()));
    // A voicemail without a usable path and a file that cannot be opened both count as missing
    // audio.
    if (file.fileName().isEmpty() || !file.open(QIODevice::ReadOnly))
        return notFound(QStringLiteral("Voicemail audio"));
    // The whole file is read into memory, and the request is passed along so that a player can ask
    // for part of it.
    return byteRangeResponse(req, "audio/wav", file.readAll());
}
} // namespace

// The lambdas keep a reference to ctx, which must outlive the router. The last two paths share one
// handler and differ in the flag they pass.
void registerVoicemailRoutes(Router &router, ApiContext &ctx)
{
    const QString base = QStringLiteral("/api/v1/mobile/voicemails");
    router.add(HttpMethod::Get, base, [&ctx](const HttpRequest &r) { return list(ctx, r); });
    router.add(HttpMethod::Delete, base + QStringLiteral("/{id}"), [&ctx](const HttpRequest &r) { return remove(ctx, r); });
    router.add(HttpMethod::Get, base + QStringLiteral("/{id}/audio"), [&ctx](const HttpRequest &r) { return audio(ctx, r); });
    router.add(HttpMethod::Put, base + QStringLiteral("/{id}/read"), [&ctx](const HttpRequest &r) { return mark(ctx, r, true); });
    router.add(HttpMethod::Put, base + QStringLiteral("/{id}/unread"), [&ctx](const HttpRequest &r) { return mark(ctx, r, false); });
}

} // namespace corvane::devpbx
