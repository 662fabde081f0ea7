// Contacts, quick access and team presence.
#include "Routes.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "Serializers.h"
#include "http/Router.h"
#include "store/Database.h"

#include <QJsonArray>

namespace corvane::devpbx {

namespace {
// Handles the address book, its favourites and quick-access lists, and the presence of colleagues.
// This clause decides which contacts a caller can see: shared ones of the tenant and the caller's
// own personal ones. It takes two binds, tenant id and then user id, and the list, the
// quick-access groups and visibleContact all rely on it. Routes that work on one contact go
// through visibleContact first, so a hidden contact and a missing one both give the same "not
// found" answer, and the statements that follow can address the row by id alone.
const QString kVisible = QStringLiteral("((type = 'shared' AND tenant_id = ?) OR (type = 'personal' AND user_id = ?))");

QString likePattern(const QString &text)
{
    // Escapes the wildcards so that user text matches literally; the query must say ESCAPE '\' for
    // this to work. Backslashes go first, or the ones added for % and _ would be doubled too:
    // "a_b" becomes "%a\_b%".
    QString p = text;
    p.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("%"), QLatin1String("\\%"))
     .replace(QLatin1String("_"), QLatin1String("\\_"));
    return QStringLiteral("%%1%").arg(p);
}

std::optional<QVariantMap> visibleContact(ApiContext &ctx, const AuthedUser &user, qint64 id)
{
    // The id placeholder comes before the two in kVisible, so the binds are id, tenant, user.
    // Swapping the last two would compare a user id with tenant_id.
    return ctx.db.row(QStringLiteral("SELECT * FROM contacts WHERE id = ? AND ") + kVisible, {id, user.tenantId, user.userId});
}

HttpResponse listContacts(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const int perPage = intQuery(req, QStringLiteral("per_page"), 50, 1, 200);
    const int page = intQuery(req, QStringLiteral("page"), 1, 1, 100000);
    // Starting from the visibility rule keeps the filters below from widening the result, since
    // each one is joined with AND.
    QString where = kVisible;
    QVariantList binds{auth->tenantId, auth->userId};
    const QString search = req.queryValue(QStringLiteral("search")).trimmed();
    // The last alternative lets "ann lee" match across first and last name. IFNULL is needed
    // because joining text with NULL gives NULL, which would hide contacts without a last name
    // from that comparison.
    if (!search.isEmpty()) {
        where += QStringLiteral(" AND (first_name LIKE ? ESCAPE '\\' OR last_name LIKE ? ESCAPE '\\' OR company LIKE ? ESCAPE '\\'"
                                " OR phone_number LIKE ? ESCAPE '\\' OR mobile_number LIKE ? ESCAPE '\\' OR email LIKE ? ESCAPE '\\'"
                                " OR (first_name || ' ' || IFNULL(last_name, '')) LIKE ? ESCAPE '\\')");
        // One bind for each of the seven LIKE placeholders above; the count must change along with
        // the clause.
        for (int i = 0; i < 7; ++i)
            binds << likePattern(search);
    }
    const QString type = req.queryValue(QStringLiteral("type"));
    // An unrecognised type is ignored and adds no filter; it is not reported as an error.
    if (type == QLatin1String("personal") || type == QLatin1String("shared")) {
        where += QStringLiteral(" AND type = ?");
        binds << type;
    }
    // Only the exact text "true" switches this on, so "1" leaves the list unfiltered.
    if (req.queryValue(QStringLiteral("favorites")) == QLatin1String("true"))
        where += QStringLiteral(" AND is_favorite = 1");
    // Counted with the filters but without LIMIT, so the total covers all pages.
    const int total = ctx.db.scalar(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE ") + where, binds).toInt();
    QVariantList pageBinds = binds;
    // Appended last because LIMIT and OFFSET are the final placeholders. Page 2 at 50 per page
    // skips 50 rows.
    pageBinds << perPage << (page - 1) * perPage;
    QJsonArray data;
    // Names are sorted without regard to ASCII case, and the id settles equal names so that a
    // contact does not jump between pages.
    for (const QVariantMap &row : ctx.db.rows(QStringLiteral("SELECT * FROM contacts WHERE ") + where
                                                  + QStringLiteral(" ORDER BY first_name COLLATE NOCASE, last_name COLLATE NOCASE, id"
                                                                   " LIMIT ? OFFSET ?"), pageBinds))
        data.append(contactJson(ctx, row));
    // Rounds up: 120 contacts at 50 per page give 169 / 50 = 3. No contacts would give 0, so the
    // result is held at 1 or more.
    const int lastPage = std::max(1, (total + perPage - 1) / perPage);
    // The paging values appear both at the top level and under "meta", with "has_more" only in the
    // latter. A change to one set has to be made in the other.
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("data"), data},
        {QStringLiteral("current_page"), page},
        {QStringLiteral("last_page"), lastPage},
        {QStringLiteral("per_page"), perPage},
        {QStringLiteral("total"), total},
        {QStringLiteral("meta"), QJsonObject{{QStringLiteral("current_page"), page},
                                             {QStringLiteral("last_page"), lastPage},
                                             {QStringLiteral("per_page"), perPage},
                                             {QStringLiteral("total"), total},
                                             {QStringLiteral("has_more"), page < lastPage}}}});
}

// Optional text fields, used for validation only. The INSERT and UPDATE below name their columns
// by hand, so a new field must be added there as well. first_name and phone_number are not listed
// because they are required.
const QStringList kTextFields{QStringLiteral("last_name"), QStringLiteral("company"), QStringLiteral("title"),
                              QStringLiteral("mobile_number"), QStringLiteral("email"), QStringLiteral("address"),
                              QStringLiteral("notes")};

// Validates a create or update body; typeRequired for create.
bool validateContact(const QJsonObject &body, bool typeRequired, Validator &v)
{
    // A missing type and an explicit null are treated alike: an error on create, and "keep the
    // stored type" on update.
    const QJsonValue type = body.value(QStringLiteral("type"));
    if (type.isUndefined() || type.isNull()) {
        if (typeRequired)
            v.add(QStringLiteral("type"), QStringLiteral("The type field is required."));
    } else if (type.toString() != QLatin1String("personal") && type.toString() != QLatin1String("shared")) {
        // An empty string or a value that is not text lands here too, since toString gives "" for
        // both.
        v.add(QStringLiteral("type"), QStringLiteral("The type must be personal or shared."));
    }
    // These two are required on update as well, so an update has to carry them even when they do
    // not change.
    v.requireString(QStringLiteral("first_name"));
    v.requireString(QStringLiteral("phone_number"));
    for (const QString &key : kTextFields)
        v.optionalString(key);
    v.optionalBool(QStringLiteral("is_favorite"));
    // A blank email passes because textOrNull later stores it as NULL. Otherwise the only test is
    // for an @ sign, so "a@b" is accepted.
    const QJsonValue email = body.value(QStringLiteral("email"));
    if (email.isString() && !email.toString().trimmed().isEmpty() && !email.toString().contains(QLatin1Char('@')))
        v.add(QStringLiteral("email"), QStringLiteral("The email field must be a valid email address."));
    return v.ok();
}

// Turns a missing, non-text or blank value into an invalid QVariant, which Qt SQL binds as NULL,
// and trims the rest. "  Acme " is stored as "Acme" and "   " as NULL, so the table does not mix
// empty strings with NULL for these fields.
QVariant textOrNull(const QJsonObject &body, const QString &key)
{
    const QString text = body.value(key).toString().trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Validation has to pass before the insert, because the bind list converts values without checking
// them: a type that is not text would be stored as "".
HttpResponse createContact(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.signedIn(req, RequestBody::Json);
    if (!auth)
        return auth.failure;
    Validator v(auth.body);
    if (!validateContact(auth.body, true, v))
        return v.response();
    const QString now = isoNow();
    // The 16 values follow the column list one for one. The caller is stored as both user_id and
    // created_by, also for a shared contact, whose visibility depends on the tenant alone.
    const qint64 id = ctx.db.exec(
        QStringLiteral("INSERT INTO contacts (tenant_id, user_id, created_by, type, first_name, last_name, company, title,"
                       " phone_number, mobile_number, email, address, notes, is_favorite, created_at, updated_at)"
                       " VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
        {auth->tenantId, auth->userId, auth->userId, auth.body.value(QStringLiteral("type")).toString(),
         auth.body.value(QStringLiteral("first_name")).toString().trimmed(), textOrNull(auth.body, QStringLiteral("last_name")),
         textOrNull(auth.body, QStringLiteral("company")), textOrNull(auth.body, QStringLiteral("title")),
         auth.body.value(QStringLiteral("phone_number")).toString().trimmed(), textOrNull(auth.body, QStringLiteral("mobile_number")),
         textOrNull(auth.body, QStringLiteral("email")), textOrNull(auth.body, QStringLiteral("address")),
         textOrNull(auth.body, QStringLiteral("notes")), auth.body.value(QStringLiteral("is_favorite")).toBool() ? 1 : 0, now, now});
    // Read back so that the reply comes from the stored row, including columns the INSERT does not
    // set, such as call_count.
    const auto row = ctx.db.row(QStringLiteral("SELECT * FROM contacts WHERE id = ?"), {id});
    return HttpResponse::json(201, QJsonObject{{QStringLiteral("message"), QStringLiteral("Contact created")},
                                               {QStringLiteral("data"), contactJson(ctx, *row)}});
}

HttpResponse getContact(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto id = idParam(req);
    // An id that cannot be parsed skips the query and falls into the same "not found" answer.
    const auto row = id ? visibleContact(ctx, *auth, *id) : std::nullopt;
    if (!row)
        return notFound(QStringLiteral("Contact"));
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("data"), contactJson(ctx, *row)}});
}

// Replaces the contact's fields rather than merging them: an optional text field missing from the
// body is written as NULL. Only type and is_favorite keep their stored value when left out. The
// contact is looked up before the body is read, so a hidden contact gives "not found" even if the
// body is malformed.
HttpResponse updateContact(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto id = idParam(req);
    const auto existing = id ? visibleContact(ctx, *auth, *id) : std::nullopt;
    if (!existing)
        return notFound(QStringLiteral("Contact"));
    HttpResponse error;
    const auto body = readJsonObject(req, &error);
    if (!body)
        return error;
    Validator v(*body);
    if (!validateContact(*body, false, v))
        return v.response();
    // Empty here means that type was absent or null, since validateContact rejects an empty
    // string.
    QString type = body->value(QStringLiteral("type")).toString();
    if (type.isEmpty())
        type = existing->value("type").toString();
    // A missing or null flag keeps the stored one. Plain toBool would read both as false and drop
    // the favourite on an unrelated edit.
    const bool favorite = body->contains(QStringLiteral("is_favorite")) && !body->value(QStringLiteral("is_favorite")).isNull()
        ? body->value(QStringLiteral("is_favorite")).toBool() : existing->value("is_favorite").toInt() != 0;
    // A contact that is or becomes personal gets the caller as its user_id. If user 5 makes
    // personal a shared contact created by user 3, leaving user_id at 3 would hide it from user 5
    // at once. A shared contact keeps its user_id. The WHERE clause needs no tenant test, as
    // visibleContact has already made it.
    ctx.db.exec(QStringLiteral("UPDATE contacts SET type = ?, user_id = ?, first_name = ?, last_name = ?, company = ?, title = ?,"
                               " phone_number = ?, mobile_number = ?, email = ?, address = ?, notes = ?, is_favorite = ?,"
                               " updated_at = ? WHERE id = ?"),
                {type, type == QLatin1String("personal") ? QVariant(auth->userId) : existing->value("user_id"),
                 body->value(QStringLiteral("first_name")).toString().trimmed(), textOrNull(*body, QStringLiteral("last_name")),
                 textOrNull(*body, QStringLiteral("company")), textOrNull(*body, QStringLiteral("title")),
                 body->value(QStringLiteral("phone_number")).toString().trimmed(),
                 textOrNull(*body, QStringLiteral("mobile_number")), textOrNull(*body, QStringLiteral("email")),
                 textOrNull(*body, QStringLiteral("address")), textOrNull(*body, QStringLiteral("notes")), favorite ? 1 : 0,
                 isoNow(), *id});
    const auto row = ctx.db.row(QStringLiteral("SELECT * FROM contacts WHERE id = ?"), {*id});
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Contact updated")},
                                               {QStringLiteral("data"), contactJson(ctx, *row)}});
}

HttpResponse deleteContact(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto id = idParam(req);
    if (!id || !visibleContact(ctx, *auth, *id))
        return notFound(QStringLiteral("Contact"));
    // Calls and conversations are detached before the contact goes, so that they stay in the
    // history without pointing at a deleted row.
    ctx.db.exec(QStringLiteral("UPDATE calls SET contact_id = NULL WHERE contact_id = ?"), {*id});
    ctx.db.exec(QStringLiteral("UPDATE conversations SET contact_id = NULL WHERE contact_id = ?"), {*id});
    ctx.db.exec(QStringLiteral("DELETE FROM contacts WHERE id = ?"), {*id});
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Contact deleted")}});
}

HttpResponse toggleFavorite(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const auto id = idParam(req);
    const auto row = id ? visibleContact(ctx, *auth, *id) : std::nullopt;
    if (!row)
        return notFound(QStringLiteral("Contact"));
    // The new value is the opposite of the one just read. It is stored on the contact itself, so
    // for a shared contact all users of the tenant get the change.
    const bool favorite = row->value("is_favorite").toInt() == 0;
    ctx.db.exec(QStringLiteral("UPDATE contacts SET is_favorite = ?, updated_at = ? WHERE id = ?"), {favorite ? 1 : 0, isoNow(), *id});
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("message"), favorite ? QStringLiteral("Added to favorites") : QStringLiteral("Removed from favorites")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("id"), *id}, {QStringLiteral("is_favorite"), favorite}}}});
}

HttpResponse quickAccess(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    const QVariantList binds{auth->tenantId, auth->userId};
    // Each group adds its own filter and order after kVisible. The added text must not contain
    // placeholders, since the binds cover only the two in kVisible. It is joined into the SQL as
    // it stands, so pass it fixed text and never request data.
    const auto list = [&](const QString &filterAndOrder) {
        QJsonArray out;
        for (const QVariantMap &row : ctx.db.rows(QStringLiteral("SELECT * FROM contacts WHERE ") + kVisible + filterAndOrder, binds))
            out.append(contactJson(ctx, row));
        return out;
    };
    // The groups are independent queries, so one contact may appear in all three.
    return HttpResponse::json(200, QJsonObject{
        {QStringLiteral("favorites"), list(QStringLiteral(" AND is_favorite = 1 ORDER BY first_name COLLATE NOCASE LIMIT 50"))},
        {QStringLiteral("recent"), list(QStringLiteral(" AND last_contacted_at IS NOT NULL ORDER BY last_contacted_at DESC LIMIT 10"))},
        {QStringLiteral("frequent"), list(QStringLiteral(" AND call_count > 0 ORDER BY call_count DESC, id LIMIT 10"))}});
}

HttpResponse teamPresence(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    QJsonArray users;
    int online = 0;
    // The caller is left out, so total_users counts colleagues only. The LEFT JOIN keeps users who
    // have no extension.
    for (const QVariantMap &row : ctx.db.rows(
             QStringLiteral("SELECT u.*, e.extension_number FROM users u LEFT JOIN extensions e ON e.user_id = u.id"
                            " WHERE u.tenant_id = ? AND u.id != ? ORDER BY e.extension_number, u.id"),
             {auth->tenantId, auth->userId})) {
        users.append(teamMemberJson(row));
        // Everything except "offline" counts as online, including "busy", "away" and "dnd".
        if (row.value("presence_status").toString() != QLatin1String("offline"))
            ++online;
    }
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("users"), users},
                                               {QStringLiteral("total_users"), int(users.size())},
                                               {QStringLiteral("online_count"), online}});
}
} // namespace

void registerContactRoutes(Router &router, ApiContext &ctx)
{
    const QString base = QStringLiteral("/api/v1/mobile/contacts");
    router.add(HttpMethod::Get, base, [&ctx](const HttpRequest &r) { return listContacts(ctx, r); });
    router.add(HttpMethod::Post, base, [&ctx](const HttpRequest &r) { return createContact(ctx, r); });
    // This path also has the shape of /{id}, so keep it ahead of that route in case the router
    // tries routes in the order they were added.
    router.add(HttpMethod::Get, base + QStringLiteral("/quick-access"), [&ctx](const HttpRequest &r) { return quickAccess(ctx, r); });
    router.add(HttpMethod::Get, base + QStringLiteral("/{id}"), [&ctx](const HttpRequest &r) { return getContact(ctx, r); });
    router.add(HttpMethod::Put, base + QStringLiteral("/{id}"), [&ctx](const HttpRequest &r) { return updateContact(ctx, r); });
    router.add(HttpMethod::Delete, base + QStringLiteral("/{id}"), [&ctx](const HttpRequest &r) { return deleteContact(ctx, r); });
    router.add(HttpMethod::Post, base + QStringLiteral("/{id}/favorite"),
               [&ctx](const HttpRequest &r) { return toggleFavorite(ctx, r); });
    router.add(HttpMethod::Get, QStringLiteral("/api/v1/mobile/presence/team"),
               [&ctx](const HttpRequest &r) { return teamPresence(ctx, r); });
}

} // namespace corvane::devpbx
