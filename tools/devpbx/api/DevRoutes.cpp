// Dev controls for tests and demos: simulate what the outside world does and
// read back what the client reported. Registered only with --dev-controls and
// answered only to loopback peers.
#include "Routes.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "Messaging.h"
#include "Serializers.h"
#include "http/Router.h"
#include "realtime/EventBus.h"
#include "sip/CallTracker.h"
#include "sip/EchoBot.h"
#include "store/Database.h"
#include "store/Png.h"
#include "store/Wav.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

namespace corvane::devpbx {

namespace {
// Lets a test play the part of the outside world: messages arrive, presence changes, calls move
// along, the bot is steered and canned answers are planted, while state, reports and events can be
// read back. registerDevRoutes puts each route under /dev and wraps it with dev, which refuses
// peers that are not loopback and merges query values into the JSON body. Handlers therefore read
// one object however a value was sent. Those that act on a user find it through targetUser, and
// the bot routes answer 503 when ctx.bot is null.
const QStringList kPresenceStates{QStringLiteral("available"), QStringLiteral("busy"), QStringLiteral("away"),
                                  QStringLiteral("dnd"), QStringLiteral("on_call"), QStringLiteral("offline")};

// A user named by "user_id", "email" or "extension" in the body or query.
std::optional<AuthedUser> targetUser(ApiContext &ctx, const QJsonObject &body)
{
    // user_id takes precedence over email, and email over extension. It must be a JSON number; dev
    // converts a numeric user_id from the query into one.
    if (body.value(QStringLiteral("user_id")).isDouble())
        return ctx.userById(qint64(body.value(QStringLiteral("user_id")).toDouble()));
    QVariant id;
    // The address is compared as given, without the trimming and lower-casing that resetToken
    // does.
    if (body.value(QStringLiteral("email")).isString())
        id = ctx.db.scalar(QStringLiteral("SELECT id FROM users WHERE email = ?"), {body.value(QStringLiteral("email")).toString()});
    else if (body.value(QStringLiteral("extension")).isString())
        id = ctx.db.scalar(QStringLiteral("SELECT user_id FROM extensions WHERE extension_number = ?"),
                           {body.value(QStringLiteral("extension")).toString()});
    // The id is still invalid when none of the three keys was given in a usable form.
    if (!id.isValid())
        return std::nullopt;
    return ctx.userById(id.toLongLong());
}

// Wraps a dev handler: loopback peers only, JSON body parsed.
Router::Handler dev(std::function<HttpResponse(const HttpRequest &, const QJsonObject &)> handler)
{
    // The handler is captured by value because the returned function is stored by the router and
    // outlives this call.
    return [handler](const HttpRequest &req) {
        // The peer is checked before the body is parsed, so other hosts get 403 whatever they
        // send.
        if (!req.peer.isLoopback())
            return HttpResponse::error(403, QStringLiteral("Dev controls answer only on loopback"));
        HttpResponse error;
        auto body = readJsonObject(req, &error);
        if (!body)
            return error;
        // Query values count as body keys, so GET controls can name a user too.
        for (const auto &item : req.query.queryItems(QUrl::FullyDecoded)) {
            // A key already in the body wins over the query. Because inserted keys count too, the
            // first of several equal query keys is the one kept.
            if (!body->contains(item.first)) {
                bool isNumber = false;
                const qint64 n = item.second.toLongLong(&isNumber);
                // Only names ending in "_id" become numbers: "user_id=7" turns into 7, while
                // "extension=101" stays text, which is the form targetUser accepts for an
                // extension. Other numbers, such as after_seq, stay text as well, and wholeNumber
                // reads both forms.
                body->insert(item.first, isNumber && item.first.endsWith(QLatin1String("_id")) ? QJsonValue(n)
                                                                                               : QJsonValue(item.second));
            }
        }
        return handler(req, *body);
    };
}

HttpResponse state(ApiContext &ctx)
{
    QJsonArray users;
    // The LEFT JOIN keeps users without an extension in the list; their extension_number is NULL.
    for (const QVariantMap &u : ctx.db.rows(QStringLiteral("SELECT u.id, u.email, u.first_name, u.last_name, u.presence_status,"
                                                           " e.extension_number FROM users u LEFT JOIN extensions e"
                                                           " ON e.user_id = u.id ORDER BY u.id")))
        users.append(QJsonObject::fromVariantMap(u));
    // The "bot" key is present even when there is no bot, with null as its value, so a client can
    // tell the two cases apart without testing for the key.
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("base_url"), ctx.baseUrl()},
        {QStringLiteral("pusher_port"), ctx.events.port()},
        {QStringLiteral("pusher_key"), ctx.events.appKey()},
        {QStringLiteral("pusher_live"), ctx.events.isLive()},
        {QStringLiteral("sip_ws_port"), ctx.info.sipWsPort},
        {QStringLiteral("sip_udp_port"), ctx.info.sipUdpPort},
        {QStringLiteral("sip_running"), ctx.info.sipRunning},
        {QStringLiteral("bot"), ctx.bot ? QJsonValue(ctx.bot->status()) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("users"), users}});
}

// Makes a message arrive as if a remote party had sent it. The target is either an existing
// conversation, by id, or a phone number plus sender, for which a conversation is found or
// created. The message then goes through ctx.messaging() and is not inserted here directly.
HttpResponse inboundMessage(ApiContext &ctx, const QJsonObject &body)
{
    Validator v(body);
    std::optional<QVariantMap> conversation;
    // conversation_id wins when both forms are given; phone_number_id and from are then ignored.
    if (body.value(QStringLiteral("conversation_id")).isDouble()) {
        conversation = ctx.db.row(QStringLiteral("SELECT * FROM conversations WHERE id = ?"),
                                  {qint64(body.value(QStringLiteral("conversation_id")).toDouble())});
        if (!conversation)
            return notFound(QStringLiteral("Conversation"));
    } else if (body.value(QStringLiteral("phone_number_id")).isDouble() && body.value(QStringLiteral("from")).isString()) {
        const auto number = ctx.db.row(QStringLiteral("SELECT * FROM phone_numbers WHERE id = ?"),
                                       {qint64(body.value(QStringLiteral("phone_number_id")).toDouble())});
        if (!number)
            return notFound(QStringLiteral("Phone number"));
        bool created = false;
        // The tenant is taken from the phone number's row, so the request does not have to name it
        // and cannot contradict it.
        conversation = ctx.messaging().findOrCreateConversation(number->value("tenant_id").toLongLong(),
                                                                number->value("id").toLongLong(),
                                                                body.value(QStringLiteral("from")).toString(), &created);
    } else {
        v.add(QStringLiteral("conversation_id"), QStringLiteral("Give conversation_id, or phone_number_id and from."));
        return v.response();
    }
    // A missing type, or one that is not text, counts as "sms".
    const QString type = body.value(QStringLiteral("type")).toString(QStringLiteral("sms"));
    if (type != QLatin1String("sms") && type != QLatin1String("mms")) {
        v.add(QStringLiteral("type"), QStringLiteral("The type must be sms or mms."));
        return v.response();
    }
    NewMessage m;
    m.conversationId = conversation->value("id").toLongLong();
    m.direction = QStringLiteral("inbound");
    m.messageType = type;
    m.content = body.value(QStringLiteral("content")).toString();
    m.status = MessageStatus::Delivered;
    if (type == QLatin1String("mms")) {
        // A missing or fractional count, or one sent as text, becomes 1, and the range is held at
        // 1 to 5: 0 gives one picture and 9 gives five.
        const int count = std::clamp(body.value(QStringLiteral("media_count")).toInt(1), 1, 5);
        for (int i = 0; i < count; ++i) {
            // Each picture gets a different top colour so that they can be told apart. The middle
            // byte rises by 0x20 a step, from 0x6f to 0xef at i = 4; a sixth step would carry into
            // the byte above it.
            const QByteArray png = makeGradientPng({.topColor = 0xff6f00u + quint32(i) * 0x002000u, .bottomColor = 0x6a1b9a});
            m.attachments << StoredAttachment{QStringLiteral("photo-%1.png").arg(i + 1),
                                              ctx.storeFile(QStringLiteral("mms"), QStringLiteral("photo.png"), png),
                                              QStringLiteral("image/png"), png.size()};
        }
    } else if (m.content.isEmpty()) {
        // Only an sms needs text. An mms may be empty because it has at least one picture by now.
        v.add(QStringLiteral("content"), QStringLiteral("The content field is required for sms."));
        return v.response();
    }
    const QJsonObject message = ctx.messaging().add(m);
    // The conversation is read again after the message was added, so the reply shows the row as it
    // stands now and not as it was first loaded.
    const auto updated = ctx.db.row(QStringLiteral("SELECT * FROM conversations WHERE id = ?"), {m.conversationId});
    return HttpResponse::json(201, QJsonObject{{QStringLiteral("data"), message},
                                               {QStringLiteral("conversation"), conversationJson(ctx, *updated)}});
}

// Sets the delivery state of a message as the carrier side would report it. The status is checked
// before the message, so an unknown status is reported even when the id is wrong too. A missing or
// unparsable id and a refusal by setStatus both give "not found".
HttpResponse messageStatus(ApiContext &ctx, const HttpRequest &req, const QJsonObject &body)
{
    const auto id = idParam(req);
    const auto status = messageStatusFromString(body.value(QStringLiteral("status")).toString());
    if (!status) {
        Validator v(body);
        v.add(QStringLiteral("status"), QStringLiteral("The status must be queued, sent, delivered, read or failed."));
        return v.response();
    }
    if (!id || !ctx.messaging().setStatus(*id, *status, body.value(QStringLiteral("error_message")).toString()))
        return notFound(QStringLiteral("Message"));
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message_id"), *id}, {QStringLiteral("status"), toString(*status)}});
}

// The user is resolved before the status is checked, so an unknown user gives "not found" whatever
// status was sent. An absent status reads as "" and fails the list test.
HttpResponse presence(ApiContext &ctx, const QJsonObject &body)
{
    const auto user = targetUser(ctx, body);
    if (!user)
        return notFound(QStringLiteral("User"));
    const QString status = body.value(QStringLiteral("status")).toString();
    if (!kPresenceStates.contains(status)) {
        Validator v(body);
        v.add(QStringLiteral("status"), QStringLiteral("The status must be one of: %1.").arg(kPresenceStates.join(QStringLiteral(", "))));
        return v.response();
    }
    ctx.db.exec(QStringLiteral("UPDATE users SET presence_status = ?, presence_updated_at = ? WHERE id = ?"),
                {status, isoNow(), user->userId});
    // Keeps the extension's do-not-disturb flag in step with the presence: "dnd" sets it and any
    // other state clears it, even if it had been switched on separately.
    ctx.db.exec(QStringLiteral("UPDATE extensions SET dnd_enabled = ? WHERE user_id = ?"),
                {status == QLatin1String("dnd") ? 1 : 0, user->userId});
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("user_id"), user->userId}, {QStringLiteral("status"), status}});
}

HttpResponse addVoicemail(ApiContext &ctx, const QJsonObject &body)
{
    const auto user = targetUser(ctx, body);
    if (!user)
        return notFound(QStringLiteral("User"));
    // A duration that is missing, fractional or sent as text becomes 12 seconds; 0 is raised to 1
    // and 1000 lowered to 600.
    const int duration = std::clamp(body.value(QStringLiteral("duration")).toInt(12), 1, 600);
    // The sound file is limited to 8 seconds while the row keeps the requested duration, so a
    // voicemail listed as 600 seconds has 8 seconds of audio.
    const QString path = ctx.storeFile(QStringLiteral("voicemail"), QStringLiteral("voicemail.wav"),
                                       makeToneWav({.seconds = std::min(duration, 8), .frequencyHz = 392.0}));
    // The new voicemail starts unread through the literal 0, so there are seven binds for eight
    // columns. A caller name or transcription that is not text is stored as NULL.
    const qint64 id = ctx.db.exec(
        QStringLiteral("INSERT INTO voicemails (user_id, caller_number, caller_name, duration, is_read, transcription, audio_path,"
                       " created_at) VALUES (?,?,?,?,0,?,?,?)"),
        {user->userId, body.value(QStringLiteral("caller_number")).toString(QStringLiteral("+15550199999")),
         body.value(QStringLiteral("caller_name")).isString() ? QVariant(body.value(QStringLiteral("caller_name")).toString()) : QVariant(),
         duration,
         body.value(QStringLiteral("transcription")).isString() ? QVariant(body.value(QStringLiteral("transcription")).toString()) : QVariant(),
         path, isoNow()});
    return HttpResponse::json(201, QJsonObject{{QStringLiteral("data"), voicemailJson(ctx, *ctx.db.row(
                                                    QStringLiteral("SELECT * FROM voicemails WHERE id = ?"), {id}))}});
}

// Makes a user's tokens expire on demand, so that a test need not wait for it. Refresh tokens are
// included only when include_refresh is the JSON value true; as text from the query it reads as
// false.
HttpResponse expireTokens(ApiContext &ctx, const QJsonObject &body)
{
    const auto user = targetUser(ctx, body);
    if (!user)
        return notFound(QStringLiteral("User"));
    const int count = ctx.tokens.expireUserTokens(user->userId, body.value(QStringLiteral("include_refresh")).toBool());
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("user_id"), user->userId}, {QStringLiteral("expired"), count}});
}

HttpResponse reports(ApiContext &ctx, const QJsonObject &body)
{
    // The condition that is always true lets each filter below start with AND, whichever of them
    // are present. With no filter all reports are returned, oldest id first.
    QString sql = QStringLiteral("SELECT * FROM reports WHERE 1 = 1");
    QVariantList binds;
    if (body.value(QStringLiteral("kind")).isString()) {
        sql += QStringLiteral(" AND kind = ?");
        binds << body.value(QStringLiteral("kind")).toString();
    }
    // The number test works for GET requests because dev turns a numeric user_id from the query
    // into a JSON number.
    if (body.value(QStringLiteral("user_id")).isDouble()) {
        sql += QStringLiteral(" AND user_id = ?");
        binds << qint64(body.value(QStringLiteral("user_id")).toDouble());
    }
    if (body.value(QStringLiteral("call_uuid")).isString()) {
        sql += QStringLiteral(" AND call_uuid = ?");
        binds << body.value(QStringLiteral("call_uuid")).toString();
    }
    QJsonArray data;
    // The stored body is JSON text and is parsed here so that it is nested in the reply as an
    // object. Text that is not a JSON object comes out as an empty one.
    for (const QVariantMap &r : ctx.db.rows(sql + QStringLiteral(" ORDER BY id"), binds))
        data.append(QJsonObject{{QStringLiteral("id"), r.value("id").toLongLong()},
                                {QStringLiteral("kind"), r.value("kind").toString()},
                                {QStringLiteral("user_id"), nullable(r.value("user_id"))},
                                {QStringLiteral("call_uuid"), nullableText(r.value("call_uuid"))},
                                {QStringLiteral("body"), QJsonDocument::fromJson(r.value("body").toByteArray()).object()},
                                {QStringLiteral("created_at"), r.value("created_at").toString()}});
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("data"), data}});
}

// Reads the reset token out of the outbox, so a test can finish a password reset without a
// mailbox. The address is trimmed and lower-cased before the lookup, and the reply carries that
// form. Reading does not remove the entry, so the request can be repeated.
HttpResponse resetToken(ApiContext &ctx, const QJsonObject &body)
{
    const QString email = body.value(QStringLiteral("email")).toString().trimmed().toLower();
    if (!ctx.resetOutbox.contains(email))
        return notFound(QStringLiteral("Reset token"));
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("email"), email},
                                               {QStringLiteral("token"), ctx.resetOutbox.value(email)}});
}

HttpResponse startCall(ApiContext &ctx, const QJsonObject &body)
{
    Validator v(body);
    v.requireString(QStringLiteral("from_extension"));
    v.requireString(QStringLiteral("to_extension"));
    if (!v.ok())
        return v.response();
    // Without a given id a fresh UUID is used, so calls started by separate requests do not share
    // one.
    const QString sipCallId = body.value(QStringLiteral("sip_call_id"))
                                  .toString(QStringLiteral("dev-%1@devpbx").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // The call has to be registered before it can be marked as answered, because answered finds it
    // by this same id.
    const QString uuid = ctx.calls.started(sipCallId, body.value(QStringLiteral("from_extension")).toString(),
                                           body.value(QStringLiteral("to_extension")).toString());
    // Any other state, or none, leaves the call as started; /calls/{uuid}/answer can move it on
    // later.
    if (body.value(QStringLiteral("state")).toString() == QLatin1String("active"))
        ctx.calls.answered(sipCallId);
    return HttpResponse::json(201, QJsonObject{{QStringLiteral("uuid"), uuid}, {QStringLiteral("sip_call_id"), sipCallId}});
}

// Answers or ends a call by the uuid that startCall returned. The tracker's methods take the SIP
// call id instead, so the uuid is translated first; a uuid with no match gives "not found".
HttpResponse changeCall(ApiContext &ctx, const HttpRequest &req, bool end)
{
    const auto sipCallId = ctx.calls.sipCallIdOf(req.params.value(QStringLiteral("uuid")));
    if (!sipCallId)
        return notFound(QStringLiteral("Call"));
    if (end)
        ctx.calls.ended(*sipCallId, QStringLiteral("dev control"));
    else
        ctx.calls.answered(*sipCallId);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("uuid"), req.params.value(QStringLiteral("uuid"))}});
}
// A whole number from the body or the query (where it arrives as text).
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    // 5 and "5" both give 5. For 5.5 this test fails and toString returns "" for a number, so the
    // parse below fails as well and the result is empty. A missing value ends the same way.
    if (value.isDouble() && value.toDouble() == std::floor(value.toDouble()))
        return qint64(value.toDouble());
    bool ok = false;
    const qint64 n = value.toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The text tells apart a bot that is missing on its own from one that is missing because the SIP
// proxy is not running either.
HttpResponse botNotRunning(ApiContext &ctx)
{
    return HttpResponse::error(503, ctx.info.sipRunning ? QStringLiteral("The bot is not running")
                                                        : QStringLiteral("The bot is not running: no SIP proxy"));
}

// Has the bot ring a user. The reply is 202 because the call has only been asked for; its progress
// is read from /bot/events, starting after the returned after_seq.
HttpResponse botCall(ApiContext &ctx, const QJsonObject &body)
{
    if (!ctx.bot)
        return botNotRunning(ctx);
    const auto user = targetUser(ctx, body);
    if (!user)
        return notFound(QStringLiteral("User"));
    Validator v(body);
    // The extension tests come first and the hangup time is checked as well, so one reply can
    // report both kinds of error.
    if (user->extension.isEmpty())
        v.add(QStringLiteral("user"), QStringLiteral("The user has no extension."));
    else if (user->extension == ctx.bot->options().extension)
        v.add(QStringLiteral("user"), QStringLiteral("The bot cannot call itself."));
    // -1 stands for "no hangup time given". It has to differ from 0, which is an accepted value.
    qint64 hangupAfter = -1;
    if (body.contains(QStringLiteral("hangup_after_ms")) && !body.value(QStringLiteral("hangup_after_ms")).isNull()) {
        const auto ms = wholeNumber(body.value(QStringLiteral("hangup_after_ms")));
        // The upper limit is one day, 86,400,000 ms, which also fits the int that the value is
        // cast to below.
        if (!ms || *ms < 0 || *ms > 24 * 3600 * 1000)
            v.add(QStringLiteral("hangup_after_ms"), QStringLiteral("The hangup after ms field must be a whole number from 0 to 86400000."));
        else
            hangupAfter = *ms;
    }
    if (!v.ok())
        return v.response();
    // Taken before the call starts. Read afterwards, it might already include the call's first
    // events, and a client asking for events after it would miss them.
    const qint64 seq = ctx.bot->lastSeq();
    QString error;
    if (!ctx.bot->call(user->extension, int(hangupAfter), &error))
        return HttpResponse::error(503, error);
    return HttpResponse::json(202, QJsonObject{{QStringLiteral("message"), QStringLiteral("Calling %1").arg(user->extension)},
                                               {QStringLiteral("extension"), user->extension},
                                               {QStringLiteral("after_seq"), seq}});
}

HttpResponse botHangup(ApiContext &ctx)
{
    if (!ctx.bot)
        return botNotRunning(ctx);
    QString error;
    const int count = ctx.bot->hangupAll(&error);
    // A negative count means that hanging up failed and error holds the reason. Zero is a normal
    // result and is answered with "No call".
    if (count < 0)
        return HttpResponse::error(503, error);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), count ? QStringLiteral("Hanging up") : QStringLiteral("No call")},
                                               {QStringLiteral("calls"), count}});
}

HttpResponse botReject(ApiContext &ctx, const QJsonObject &body)
{
    if (!ctx.bot)
        return botNotRunning(ctx);
    const auto code = wholeNumber(body.value(QStringLiteral("code")));
    // 0 is let through separately because it clears a pending refusal. 486 is accepted, while 200
    // and 700 are not, and a missing code is an error and not a way to clear.
    if (!code || (*code != 0 && (*code < 300 || *code > 699))) {
        Validator v(body);
        v.add(QStringLiteral("code"), QStringLiteral("The code must be a final status from 300 to 699, or 0 to clear it."));
        return v.response();
    }
    QString error;
    if (!ctx.bot->rejectNext(int(*code), &error))
        return HttpResponse::error(503, error);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), *code ? QStringLiteral("The next call will be refused")
                                                                                 : QStringLiteral("The next call will be answered")},
                                               {QStringLiteral("code"), *code}});
}

// The next `times` requests to `path` (with `method`, any when absent) get
// `status` and `body` (JSON, or raw text with `content_type`) instead of
// their real answer. `times` 0 clears what is set for the path.
HttpResponse failNext(ApiContext &ctx, const QJsonObject &body)
{
    // Errors in path, method, status and times are collected and returned together. A clearing
    // request passes the same checks, so it needs a valid status too.
    Validator v(body);
    const QString path = body.value(QStringLiteral("path")).toString();
    // Dev controls are excluded so that a planted failure cannot block the very request that would
    // clear it.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("/dev/")))
        v.add(QStringLiteral("path"), QStringLiteral("The path must start with / and not be a dev control."));
    // Unknown doubles as "any method", which is why a method that is given but not recognised must
    // be rejected below and not stored.
    HttpMethod method = HttpMethod::Unknown;
    if (body.contains(QStringLiteral("method"))) {
        // The name is upper-cased before the comparison, so "get" works like "GET".
        const QString name = body.value(QStringLiteral("method")).toString().toUpper();
        for (HttpMethod m : {HttpMethod::Get, HttpMethod::Post, HttpMethod::Put, HttpMethod::Patch, HttpMethod::Delete})
            if (toString(m) == name)
                method = m;
        if (method == HttpMethod::Unknown)
            v.add(QStringLiteral("method"), QStringLiteral("The method must be GET, POST, PUT, PATCH or DELETE."));
    }
    const auto status = wholeNumber(body.value(QStringLiteral("status")));
    if (!status || *status < 200 || *status > 599)
        v.add(QStringLiteral("status"), QStringLiteral("The status must be between 200 and 599."));
    // An absent times means once. One that is present but not a whole number gives an empty
    // optional and is reported, not replaced by 1.
    const auto times = body.contains(QStringLiteral("times")) ? wholeNumber(body.value(QStringLiteral("times")))
                                                               : std::optional<qint64>(1);
    if (!times || *times < 0 || *times > 1000)
        v.add(QStringLiteral("times"), QStringLiteral("The times must be between 0 and 1000."));
    if (!v.ok())
        return v.response();

    // A new setting replaces the old one for the same path and method, so repeated requests do not
    // pile up. The method must be equal: a request without one removes the "any" entry and leaves
    // an entry for GET in place.
    ctx.injectedAnswers.removeIf([&](const InjectedAnswer &a) { return a.path == path && a.method == method; });
    // The old entry is already gone at this point, so clearing only has to stop before a new one
    // is added.
    if (*times == 0)
        return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Cleared")}});
    InjectedAnswer answer;
    answer.method = method;
    answer.path = path;
    answer.remaining = int(*times);
    const QJsonValue reply = body.value(QStringLiteral("body"));
    // Text is sent raw only when content_type is given too; without it, "oops" goes out as a JSON
    // string. An absent or null body gets a standard error reply, and any other value is sent as
    // JSON.
    if (reply.isString() && body.contains(QStringLiteral("content_type")))
        answer.response = HttpResponse::bytes(int(*status), body.value(QStringLiteral("content_type")).toString().toUtf8(),
                                              reply.toString().toUtf8());
    else if (reply.isUndefined() || reply.isNull())
        answer.response = HttpResponse::error(int(*status), QStringLiteral("Injected failure"));
    else
        answer.response = HttpResponse::json(int(*status), reply);
    ctx.injectedAnswers.append(answer);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Set")},
                                               {QStringLiteral("path"), path},
                                               {QStringLiteral("times"), *times}});
}

HttpResponse botEvents(ApiContext &ctx, const QJsonObject &body)
{
    if (!ctx.bot)
        return botNotRunning(ctx);
    // A missing or unreadable after_seq counts as 0. In a query it arrives as text, which
    // wholeNumber accepts.
    const qint64 after = wholeNumber(body.value(QStringLiteral("after_seq"))).value_or(0);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("data"), ctx.bot->events(after, body.value(QStringLiteral("event")).toString())},
                                               {QStringLiteral("bot"), ctx.bot->status()}});
}
} // namespace

// Registers each control with a lambda that drops the arguments its handler does not use. The
// lambdas hold ctx by reference, so it must outlive the router.
void registerDevRoutes(Router &router, ApiContext &ctx)
{
    const auto add = [&](HttpMethod method, const QString &path,
                         std::function<HttpResponse(const HttpRequest &, const QJsonObject &)> handler) {
        // New controls should be added through this helper: it supplies both the /dev prefix,
        // which failNext relies on to recognise dev paths, and the wrapper with the loopback
        // check.
        router.add(method, QStringLiteral("/dev") + path, dev(std::move(handler)));
    };
    add(HttpMethod::Get, QStringLiteral("/state"), [&ctx](const HttpRequest &, const QJsonObject &) { return state(ctx); });
    add(HttpMethod::Post, QStringLiteral("/sms/inbound"), [&ctx](const HttpRequest &, const QJsonObject &b) { return inboundMessage(ctx, b); });
    add(HttpMethod::Post, QStringLiteral("/messages/{id}/status"),
        [&ctx](const HttpRequest &r, const QJsonObject &b) { return messageStatus(ctx, r, b); });
    add(HttpMethod::Post, QStringLiteral("/presence"), [&ctx](const HttpRequest &, const QJsonObject &b) { return presence(ctx, b); });
    add(HttpMethod::Post, QStringLiteral("/voicemails"), [&ctx](const HttpRequest &, const QJsonObject &b) { return addVoicemail(ctx, b); });
    add(HttpMethod::Post, QStringLiteral("/tokens/expire"), [&ctx](const HttpRequest &, const QJsonObject &b) { return expireTokens(ctx, b); });
    add(HttpMethod::Get, QStringLiteral("/reports"), [&ctx](const HttpRequest &, const QJsonObject &b) { return reports(ctx, b); });
    add(HttpMethod::Get, QStringLiteral("/reset-token"), [&ctx](const HttpRequest &, const QJsonObject &b) { return resetToken(ctx, b); });
    // Without a channel, history is asked for with an empty string.
    add(HttpMethod::Get, QStringLiteral("/events"), [&ctx](const HttpRequest &, const QJsonObject &b) {
        return HttpResponse::json(200, QJsonObject{{QStringLiteral("data"), ctx.events.history(b.value(QStringLiteral("channel")).toString())}});
    });
    add(HttpMethod::Post, QStringLiteral("/live/stop"), [&ctx](const HttpRequest &, const QJsonObject &) {
        // A false result is reported as 503, so a test notices that there was nothing to stop.
        if (!ctx.events.stopLive())
            return HttpResponse::error(503, QStringLiteral("There is no live server"));
        return HttpResponse::json(200, QJsonObject{{QStringLiteral("live"), false}});
    });
    add(HttpMethod::Post, QStringLiteral("/live/start"), [&ctx](const HttpRequest &, const QJsonObject &) {
        QString error;
        if (!ctx.events.startLive(&error))
            return HttpResponse::error(503, error);
        return HttpResponse::json(200, QJsonObject{{QStringLiteral("live"), true}});
    });
    // Unlike /live/stop, this asks only for the connections to be dropped, which lets a test
    // exercise a client's reconnect. The reply passes on what dropLiveConnections returns.
    add(HttpMethod::Post, QStringLiteral("/live/drop"), [&ctx](const HttpRequest &, const QJsonObject &) {
        return HttpResponse::json(200, QJsonObject{{QStringLiteral("dropped"), ctx.events.dropLiveConnections()}});
    });
    add(HttpMethod::Get, QStringLiteral("/calls"), [&ctx](const HttpRequest &, const QJsonObject &) {
        return HttpResponse::json(200, QJsonObject{{QStringLiteral("data"), ctx.calls.all()}});
    });
    add(HttpMethod::Post, QStringLiteral("/calls"), [&ctx](const HttpRequest &, const QJsonObject &b) { return startCall(ctx, b); });
    // Answer and end share one handler; the last argument chooses, with true meaning end.
    add(HttpMethod::Post, QStringLiteral("/calls/{uuid}/answer"),
        [&ctx](const HttpRequest &r, const QJsonObject &) { return changeCall(ctx, r, false); });
    add(HttpMethod::Post, QStringLiteral("/calls/{uuid}/end"),
        [&ctx](const HttpRequest &r, const QJsonObject &) { return changeCall(ctx, r, true); });
    add(HttpMethod::Post, QStringLiteral("/bot/call"), [&ctx](const HttpRequest &, const QJsonObject &b) { return botCall(ctx, b); });
    add(HttpMethod::Post, QStringLiteral("/bot/hangup"), [&ctx](const HttpRequest &, const QJsonObject &) { return botHangup(ctx); });
    add(HttpMethod::Post, QStringLiteral("/bot/reject"), [&ctx](const HttpRequest &, const QJsonObject &b) { return botReject(ctx, b); });
    add(HttpMethod::Post, QStringLiteral("/fail"), [&ctx](const HttpRequest &, const QJsonObject &b) { return failNext(ctx, b); });
    add(HttpMethod::Get, QStringLiteral("/bot/events"), [&ctx](const HttpRequest &, const QJsonObject &b) { return botEvents(ctx, b); });
}

} // namespace corvane::devpbx
