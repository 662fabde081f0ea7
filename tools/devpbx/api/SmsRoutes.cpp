// Messaging numbers, conversations, messages (SMS and MMS) and recipients.
#include "Routes.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "Messaging.h"
#include "Serializers.h"
#include "http/Multipart.h"
#include "http/Router.h"
#include "realtime/EventBus.h"
#include "store/Database.h"

#include <QJsonArray>
#include <QMimeDatabase>
#include <QTimer>

namespace corvane::devpbx {

namespace {
// Answers the mobile messaging requests: a tenant's numbers, their conversations, the messages in
// them and the contacts to write to. Each handler identifies the caller first, and those given a
// number or conversation id confirm that it belongs to the caller's tenant before they use it.
// Reads go mostly straight to the database, while creating conversations and adding messages go
// through the shared Messaging object. Sending has a second stage: the request stores the message
// as sent, and a timer later marks it delivered. The handlers are bound to their paths at the end,
// and those bindings keep using the same context and Messaging object.
constexpr qint64 kMaxAttachmentBytes = 5 * 1024 * 1024;
constexpr int kMaxAttachments = 10;
// Compared with QString::size(), which counts UTF-16 units, so a character outside the basic
// plane, such as most emoji, uses up two of the 1600.
constexpr int kMaxContentLength = 1600;
constexpr int kDeliveryDelayMs = 1500;

HttpResponse phoneNumbers(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    QJsonArray data;
    for (const QVariantMap &row : ctx.db.rows(QStringLiteral("SELECT * FROM phone_numbers WHERE tenant_id = ? ORDER BY id"),
                                              {auth->tenantId}))
        data.append(phoneNumberJson(ctx, row));
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("data"), data}});
}

HttpResponse conversations(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto id = idParam(req);
    // The tenant has to be checked here because the conversation query below filters by phone
    // number alone. A number of another tenant gets the same answer as one that does not exist.
    if (!id || !ctx.db.row(QStringLiteral("SELECT id FROM phone_numbers WHERE id = ? AND tenant_id = ?"), {*id, auth->tenantId}))
        return notFound(QStringLiteral("Phone number"));
    QJsonArray data;
    // Conversations with the same last_message_at are ordered by id, so the list does not shuffle
    // between requests.
    for (const QVariantMap &row : ctx.db.rows(
             QStringLiteral("SELECT * FROM conversations WHERE phone_number_id = ? ORDER BY last_message_at DESC, id DESC"), {*id}))
        data.append(conversationJson(ctx, row));
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("data"), data}});
}

// Safe to repeat: if the tenant already has this conversation the existing row comes back with
// 200, and a new one is answered with 201.
HttpResponse createConversation(ApiContext &ctx, Messaging &messaging, const HttpRequest &req)
{
    // The result holds the user and the parsed body together, or, when it tests false, the failure
    // response to return as it is.
    const auto auth = ctx.signedIn(req, RequestBody::Json);
    if (!auth)
        return auth.failure;
    Validator v(auth.body);
    // The length test runs once requireString has passed, so a missing number yields one error and
    // not two. The plus sign is not counted: a normalized "+12" leaves two characters and is
    // refused, "+123" is accepted.
    if (v.requireString(QStringLiteral("external_number"))
        && normalizePhoneNumber(auth.body.value(QStringLiteral("external_number")).toString()).remove(QLatin1Char('+')).size() < 3)
        v.add(QStringLiteral("external_number"), QStringLiteral("The external number must be a phone number."));
    // JSON has a single number type, so isDouble() is true for whole numbers as well. An id sent
    // as a string fails this test and is reported as required.
    const QJsonValue numberId = auth.body.value(QStringLiteral("phone_number_id"));
    if (!numberId.isDouble())
        v.add(QStringLiteral("phone_number_id"), QStringLiteral("The phone number id field is required."));
    else if (!ctx.db.row(QStringLiteral("SELECT id FROM phone_numbers WHERE id = ? AND tenant_id = ?"),
                         {qint64(numberId.toDouble()), auth->tenantId}))
        v.add(QStringLiteral("phone_number_id"), QStringLiteral("The selected phone number id is invalid."));
    // Both fields are examined before this point, so a client with two mistakes learns of both in
    // one reply.
    if (!v.ok())
        return v.response();
    bool created = false;
    // Messaging receives the number as the client wrote it; the normalized form above serves the
    // length check.
    const QVariantMap row = messaging.findOrCreateConversation(auth->tenantId, qint64(numberId.toDouble()),
                                                               auth.body.value(QStringLiteral("external_number")).toString(), &created);
    return HttpResponse::json(created ? 201 : 200,
                              QJsonObject{{QStringLiteral("message"), created ? QStringLiteral("Conversation created")
                                                                              : QStringLiteral("Conversation already exists")},
                                          {QStringLiteral("data"), conversationJson(ctx, row)}});
}

// Pages backwards through a conversation by message id instead of by offset, so messages that
// arrive between two requests do not shift the pages.
HttpResponse listMessages(ApiContext &ctx, Messaging &messaging, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto id = idParam(req);
    if (!id || !messaging.conversationOfTenant(auth->tenantId, *id))
        return notFound(QStringLiteral("Conversation"));
    // Starting from the largest id lets the first page, which has no before_id, use the same "id <
    // ?" query as later ones.
    qint64 beforeId = std::numeric_limits<qint64>::max();
    if (req.hasQuery(QStringLiteral("before_id"))) {
        bool ok = false;
        beforeId = req.queryValue(QStringLiteral("before_id")).toLongLong(&ok);
        if (!ok || beforeId <= 0) {
            // A validator over an empty object is used just to give this error the same shape as
            // the other validation errors.
            Validator v({});
            v.add(QStringLiteral("before_id"), QStringLiteral("The before id must be a positive integer."));
            return v.response();
        }
    }
    const int perPage = intQuery(req, QStringLiteral("per_page"), 50, 1, 100);
    // One row more than the page is requested, which shows whether older messages remain without a
    // separate count. With per_page 50 the limit is 51, and a 51st row means there is more.
    QList<QVariantMap> rows = ctx.db.rows(
        QStringLiteral("SELECT * FROM messages WHERE conversation_id = ? AND id < ? ORDER BY id DESC LIMIT ?"),
        {*id, beforeId, perPage + 1});
    const bool hasMore = rows.size() > perPage;
    // The rows are newest first, so the surplus row is the oldest one. It must go before the
    // cursor is taken, or the next page would skip it.
    if (hasMore)
        rows.removeLast();
    QJsonArray data;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) // oldest first
        data.append(messageJson(ctx, *it));
    // The cursor is the oldest id sent, and the query excludes it, so pages neither overlap nor
    // leave gaps. With ids 1 to 7 and per_page 3, the query yields 7, 6, 5, 4; 4 is dropped, the
    // cursor is 5, and the next page starts again at 4.
    const QJsonValue cursor = hasMore && !rows.isEmpty() ? QJsonValue(rows.last().value("id").toLongLong()) : QJsonValue::Null;
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("data"), data},
        {QStringLiteral("pagination"), QJsonObject{{QStringLiteral("has_more"), hasMore},
                                                   {QStringLiteral("next_cursor"), cursor},
                                                   {QStringLiteral("per_page"), perPage}}}});
}

// Accepts either a multipart form with files or a JSON object. Both branches fill the same
// NewMessage, which then passes one common length check before it is stored.
HttpResponse sendMessage(ApiContext &ctx, Messaging &messaging, QObject *timerContext, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto id = idParam(req);
    if (!id || !messaging.conversationOfTenant(auth->tenantId, *id))
        return notFound(QStringLiteral("Conversation"));

    // The conversation id was checked against the tenant above, and the sender is taken from the
    // login, not from the body.
    NewMessage message;
    message.conversationId = *id;
    message.direction = QStringLiteral("outbound");
    message.senderUserId = auth->userId;
    message.status = MessageStatus::Sent;

    const QByteArray contentType = req.header("content-type");
    // Lower case is used for this comparison alone. The original header goes to multipartBoundary
    // because boundary strings are case-sensitive.
    if (contentType.toLower().startsWith("multipart/")) {
        const auto boundary = multipartBoundary(contentType);
        // A missing boundary and an unparsable body both end as an empty optional and share the
        // 400 below.
        const auto form = boundary ? parseMultipart(req.body, *boundary) : std::nullopt;
        if (!form)
            return HttpResponse::error(400, QStringLiteral("Malformed multipart body"));
        const auto files = form->files();
        if (files.size() > kMaxAttachments) {
            Validator v({});
            v.add(QStringLiteral("attachments"), QStringLiteral("No more than %1 attachments are allowed.").arg(kMaxAttachments));
            return v.response();
        }
        // All sizes are checked before the storing loop starts, so one oversized file rejects the
        // request before any file has been written. A file of exactly 5242880 bytes still passes.
        for (const MultipartPart *file : files) {
            if (file->data.size() > kMaxAttachmentBytes)
                return HttpResponse::error(413, QStringLiteral("Attachment %1 exceeds the %2 MB limit")
                                                    .arg(safeBaseName(file->fileName)).arg(kMaxAttachmentBytes / (1024 * 1024)));
        }
        message.content = form->field(QStringLiteral("content"));
        // In a form the type follows from the files alone; a type field sent by the client is not
        // consulted.
        message.messageType = files.isEmpty() ? QStringLiteral("sms") : QStringLiteral("mms");
        static const QMimeDatabase mimeDb;
        for (const MultipartPart *file : files) {
            StoredAttachment a;
            // The client's file name is reduced to a base name before it is used for storage or
            // kept with the message.
            a.fileName = safeBaseName(file->fileName);
            a.storagePath = ctx.storeFile(QStringLiteral("mms"), a.fileName, file->data);
            // An empty path is how storeFile reports failure.
            if (a.storagePath.isEmpty())
                return HttpResponse::error(500, QStringLiteral("Could not store the attachment"));
            // A missing or generic type is replaced by one derived from the file name.
            // MatchExtension does not look at the data, so "photo.png" gives image/png whatever it
            // contains.
            a.mimeType = file->contentType.isEmpty() || file->contentType == "application/octet-stream"
                ? mimeDb.mimeTypeForFile(a.fileName, QMimeDatabase::MatchExtension).name()
                : QString::fromLatin1(file->contentType);
            a.size = file->data.size();
            message.attachments << a;
        }
        // Text is optional once there is a file, but a form without files needs content that is
        // more than white space.
        if (message.attachments.isEmpty() && message.content.trimmed().isEmpty()) {
            Validator v({});
            v.add(QStringLiteral("content"), QStringLiteral("The content field is required when no attachments are sent."));
            return v.response();
        }
    } else {
        // Filled by readJsonObject when it returns nothing, so the reason for the failure reaches
        // the client.
        HttpResponse error;
        const auto body = readJsonObject(req, &error);
        if (!body)
            return error;
        Validator v(*body);
        v.requireString(QStringLiteral("content"));
        // The default covers a type that is absent, null or not a string; each of these is treated
        // as sms.
        const QString type = body->value(QStringLiteral("type")).toString(QStringLiteral("sms"));
        if (!body->value(QStringLiteral("type")).isUndefined() && !body->value(QStringLiteral("type")).isNull()
            && type != QLatin1String("sms") && type != QLatin1String("mms") && type != QLatin1String("text"))
            v.add(QStringLiteral("type"), QStringLiteral("The type must be sms or mms."));
        if (!v.ok())
            return v.response();
        message.content = body->value(QStringLiteral("content")).toString();
        // The accepted value "text" is an alias and is stored as sms.
        message.messageType = type == QLatin1String("mms") ? QStringLiteral("mms") : QStringLiteral("sms");
    }
    // Placed after the branches so that the limit covers form and JSON messages alike; 1600 is
    // accepted, 1601 is not.
    if (message.content.size() > kMaxContentLength) {
        Validator v({});
        v.add(QStringLiteral("content"), QStringLiteral("The content may not be greater than %1 characters.").arg(kMaxContentLength));
        return v.response();
    }

    // The returned JSON supplies the id for the timer and is also the reply, so the client sees
    // the message as it was before delivery is confirmed.
    const QJsonObject json = messaging.add(message);
    // The carrier confirms delivery a moment later.
    const qint64 messageId = json.value(QStringLiteral("id")).toInteger();
    // The id is captured by value because the locals are gone when the timer fires. Messaging is
    // captured by reference and must still exist then; Qt drops the callback if timerContext is
    // destroyed first.
    QTimer::singleShot(kDeliveryDelayMs, timerContext, [&messaging, messageId] {
        messaging.setStatus(messageId, MessageStatus::Delivered);
    });
    return HttpResponse::json(201, QJsonObject{{QStringLiteral("message"), QStringLiteral("Message sent")},
                                               {QStringLiteral("data"), json}});
}

HttpResponse markRead(ApiContext &ctx, Messaging &messaging, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto id = idParam(req);
    if (!id || !messaging.conversationOfTenant(auth->tenantId, *id))
        return notFound(QStringLiteral("Conversation"));
    // The conversation was checked above, so its id is enough here. Messages of both directions
    // are marked, and the is_read condition leaves rows that are already read untouched.
    ctx.db.exec(QStringLiteral("UPDATE messages SET is_read = 1 WHERE conversation_id = ? AND is_read = 0"), {*id});
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Conversation marked as read")},
                                               {QStringLiteral("unread_count"), 0}});
}

// Lists the tenant's shared contacts together with the caller's own personal ones. The condition
// text and its bind list grow side by side, so their order must stay the same.
HttpResponse smsContacts(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    // The outer parentheses matter because more conditions are appended with AND, which binds
    // tighter than OR. Without them a search would narrow the personal contacts and still return
    // every shared one.
    QString where = QStringLiteral("((type = 'shared' AND tenant_id = ?) OR (type = 'personal' AND user_id = ?))");
    QVariantList binds{auth->tenantId, auth->userId};
    const QString search = req.queryValue(QStringLiteral("search")).trimmed();
    if (!search.isEmpty()) {
        QString pattern = search;
        // Makes wildcard characters in the search match literally. The backslash must be replaced
        // first, or the ones added for % and _ would be doubled; "50%_a" becomes "50\%\_a".
        pattern.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("%"), QLatin1String("\\%"))
               .replace(QLatin1String("_"), QLatin1String("\\_"));
        // The outer percent signs are literal and %1 is the placeholder, so "ann" becomes "%ann%"
        // and matches anywhere in the text.
        pattern = QStringLiteral("%%1%").arg(pattern);
        where += QStringLiteral(" AND ((first_name || ' ' || IFNULL(last_name, '')) LIKE ? ESCAPE '\\' OR phone_number LIKE ? ESCAPE '\\'"
                                " OR mobile_number LIKE ? ESCAPE '\\' OR company LIKE ? ESCAPE '\\')");
        // One value for each of the four LIKE placeholders. IFNULL in the condition keeps contacts
        // without a last name searchable, since joining text with NULL gives NULL.
        binds << pattern << pattern << pattern << pattern;
    }
    // The exact text "true" turns the filter on; other values, "1" among them, leave it off.
    if (req.queryValue(QStringLiteral("favorites")) == QLatin1String("true"))
        where += QStringLiteral(" AND is_favorite = 1");
    const int perPage = intQuery(req, QStringLiteral("per_page"), 50, 1, 200);
    const int page = intQuery(req, QStringLiteral("page"), 1, 1, 100000);
    const int total = ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE ") + where, binds).toInt();
    // LIMIT and OFFSET go into a copy because the count query above shares the condition but has
    // no placeholders for them. Page 3 with 50 per page skips 100 rows.
    QVariantList pageBinds = binds;
    pageBinds << perPage << (page - 1) * perPage;
    QJsonArray data;
    // The id is the last sort key, so contacts with equal names keep their places and do not
    // repeat or vanish between pages.
    for (const QVariantMap &c : ctx.db.rows(QStringLiteral("SELECT * FROM contacts WHERE ") + where
                                                + QStringLiteral(" ORDER BY is_favorite DESC, first_name COLLATE NOCASE, id LIMIT ? OFFSET ?"),
                                            pageBinds)) {
        // A NULL last name reads as an empty string, which is why full_name is trimmed; "Ann"
        // alone gives the initial "A".
        const QString first = c.value("first_name").toString();
        const QString last = c.value("last_name").toString();
        const QString phone = c.value("phone_number").toString();
        data.append(QJsonObject{{QStringLiteral("id"), c.value("id").toLongLong()},
                                {QStringLiteral("full_name"), (first + QLatin1Char(' ') + last).trimmed()},
                                {QStringLiteral("first_name"), first},
                                {QStringLiteral("last_name"), nullableText(c.value("last_name"))},
                                {QStringLiteral("phone_number"), phone},
                                {QStringLiteral("mobile_number"), nullableText(c.value("mobile_number"))},
                                {QStringLiteral("formatted_phone"), formatPhoneNumber(phone)},
                                {QStringLiteral("email"), nullableText(c.value("email"))},
                                {QStringLiteral("company"), nullableText(c.value("company"))},
                                {QStringLiteral("is_favorite"), c.value("is_favorite").toInt() != 0},
                                {QStringLiteral("avatar_url"), c.value("photo_url").isNull() ? QJsonValue(QJsonValue::Null)
                                                                   : QJsonValue(ctx.absoluteUrl(c.value("photo_url").toString()))},
                                {QStringLiteral("avatar"), c.value("photo_url").isNull() ? QJsonValue(QJsonValue::Null)
                                                               : QJsonValue(ctx.absoluteUrl(c.value("photo_url").toString()))},
                                {QStringLiteral("type"), c.value("type").toString()},
                                {QStringLiteral("initials"), (first.left(1) + last.left(1)).toUpper()}});
    }
    // The page count rounds up: 101 contacts at 50 per page give (101 + 49) / 50 = 3. An empty
    // result still reports one page.
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("data"), data},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("current_page"), page},
                                             {QStringLiteral("last_page"), std::max(1, (total + perPage - 1) / perPage)},
                                             {QStringLiteral("per_page"), perPage},
                                             {QStringLiteral("total"), total}}}});
}
} // namespace

// The handlers hold on to ctx and its Messaging object, so both must outlive the router.
void registerSmsRoutes(Router &router, ApiContext &ctx)
{
    // A local pointer, so the lambdas copy it; capturing it by reference would leave them with a
    // dangling reference once this function returns.
    Messaging *messaging = &ctx.messaging();
    QObject *timers = ctx.timerContext();
    const QString base = QStringLiteral("/api/v1/mobile/sms");
    router.add(HttpMethod::Get, base + QStringLiteral("/phone-numbers"), [&ctx](const HttpRequest &r) { return phoneNumbers(ctx, r); });
    router.add(HttpMethod::Get, base + QStringLiteral("/phone-numbers/{id}/conversations"),
               [&ctx](const HttpRequest &r) { return conversations(ctx, r); });
    router.add(HttpMethod::Post, base + QStringLiteral("/conversations"),
               [&ctx, messaging](const HttpRequest &r) { return createConversation(ctx, *messaging, r); });
    router.add(HttpMethod::Get, base + QStringLiteral("/conversations/{id}/messages"),
               [&ctx, messaging](const HttpRequest &r) { return listMessages(ctx, *messaging, r); });
    router.add(HttpMethod::Post, base + QStringLiteral("/conversations/{id}/messages"),
               [&ctx, messaging, timers](const HttpRequest &r) { return sendMessage(ctx, *messaging, timers, r); });
    router.add(HttpMethod::Post, base + QStringLiteral("/conversations/{id}/read"),
               [&ctx, messaging](const HttpRequest &r) { return markRead(ctx, *messaging, r); });
    router.add(HttpMethod::Get, base + QStringLiteral("/contacts"), [&ctx](const HttpRequest &r) { return smsContacts(ctx, r); });
}

} // namespace corvane::devpbx
