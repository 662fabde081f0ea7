// Telephony configuration and the reports about a live call.
#include "Routes.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "http/Router.h"
#include "sip/CallTracker.h"
#include "store/Database.h"

#include <QJsonArray>

namespace corvane::devpbx {

namespace {
// Gives a signed-in client its SIP settings, tells it which call it is in, and records what it
// reports about a call. Each handler authenticates first. The two report handlers then use
// ownsCall to confirm that the caller's extension is one end of the call, validate the JSON body,
// and pass the whole of it to ctx.record under the name of the report. The settings come from the
// caller's extension row combined with the server details in ctx.info.
HttpResponse telephonyConfig(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    // Looked up by the logged-in user, so the SIP password returned is the caller's own. A user
    // without an extension gets a 404.
    const auto ext = ctx.db.row(QStringLiteral("SELECT extension_number, sip_password FROM extensions WHERE user_id = ?"),
                                {auth->userId});
    if (!ext)
        return notFound(QStringLiteral("Extension"));
    // A port of zero means that secure WebSocket is off. This one flag picks both the transport
    // name and the URL below, so the two cannot disagree.
    const bool secure = ctx.info.sipWssPort != 0;
    const QJsonObject sip{{QStringLiteral("username"), ext->value("extension_number").toString()},
                          {QStringLiteral("password"), ext->value("sip_password").toString()},
                          {QStringLiteral("domain"), ctx.info.sipDomain},
                          {QStringLiteral("server"), ctx.info.host},
                          {QStringLiteral("port"), ctx.info.sipUdpPort},
                          {QStringLiteral("transport"), secure ? QStringLiteral("wss") : QStringLiteral("ws")}};
    // The WebSocket URL carries its own port, which follows the choice between wss and ws.
    const QJsonObject config{
        {QStringLiteral("sip"), sip},
        {QStringLiteral("websocket"), QJsonObject{{QStringLiteral("url"),
                                                   secure ? QStringLiteral("wss://%1:%2").arg(ctx.info.host).arg(ctx.info.sipWssPort)
                                                          : QStringLiteral("ws://%1:%2").arg(ctx.info.host).arg(ctx.info.sipWsPort)}}},
        // Loopback only: no STUN or TURN servers.
        {QStringLiteral("ice"), QJsonObject{{QStringLiteral("servers"), QJsonArray{}}}},
        {QStringLiteral("media"), QJsonObject{{QStringLiteral("codecs"), QJsonArray{QStringLiteral("opus"), QStringLiteral("PCMU")}}}}};
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Telephony configuration retrieved")},
                                               {QStringLiteral("sip_config"), config}});
}

HttpResponse activeCall(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    // Without an extension there is nothing to look up, so the tracker is not asked. Having no
    // live call is a normal answer: status 200 with a null uuid, not a 404.
    const auto uuid = auth->extension.isEmpty() ? std::nullopt : ctx.calls.activeCallFor(auth->extension);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("uuid"), uuid ? QJsonValue(*uuid) : QJsonValue::Null}});
}

// The call must exist and the caller must be one of its ends.
bool ownsCall(ApiContext &ctx, const AuthedUser &user, const QString &uuid)
{
    // The empty check comes first because an empty extension could otherwise match a call row with
    // an empty end. The extension is bound twice, once for each side of the call.
    return !user.extension.isEmpty()
           && ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM sip_calls WHERE uuid = ? AND (from_extension = ? OR to_extension = ?)"),
                            {uuid, user.extension, user.extension}).toInt() > 0;
}

// Records that a device took the call; the reply just confirms the report.
HttpResponse answered(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const QString uuid = req.params.value(QStringLiteral("uuid"));
    // An unknown uuid and a call between other people give the same 404, so the reply does not
    // reveal that the call exists.
    if (!ownsCall(ctx, *auth, uuid))
        return notFound(QStringLiteral("Call"));
    HttpResponse error;
    const auto body = readJsonObject(req, &error);
    if (!body)
        return error;
    Validator v(*body);
    // The one field that must be present. The body is recorded whole, so further fields sent by
    // the client are passed on too.
    v.requireString(QStringLiteral("device_id"));
    if (!v.ok())
        return v.response();
    ctx.record(QStringLiteral("answered"), auth->userId, uuid, *body);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Call answer recorded")},
                                               {QStringLiteral("uuid"), uuid}});
}

// Takes the client's measurements for a call. Nothing is recorded unless the complete report
// passes validation.
HttpResponse quality(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const QString uuid = req.params.value(QStringLiteral("uuid"));
    if (!ownsCall(ctx, *auth, uuid))
        return notFound(QStringLiteral("Call"));
    HttpResponse error;
    const auto body = readJsonObject(req, &error);
    if (!body)
        return error;
    Validator v(*body);
    const QStringList numbers{QStringLiteral("mos_score"), QStringLiteral("jitter_ms"), QStringLiteral("packet_loss_percent"),
                              QStringLiteral("latency_ms"), QStringLiteral("packets_sent"), QStringLiteral("packets_received"),
                              QStringLiteral("packets_lost"), QStringLiteral("bytes_received")};
    // Errors are collected rather than returned at the first one, so a single reply names each
    // missing or non-numeric field.
    for (const QString &key : numbers) {
        // An absent key reads as undefined and is treated like an explicit null. A zero is a valid
        // number and passes, which matters for counters such as packets_lost.
        const QJsonValue value = body->value(key);
        // The replacement works on a copy since key is const; "mos_score" appears in the message
        // as "mos score".
        if (value.isUndefined() || value.isNull())
            v.add(key, QStringLiteral("The %1 field is required.").arg(QString(key).replace(QLatin1Char('_'), QLatin1Char(' '))));
        else if (!value.isDouble())
            v.add(key, QStringLiteral("The %1 field must be a number.").arg(QString(key).replace(QLatin1Char('_'), QLatin1Char(' '))));
    }
    v.optionalString(QStringLiteral("codec"));
    const double mos = body->value(QStringLiteral("mos_score")).toDouble();
    // Both limits are allowed: 0 and 5 pass, 5.1 is refused. A value that is not a number was
    // already reported in the loop.
    if (body->value(QStringLiteral("mos_score")).isDouble() && (mos < 0.0 || mos > 5.0))
        v.add(QStringLiteral("mos_score"), QStringLiteral("The mos score must be between 0 and 5."));
    if (!v.ok())
        return v.response();
    // The numbers go into the record exactly as the client sent them.
    ctx.record(QStringLiteral("quality"), auth->userId, uuid, *body);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Quality report recorded")}});
}
} // namespace

// The name {uuid} in the paths must match the key the handlers read from req.params. The lambdas
// refer to ctx, so it has to live as long as the router.
void registerTelephonyRoutes(Router &router, ApiContext &ctx)
{
    router.add(HttpMethod::Get, QStringLiteral("/api/v1/mobile/telephony/config"),
               [&ctx](const HttpRequest &r) { return telephonyConfig(ctx, r); });
    router.add(HttpMethod::Get, QStringLiteral("/api/v1/mobile/calls/active-call"),
               [&ctx](const HttpRequest &r) { return activeCall(ctx, r); });
    router.add(HttpMethod::Post, QStringLiteral("/api/v1/mobile/calls/{uuid}/answered"),
               [&ctx](const HttpRequest &r) { return answered(ctx, r); });
    router.add(HttpMethod::Post, QStringLiteral("/api/v1/mobile/calls/{uuid}/quality"),
               [&ctx](const HttpRequest &r) { return quality(ctx, r); });
}

} // namespace corvane::devpbx
