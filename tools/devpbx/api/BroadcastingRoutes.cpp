// Real-time channel settings and private-channel authorisation.
#include "Routes.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "http/Router.h"
#include "realtime/EventBus.h"
#include "store/Database.h"

#include <QRegularExpression>

namespace corvane::devpbx {

namespace {
// Tells a client how to reach the event server and signs its requests to join private channels.
// The config route needs a signed-in caller and hands out the key, host, port and auth endpoint;
// the client then posts its socket id and channel name to that endpoint. A signature is produced
// only once mayListen has found the channel's row under the caller's tenant.
HttpResponse config(ApiContext &ctx, const HttpRequest &req)
{
    if (!ctx.authenticate(req))
        return unauthenticated();
    if (!ctx.events.isAvailable())
        return HttpResponse::error(503, QStringLiteral("Broadcasting is not available"));
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("data"), QJsonObject{
        {QStringLiteral("driver"), QStringLiteral("pusher")},
        {QStringLiteral("key"), ctx.events.appKey()},
        {QStringLiteral("cluster"), QStringLiteral("mt1")},
        {QStringLiteral("host"), ctx.info.host},
        {QStringLiteral("port"), ctx.events.port()},
        {QStringLiteral("scheme"), ctx.events.isSecure() ? QStringLiteral("wss") : QStringLiteral("ws")},
        {QStringLiteral("encrypted"), ctx.events.isSecure()},
        {QStringLiteral("auth_endpoint"), ctx.absoluteUrl(QStringLiteral("/api/v1/mobile/broadcasting/auth"))}}}});
}

// Only the caller's own tenant numbers and conversations may be subscribed.
bool mayListen(ApiContext &ctx, const AuthedUser &user, const QString &channel)
{
    // The digit count is capped at 15 so that the id fits a qint64 without overflow.
    // "private-conversation.42" yields "conversation" and "42"; a name of another shape is refused
    // without a query.
    static const QRegularExpression pattern(QStringLiteral("^private-(phone-number|conversation)\\.([0-9]{1,15})$"));
    const auto match = pattern.match(channel);
    if (!match.hasMatch())
        return false;
    const qint64 id = match.captured(2).toLongLong();
    if (match.captured(1) == QLatin1String("phone-number"))
        return ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM phone_numbers WHERE id = ? AND tenant_id = ?"),
                             {id, user.tenantId}).toInt() > 0;
    // A conversation is tied to its tenant through the phone number it runs on, hence the join.
    return ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM conversations c JOIN phone_numbers p ON p.id = c.phone_number_id"
                                        " WHERE c.id = ? AND p.tenant_id = ?"), {id, user.tenantId}).toInt() > 0;
}

HttpResponse authorise(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.signedIn(req, RequestBody::Json);
    if (!auth)
        return auth.failure;
    Validator v(auth.body);
    static const QRegularExpression socketIdPattern(QStringLiteral("^[0-9]+\\.[0-9]+$"));
    // requireString runs first, so a missing socket id is reported as missing and the pattern is
    // not tried; "123.456" passes the pattern.
    if (v.requireString(QStringLiteral("socket_id"))
        && !socketIdPattern.match(auth.body.value(QStringLiteral("socket_id")).toString()).hasMatch())
        v.add(QStringLiteral("socket_id"), QStringLiteral("The socket id is invalid."));
    v.requireString(QStringLiteral("channel_name"));
    if (!v.ok())
        return v.response();
    const QString channel = auth.body.value(QStringLiteral("channel_name")).toString();
    // This must come before signing: the signature is what the client presents to join, so none
    // may be issued for another tenant's channel.
    if (!mayListen(ctx, *auth, channel))
        return HttpResponse::error(403, QStringLiteral("You may not listen on this channel"));
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("auth"), ctx.events.authSignature(auth.body.value(QStringLiteral("socket_id")).toString(), channel)}});
}
} // namespace

void registerBroadcastingRoutes(Router &router, ApiContext &ctx)
{
    // The handlers keep a reference to ctx, so it must outlive the router.
    router.add(HttpMethod::Get, QStringLiteral("/api/v1/mobile/broadcasting/config"),
               [&ctx](const HttpRequest &r) { return config(ctx, r); });
    router.add(HttpMethod::Post, QStringLiteral("/api/v1/mobile/broadcasting/auth"),
               [&ctx](const HttpRequest &r) { return authorise(ctx, r); });
}

} // namespace corvane::devpbx
