/*
 * Turns database rows (QVariantMap, keyed by column name) into the JSON objects sent to the
 * client. Some functions work from the row alone, while those that take an ApiContext also use it
 * to build absolute URLs or run follow-up queries for nested records such as a contact, a sender
 * or the last message. Nothing is written to the database here, and the same row can give
 * different output as related rows change. Integer flag columns become real booleans, so NULL
 * reads as false. Linked records that are not found mostly come out as JSON null rather than as an
 * error.
 */
#include "Serializers.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "store/Database.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace corvane::devpbx {

namespace {
// Joins with one space and then trims, so a missing part leaves no stray blank: "Ana" and NULL
// give "Ana", and two NULLs give an empty string, because a null QVariant converts to empty text.
QString joinName(const QVariant &first, const QVariant &last)
{
    return (first.toString() + QLatin1Char(' ') + last.toString()).trimmed();
}

// Takes the first character of each non-empty part in upper case: "ana" and "silva" give "AS", and
// "ana" with no last name gives "A". The emptiness tests are needed because at(0) must not be
// called on an empty string.
QString initialsOf(const QString &first, const QString &last)
{
    QString out;
    if (!first.isEmpty())
        out += first.at(0).toUpper();
    if (!last.isEmpty())
        out += last.at(0).toUpper();
    return out;
}

// A stored "/storage/..." path as an absolute URL (network image loaders need one).
QJsonValue publicUrl(const ApiContext &ctx, const QVariant &path)
{
    // NULL and empty text both mean that there is no picture. Returning here keeps an empty path
    // from being turned into a URL.
    if (path.isNull() || path.toString().isEmpty())
        return QJsonValue::Null;
    return ctx.absoluteUrl(path.toString());
}

// Formats whole seconds as m:ss, or as h:mm:ss from one hour up. The leading unit is not padded
// and the ones after it always have two digits.
QString formatDuration(qint64 seconds)
{
    // For 3725 seconds, h is 1, the remaining 125 seconds give m = 2, and s is 5, so the result is
    // "1:02:05". For 65 seconds h is 0 and the second form gives "1:05".
    const qint64 h = seconds / 3600, m = (seconds % 3600) / 60, s = seconds % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}
} // namespace

// Works from the row alone. A NULL name becomes an empty string through toString(), while the
// optional columns are passed to nullableText.
QJsonObject tenantJson(const QVariantMap &t)
{
    return {{QStringLiteral("id"), t.value("id").toLongLong()},
            {QStringLiteral("name"), t.value("name").toString()},
            {QStringLiteral("slug"), nullableText(t.value("slug"))},
            {QStringLiteral("domain"), nullableText(t.value("domain"))},
            {QStringLiteral("status"), nullableText(t.value("status"))},
            {QStringLiteral("created_at"), nullableText(t.value("created_at"))},
            {QStringLiteral("updated_at"), nullableText(t.value("updated_at"))}};
}

// The two flags are stored as integers, so they are compared with 0 to reach the client as true or
// false. A NULL flag reads as 0 and so as false.
QJsonObject extensionJson(const QVariantMap &e)
{
    return {{QStringLiteral("id"), e.value("id").toLongLong()},
            {QStringLiteral("extension_number"), e.value("extension_number").toString()},
            {QStringLiteral("status"), nullableText(e.value("status"))},
            {QStringLiteral("description"), nullableText(e.value("description"))},
            {QStringLiteral("voicemail_enabled"), e.value("voicemail_enabled").toInt() != 0},
            {QStringLiteral("dnd_enabled"), e.value("dnd_enabled").toInt() != 0}};
}

// Loads the user by id and then looks up the tenant and the extension with separate queries, so
// the result reflects the database at the time of the call. The settings handlers call it after an
// UPDATE for that reason. An unknown id gives an empty object, not an error.
QJsonObject userJson(const ApiContext &ctx, qint64 userId)
{
    const auto u = ctx.db.row(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId});
    if (!u)
        return {};
    // The row comes from SELECT * and also holds password_hash, so the keys are picked one by one.
    // Copying the whole row would send the hash to the client. avatar_url carries the stored path
    // as it is, not passed through publicUrl.
    QJsonObject out{{QStringLiteral("id"), userId},
                    {QStringLiteral("email"), u->value("email").toString()},
                    {QStringLiteral("first_name"), nullableText(u->value("first_name"))},
                    {QStringLiteral("last_name"), nullableText(u->value("last_name"))},
                    {QStringLiteral("phone"), nullableText(u->value("phone"))},
                    {QStringLiteral("avatar_url"), nullableText(u->value("avatar_path"))},
                    {QStringLiteral("role"), nullableText(u->value("role"))},
                    {QStringLiteral("presence_status"), u->value("presence_status").toString()},
                    {QStringLiteral("tenant_id"), u->value("tenant_id").toLongLong()},
                    {QStringLiteral("created_at"), nullableText(u->value("created_at"))},
                    {QStringLiteral("updated_at"), nullableText(u->value("updated_at"))}};
    // The "tenant" key is added only when the tenant row exists, so it can be absent. The
    // "extension" key below differs: it is present for every user found and is null when the user
    // has no extension.
    if (const auto t = ctx.db.row(QStringLiteral("SELECT * FROM tenants WHERE id = ?"), {u->value("tenant_id")}))
        out.insert(QStringLiteral("tenant"), tenantJson(*t));
    if (const auto e = ctx.db.row(QStringLiteral("SELECT * FROM extensions WHERE user_id = ?"), {userId}))
        out.insert(QStringLiteral("extension"), extensionJson(*e));
    else
        out.insert(QStringLiteral("extension"), QJsonValue::Null);
    return out;
}

// Builds the derived name fields from the first and last name: "Ana" and "Silva" give the same
// "Ana Silva" as full_name and display_name, and "AS" as initials. With both names empty, these
// are empty strings rather than null.
QJsonObject contactJson(const ApiContext &ctx, const QVariantMap &c)
{
    const QString first = c.value("first_name").toString();
    const QString last = c.value("last_name").toString();
    const QString fullName = joinName(first, last);
    QJsonValue customFields = QJsonValue::Null;
    // The column holds JSON as text. Only a JSON object is passed on. Text that fails to parse
    // gives a null document, for which isObject() is false, so broken text, an array or NULL all
    // end as null in the output.
    if (!c.value("custom_fields").isNull()) {
        const QJsonDocument doc = QJsonDocument::fromJson(c.value("custom_fields").toByteArray());
        if (doc.isObject())
            customFields = doc.object();
    }
    return {{QStringLiteral("id"), c.value("id").toLongLong()},
            {QStringLiteral("type"), c.value("type").toString()},
            {QStringLiteral("first_name"), first},
            {QStringLiteral("last_name"), nullableText(c.value("last_name"))},
            {QStringLiteral("full_name"), fullName},
            {QStringLiteral("display_name"), fullName},
            {QStringLiteral("initials"), initialsOf(first, last)},
            {QStringLiteral("company"), nullableText(c.value("company"))},
            {QStringLiteral("title"), nullableText(c.value("title"))},
            {QStringLiteral("phone_number"), c.value("phone_number").toString()},
            {QStringLiteral("mobile_number"), nullableText(c.value("mobile_number"))},
            {QStringLiteral("email"), nullableText(c.value("email"))},
            {QStringLiteral("address"), nullableText(c.value("address"))},
            {QStringLiteral("notes"), nullableText(c.value("notes"))},
            {QStringLiteral("photo_url"), publicUrl(ctx, c.value("photo_url"))},
            {QStringLiteral("is_favorite"), c.value("is_favorite").toInt() != 0},
            {QStringLiteral("custom_fields"), customFields},
            {QStringLiteral("user_id"), nullable(c.value("user_id"))},
            {QStringLiteral("created_by"), nullable(c.value("created_by"))},
            {QStringLiteral("tenant_id"), c.value("tenant_id").toLongLong()},
            {QStringLiteral("created_at"), nullableText(c.value("created_at"))},
            {QStringLiteral("updated_at"), nullableText(c.value("updated_at"))}};
}

// Builds a call entry, fetching the linked contact with a query of its own. The extension gets no
// query: extension_number must already be in the row that is passed in. QVariantMap::value() gives
// a null variant for a missing key, so a row without that column simply yields a null extension.
QJsonObject callJson(const ApiContext &ctx, const QVariantMap &c)
{
    const bool inbound = c.value("direction").toString() == QLatin1String("inbound");
    const QString remote = c.value("remote_number").toString();
    QJsonValue contact = QJsonValue::Null;
    // A contact_id whose contact row is gone leaves contact as null, and contact_name below then
    // becomes null too, because it is read from this object.
    if (!c.value("contact_id").isNull()) {
        if (const auto row = ctx.db.row(QStringLiteral("SELECT id, first_name, last_name, phone_number FROM contacts"
                                                       " WHERE id = ?"), {c.value("contact_id")})) {
            const QString name = joinName(row->value("first_name"), row->value("last_name"));
            contact = QJsonObject{{QStringLiteral("id"), row->value("id").toLongLong()},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("full_name"), name},
                                  {QStringLiteral("phone_number"), row->value("phone_number").toString()}};
        }
    }
    // A NULL duration reads as 0, so the client gets 0 in duration and "0:00" in
    // formatted_duration.
    const qint64 duration = c.value("duration").toLongLong();
    const bool hasRecording = c.value("has_recording").toInt() != 0;
    QJsonValue extension = QJsonValue::Null;
    if (!c.value("extension_number").isNull())
        extension = QJsonObject{{QStringLiteral("extension_number"), c.value("extension_number").toString()}};
    // The direction decides which side's number is filled in: an inbound call has caller_id_number
    // and a null destination_number, and any other direction has the reverse. phone_number repeats
    // remote_number but turns NULL into an empty string. duration_formatted is the stored text or
    // null, whereas formatted_duration is computed here from the seconds. recording_url is built
    // only when has_recording is set, and it then relies on recording_id: id 12 gives the path
    // "/api/v1/mobile/recordings/12".
    return {{QStringLiteral("id"), c.value("id").toLongLong()},
            {QStringLiteral("fusionpbx_uuid"), nullableText(c.value("fusionpbx_uuid"))},
            {QStringLiteral("call_uuid"), nullableText(c.value("call_uuid"))},
            {QStringLiteral("bridge_uuid"), nullableText(c.value("bridge_uuid"))},
            {QStringLiteral("caller_id"), nullableText(c.value("caller_id"))},
            {QStringLiteral("caller_name"), nullableText(c.value("caller_name"))},
            {QStringLiteral("destination"), nullableText(c.value("destination"))},
            {QStringLiteral("destination_name"), nullableText(c.value("destination_name"))},
            {QStringLiteral("remote_number"), nullableText(c.value("remote_number"))},
            {QStringLiteral("remote_name"), nullableText(c.value("remote_name"))},
            {QStringLiteral("phone_number"), remote},
            {QStringLiteral("formatted_number"), QJsonValue::Null},
            {QStringLiteral("caller_id_number"), inbound ? nullableText(c.value("caller_id")) : QJsonValue::Null},
            {QStringLiteral("destination_number"), inbound ? QJsonValue::Null : nullableText(c.value("destination"))},
            {QStringLiteral("contact_name"), contact.isObject() ? contact.toObject().value(QStringLiteral("name")) : QJsonValue::Null},
            {QStringLiteral("direction"), c.value("direction").toString()},
            {QStringLiteral("status"), nullableText(c.value("status"))},
            {QStringLiteral("disposition"), nullableText(c.value("disposition"))},
            {QStringLiteral("hangup_cause"), nullableText(c.value("hangup_cause"))},
            {QStringLiteral("start_time"), nullableText(c.value("start_time"))},
            {QStringLiteral("answer_time"), nullableText(c.value("answer_time"))},
            {QStringLiteral("end_time"), nullableText(c.value("end_time"))},
            {QStringLiteral("created_at"), nullableText(c.value("created_at"))},
            {QStringLiteral("relative_time"), QJsonValue::Null},
            {QStringLiteral("duration"), duration},
            {QStringLiteral("billsec"), c.value("billsec").toLongLong()},
            {QStringLiteral("duration_formatted"), c.value("duration_formatted").isNull()
                                                       ? QJsonValue::Null : QJsonValue(c.value("duration_formatted").toString())},
            {QStringLiteral("formatted_duration"), formatDuration(duration)},
            {QStringLiteral("has_recording"), hasRecording},
            {QStringLiteral("recording_id"), nullable(c.value("recording_id"))},
            {QStringLiteral("recording_url"), hasRecording
                 ? QJsonValue(ctx.absoluteUrl(QStringLiteral("/api/v1/mobile/recordings/%1").arg(c.value("recording_id").toLongLong())))
                 : QJsonValue::Null},
            {QStringLiteral("notes"), nullableText(c.value("notes"))},
            {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("source"), QStringLiteral("devpbx")}}},
            {QStringLiteral("extension"), extension},
            {QStringLiteral("contact"), contact}};
}

// Mixes counted and stored values. Unread messages are counted on each call across all
// conversations of the number, while the missed call count is taken from the row as it stands.
QJsonObject phoneNumberJson(const ApiContext &ctx, const QVariantMap &n)
{
    const qint64 id = n.value("id").toLongLong();
    // Only inbound messages count as unread, so an outbound message with is_read = 0 does not
    // raise the number. The join is needed because a message reaches its phone number only through
    // its conversation.
    const int unread = ctx.db.scalar(QStringLiteral(
        "SELECT COUNT(*) FROM messages m JOIN conversations c ON c.id = m.conversation_id"
        " WHERE c.phone_number_id = ? AND m.direction = 'inbound' AND m.is_read = 0"), {id}).toInt();
    const int missed = n.value("missed_calls_count").toInt();
    // MAX over no rows, or over rows that are all NULL, gives NULL. In that case last_activity_at
    // falls back to the value stored with the number, so a number without conversations can still
    // show activity.
    const QVariant last = ctx.db.scalar(
        QStringLiteral("SELECT MAX(last_message_at) FROM conversations WHERE phone_number_id = ?"), {id});
    // has_activity follows from the two counts and not from the date: 0 unread and 2 missed gives
    // true, and 0 and 0 gives false even if last_activity_at is set.
    return {{QStringLiteral("id"), id},
            {QStringLiteral("number"), n.value("number").toString()},
            {QStringLiteral("formatted_number"), n.value("formatted_number").toString()},
            {QStringLiteral("unread_messages_count"), unread},
            {QStringLiteral("missed_calls_count"), missed},
            {QStringLiteral("last_activity_at"), nullableText(last.isNull() ? n.value("last_activity_at") : last)},
            {QStringLiteral("has_activity"), unread > 0 || missed > 0}};
}

// Runs a query for the unread count and one for the newest message, plus one for the contact when
// contact_id is set. A list of conversations repeats these for each entry.
QJsonObject conversationJson(const ApiContext &ctx, const QVariantMap &c)
{
    const qint64 id = c.value("id").toLongLong();
    // last_message and contact start as null and are replaced by insert() below when a row is
    // found, so the client finds both keys in each conversation. The unread rule is the same as in
    // phoneNumberJson, limited to one conversation.
    QJsonObject out{{QStringLiteral("id"), id},
                    {QStringLiteral("type"), QStringLiteral("sms")},
                    {QStringLiteral("name"), c.value("name").toString()},
                    {QStringLiteral("external_number"), c.value("external_number").toString()},
                    {QStringLiteral("phone_number_id"), c.value("phone_number_id").toLongLong()},
                    {QStringLiteral("avatar"), QJsonValue::Null},
                    {QStringLiteral("unread_count"), ctx.db.scalar(QStringLiteral(
                         "SELECT COUNT(*) FROM messages WHERE conversation_id = ? AND direction = 'inbound' AND is_read = 0"),
                         {id}).toInt()},
                    {QStringLiteral("is_pinned"), c.value("is_pinned").toInt() != 0},
                    {QStringLiteral("is_muted"), c.value("is_muted").toInt() != 0},
                    {QStringLiteral("last_message_at"), nullableText(c.value("last_message_at"))},
                    {QStringLiteral("last_message"), QJsonValue::Null},
                    {QStringLiteral("contact"), QJsonValue::Null}};
    // The highest id picks the newest message, not created_at, so messages with equal timestamps
    // still have a definite order. last_message_at comes from the conversation row instead and is
    // not derived from this message.
    if (const auto m = ctx.db.row(QStringLiteral("SELECT * FROM messages WHERE conversation_id = ? ORDER BY id DESC LIMIT 1"), {id})) {
        out.insert(QStringLiteral("last_message"),
                   QJsonObject{{QStringLiteral("id"), m->value("id").toLongLong()},
                               {QStringLiteral("content"), nullableText(m->value("content"))},
                               {QStringLiteral("type"), m->value("message_type").toString()},
                               {QStringLiteral("created_at"), m->value("created_at").toString()},
                               {QStringLiteral("direction"), m->value("direction").toString()}});
    }
    // A conversation without a contact, or with a contact_id that matches no row, keeps the null
    // set above.
    if (!c.value("contact_id").isNull()) {
        if (const auto k = ctx.db.row(QStringLiteral("SELECT * FROM contacts WHERE id = ?"), {c.value("contact_id")})) {
            const QString first = k->value("first_name").toString();
            const QString last = k->value("last_name").toString();
            // is_complete needs both email and company to be non-NULL. The test looks at NULL
            // only, so an empty string counts as present.
            out.insert(QStringLiteral("contact"),
                       QJsonObject{{QStringLiteral("id"), k->value("id").toLongLong()},
                                   {QStringLiteral("name"), joinName(first, last)},
                                   {QStringLiteral("first_name"), first},
                                   {QStringLiteral("last_name"), nullableText(k->value("last_name"))},
                                   {QStringLiteral("email"), nullableText(k->value("email"))},
                                   {QStringLiteral("company"), nullableText(k->value("company"))},
                                   {QStringLiteral("phone_number"), k->value("phone_number").toString()},
                                   {QStringLiteral("mobile_number"), nullableText(k->value("mobile_number"))},
                                   {QStringLiteral("avatar"), publicUrl(ctx, k->value("photo_url"))},
                                   {QStringLiteral("initials"), initialsOf(first, last)},
                                   {QStringLiteral("is_favorite"), k->value("is_favorite").toInt() != 0},
                                   {QStringLiteral("type"), k->value("type").toString()},
                                   {QStringLiteral("is_complete"), !k->value("email").isNull() && !k->value("company").isNull()}});
        }
    }
    return out;
}

// Collects the attachments and the sender with separate queries before building the message.
// "type" is the fixed word "message" here, and the stored kind is in message_type. timestamp and
// created_at carry the same value.
QJsonObject messageJson(const ApiContext &ctx, const QVariantMap &m)
{
    const qint64 id = m.value("id").toLongLong();
    QJsonArray attachments;
    // Ordered by id so that the list is the same on each read. A message without attachments gets
    // an empty array, not null, so the client can loop over it without a test.
    for (const QVariantMap &a : ctx.db.rows(QStringLiteral("SELECT * FROM attachments WHERE message_id = ? ORDER BY id"), {id})) {
        attachments.append(QJsonObject{{QStringLiteral("id"), a.value("id").toLongLong()},
                                       {QStringLiteral("url"), ctx.absoluteUrl(a.value("stored_path").toString())},
                                       {QStringLiteral("file_name"), a.value("file_name").toString()},
                                       {QStringLiteral("mime_type"), nullableText(a.value("mime_type"))},
                                       {QStringLiteral("size"), a.value("size").toLongLong()}});
    }
    // sender stays null when sender_user_id is NULL or when that user no longer has a row.
    QJsonValue sender = QJsonValue::Null;
    if (!m.value("sender_user_id").isNull()) {
        if (const auto u = ctx.db.row(QStringLiteral("SELECT id, first_name, last_name, avatar_path FROM users WHERE id = ?"),
                                      {m.value("sender_user_id")})) {
            // A NULL avatar_path must be caught before absoluteUrl, since toString() would turn it
            // into an empty path.
            sender = QJsonObject{{QStringLiteral("id"), u->value("id").toLongLong()},
                                 {QStringLiteral("name"), joinName(u->value("first_name"), u->value("last_name"))},
                                 {QStringLiteral("avatar"), u->value("avatar_path").isNull()
                                      ? QJsonValue::Null : QJsonValue(ctx.absoluteUrl(u->value("avatar_path").toString()))}};
        }
    }
    return {{QStringLiteral("id"), id},
            {QStringLiteral("conversation_id"), m.value("conversation_id").toLongLong()},
            {QStringLiteral("type"), QStringLiteral("message")},
            {QStringLiteral("message_type"), m.value("message_type").toString()},
            {QStringLiteral("content"), nullableText(m.value("content"))},
            {QStringLiteral("sender"), sender},
            {QStringLiteral("direction"), m.value("direction").toString()},
            {QStringLiteral("status"), m.value("status").toString()},
            {QStringLiteral("attachments"), attachments},
            {QStringLiteral("timestamp"), m.value("created_at").toString()},
            {QStringLiteral("created_at"), m.value("created_at").toString()}};
}

// The audio URL is built from the id alone, without checking that a recording is stored: voicemail
// 7 gets the path "/api/v1/mobile/voicemails/7/audio". That path has to stay in step with the
// route that serves the audio.
QJsonObject voicemailJson(const ApiContext &ctx, const QVariantMap &v)
{
    const qint64 id = v.value("id").toLongLong();
    return {{QStringLiteral("id"), id},
            {QStringLiteral("caller_number"), nullableText(v.value("caller_number"))},
            {QStringLiteral("caller_name"), nullableText(v.value("caller_name"))},
            {QStringLiteral("duration"), v.value("duration").toLongLong()},
            {QStringLiteral("is_read"), v.value("is_read").toInt() != 0},
            {QStringLiteral("transcription"), nullableText(v.value("transcription"))},
            {QStringLiteral("audio_url"), ctx.absoluteUrl(QStringLiteral("/api/v1/mobile/voicemails/%1/audio").arg(id))},
            {QStringLiteral("created_at"), nullableText(v.value("created_at"))}};
}

// Works from the row alone, so the query behind it has to supply extension_number beside the
// user's own columns. If it is missing from the map, value() yields a null variant, and
// nullableText is given that.
QJsonObject teamMemberJson(const QVariantMap &u)
{
    return {{QStringLiteral("id"), u.value("id").toLongLong()},
            {QStringLiteral("name"), joinName(u.value("first_name"), u.value("last_name"))},
            {QStringLiteral("email"), u.value("email").toString()},
            {QStringLiteral("extension"), nullableText(u.value("extension_number"))},
            {QStringLiteral("presence"), QJsonObject{{QStringLiteral("status"), u.value("presence_status").toString()},
                                                     {QStringLiteral("updated_at"), nullableText(u.value("presence_updated_at"))}}}};
}

} // namespace corvane::devpbx
