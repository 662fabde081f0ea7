// The recent-calls list and call recordings.
#include "Routes.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "Serializers.h"
#include "http/ByteRange.h"
#include "http/Router.h"
#include "store/Database.h"
#include "store/Wav.h"

#include <QJsonArray>

namespace corvane::devpbx {

namespace {
// Serves a user's call list page by page and the audio of recorded calls. The list builds one
// WHERE clause with its bind values, then uses both twice: for the total and for the page of rows.
// A recording is looked up through the caller's own calls and answered with a generated tone,
// through the byte-range helper.
HttpResponse recentCalls(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const int perPage = intQuery(req, QStringLiteral("per_page"), 50, 1, 100);
    const int page = intQuery(req, QStringLiteral("page"), 1, 1, 100000);

    // Each condition added to the clause must append its values to binds in the same order, as the
    // placeholders are positional.
    QString where = QStringLiteral("user_id = ?");
    QVariantList binds{auth->userId};
    const QString status = req.queryValue(QStringLiteral("status"));
    // "missed" covers three dispositions and inbound calls only. An unrecognised status leaves the
    // list unfiltered.
    if (status == QLatin1String("missed")) {
        where += QStringLiteral(" AND direction = 'inbound' AND disposition IN ('missed', 'no_answer', 'cancelled')");
    } else if (status == QLatin1String("inbound") || status == QLatin1String("outbound")) {
        where += QStringLiteral(" AND direction = ?");
        binds << status;
    }
    const QString search = req.queryValue(QStringLiteral("search")).trimmed();
    if (!search.isEmpty()) {
        where += QStringLiteral(" AND (remote_number LIKE ? ESCAPE '\\' OR remote_name LIKE ? ESCAPE '\\')");
        QString pattern = search;
        // Backslashes are doubled first; done last, that step would also double the ones added for
        // % and _. A search for "50%" ends up as "%50\%%".
        pattern.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("%"), QLatin1String("\\%"))
               .replace(QLatin1String("_"), QLatin1String("\\_"));
        binds << QStringLiteral("%%1%").arg(pattern) << QStringLiteral("%%1%").arg(pattern);
    }
    const int total = ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM calls WHERE ") + where, binds).toInt();
    QVariantList pageBinds = binds;
    // These two go into a copy because the count query has no placeholders for them. Page 3 at 50
    // per page skips 100 rows.
    pageBinds << perPage << (page - 1) * perPage;
    QJsonArray data;
    // The id breaks ties between equal start times, so rows do not shift between pages.
    for (const QVariantMap &row : ctx.db.rows(QStringLiteral("SELECT * FROM calls WHERE ") + where
                                                  + QStringLiteral(" ORDER BY start_time DESC, id DESC LIMIT ? OFFSET ?"),
                                              pageBinds))
        data.append(callJson(ctx, row));
    // Rounds up: 101 calls at 50 per page give 150 / 50 = 3. An empty list would give 0, so it is
    // raised to 1.
    const int lastPage = std::max(1, (total + perPage - 1) / perPage);
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("data"), data},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("current_page"), page},
                                             {QStringLiteral("per_page"), perPage},
                                             {QStringLiteral("last_page"), lastPage},
                                             {QStringLiteral("total"), total},
                                             {QStringLiteral("has_more"), page < lastPage}}}});
}

HttpResponse recording(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto id = idParam(req);
    if (!id || ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM calls WHERE user_id = ? AND recording_id = ? AND has_recording = 1"),
                             {auth->userId, *id}).toInt() == 0)
        return notFound(QStringLiteral("Recording"));
    // The pitch depends on the id alone, so repeated range requests ask for the same tone: id 9
    // gives 9 % 7 = 2, hence 410 Hz.
    return byteRangeResponse(req, "audio/wav", makeToneWav({.seconds = 3, .frequencyHz = 330.0 + double(*id % 7) * 40.0}));
}
} // namespace

void registerCallHistoryRoutes(Router &router, ApiContext &ctx)
{
    router.add(HttpMethod::Get, QStringLiteral("/api/v1/calls-management/recent"),
               [&ctx](const HttpRequest &r) { return recentCalls(ctx, r); });
    router.add(HttpMethod::Get, QStringLiteral("/api/v1/mobile/recordings/{id}"),
               [&ctx](const HttpRequest &r) { return recording(ctx, r); });
}

} // namespace corvane::devpbx
