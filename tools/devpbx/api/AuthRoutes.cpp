// Sign-in, session check, sign-out, token refresh and password reset.
#include "Routes.h"

#include "ApiContext.h"
#include "ApiSupport.h"
#include "Serializers.h"
#include "auth/Passwords.h"
#include "http/Router.h"
#include "store/Database.h"

#include <QDateTime>
#include <QJsonArray>

namespace corvane::devpbx {

namespace {
// One hour, compared with created_at in seconds since the epoch.
constexpr qint64 kResetTokenLifetimeSecs = 60 * 60;

// Checks the body, then the credentials, and opens a session only when both hold. The access token
// is returned once here along with the profile data a client needs to start.
HttpResponse login(ApiContext &ctx, const HttpRequest &req)
{
    HttpResponse error;
    const auto body = readJsonObject(req, &error);
    if (!body)
        return error;
    // The results of the single checks are ignored on purpose: each one runs, so a body lacking
    // both e-mail and password gets both errors in one answer.
    Validator v(*body);
    v.requireEmail(QStringLiteral("email"));
    v.requireString(QStringLiteral("password"));
    v.optionalString(QStringLiteral("device_name"));
    if (!v.ok())
        return v.response();

    // The e-mail is trimmed as in requireEmail, which accepts surrounding spaces. An account with
    // an empty password_hash cannot sign in, as the test below refuses it before verifyPassword is
    // called.
    const auto user = ctx.db.row(QStringLiteral("SELECT * FROM users WHERE email = ?"),
                                 {body->value(QStringLiteral("email")).toString().trimmed()});
    // One answer for an unknown e-mail and a wrong password.
    if (!user || user->value("password_hash").toString().isEmpty()
        || !verifyPassword(body->value(QStringLiteral("password")).toString(), user->value("password_hash").toString()))
        return HttpResponse::error(401, QStringLiteral("Invalid credentials"));

    const qint64 userId = user->value("id").toLongLong();
    // Missing, null and blank names all end up empty here and take the default name.
    QString deviceName = body->value(QStringLiteral("device_name")).toString().trimmed();
    if (deviceName.isEmpty())
        deviceName = QStringLiteral("Unknown Device");
    // Cuts the name to 255 characters, and creates the session only after the password has been
    // accepted.
    const IssuedTokens issued = ctx.tokens.signIn(userId, deviceName.left(255), req.peer.toString());

    // Fields are picked one by one because the row comes from SELECT * and also holds
    // password_hash, which must not reach the client.
    QJsonObject response{
        {QStringLiteral("message"), QStringLiteral("Login successful")},
        {QStringLiteral("token"), issued.accessToken},
        {QStringLiteral("token_type"), QStringLiteral("Bearer")},
        {QStringLiteral("expires_in"), ctx.tokens.accessTtl()},
        {QStringLiteral("abilities"), QJsonArray{QStringLiteral("*")}},
        {QStringLiteral("requires_2fa"), false},
        {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), userId},
                                             {QStringLiteral("first_name"), nullableText(user->value("first_name"))},
                                             {QStringLiteral("last_name"), nullableText(user->value("last_name"))},
                                             {QStringLiteral("email"), user->value("email").toString()},
                                             {QStringLiteral("role"), nullableText(user->value("role"))},
                                             {QStringLiteral("presence_status"), user->value("presence_status").toString()}}}};
    // Without a matching row the "tenant" key is left out rather than set to null; "extension"
    // below works the same way.
    if (const auto t = ctx.db.row(QStringLiteral("SELECT id, name, domain FROM tenants WHERE id = ?"), {user->value("tenant_id")}))
        response.insert(QStringLiteral("tenant"), QJsonObject{{QStringLiteral("id"), t->value("id").toLongLong()},
                                                              {QStringLiteral("name"), t->value("name").toString()},
                                                              {QStringLiteral("domain"), nullableText(t->value("domain"))}});
    // The flags are stored as integers, and the comparison with 0 turns them into JSON bools.
    if (const auto e = ctx.db.row(QStringLiteral("SELECT * FROM extensions WHERE user_id = ?"), {userId}))
        response.insert(QStringLiteral("extension"),
                        QJsonObject{{QStringLiteral("id"), e->value("id").toLongLong()},
                                    {QStringLiteral("extension_number"), e->value("extension_number").toString()},
                                    {QStringLiteral("voicemail_enabled"), e->value("voicemail_enabled").toInt() != 0},
                                    {QStringLiteral("dnd_enabled"), e->value("dnd_enabled").toInt() != 0}});
    return HttpResponse::json(200, response);
}

HttpResponse me(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    // Tenant and extension are taken from the same userJson result, so the top-level copies agree
    // with those inside "user".
    const QJsonObject user = userJson(ctx, auth->userId);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("user"), user},
                                               {QStringLiteral("tenant"), user.value(QStringLiteral("tenant"))},
                                               {QStringLiteral("extension"), user.value(QStringLiteral("extension"))}});
}

// Needs a valid access token, since authenticate does not accept a refresh token. Revoking goes by
// session id, not by the single token presented.
HttpResponse logout(ApiContext &ctx, const HttpRequest &req)
{
    const auto auth = ctx.authenticate(req);
    if (!auth)
        return unauthenticated();
    ctx.tokens.revokeSession(auth->sessionId);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Logged out successfully")}});
}

// Accepts a refresh token, or an access token that is still valid (the
// sign-in answer carries no refresh token, so that is how a client gets its first).
HttpResponse refresh(ApiContext &ctx, const HttpRequest &req)
{
    const QString presented = req.bearerToken();
    // verify checks one kind of token at a time, so the access kind is tried after the refresh
    // kind has failed. The owner found either way is what the new pair is issued for.
    auto owner = ctx.tokens.verify(presented, TokenKind::Refresh);
    if (!owner)
        owner = ctx.tokens.verify(presented, TokenKind::Access);
    if (!owner)
        return unauthenticated();
    const IssuedTokens issued = ctx.tokens.refresh(*owner);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Token refreshed")},
                                               {QStringLiteral("token"), issued.accessToken},
                                               {QStringLiteral("refresh_token"), issued.refreshToken},
                                               {QStringLiteral("token_type"), QStringLiteral("Bearer")},
                                               {QStringLiteral("expires_in"), ctx.tokens.accessTtl()}});
}

// Creates a reset token for a known address and leaves the plain token in resetOutbox, where the
// dev controls can pick it up. An unknown address changes nothing and gets the same 200.
HttpResponse forgotPassword(ApiContext &ctx, const HttpRequest &req)
{
    HttpResponse error;
    const auto body = readJsonObject(req, &error);
    if (!body)
        return error;
    Validator v(*body);
    v.requireEmail(QStringLiteral("email"));
    if (!v.ok())
        return v.response();
    // Lower case makes one key for the user lookup, the password_resets row and the outbox entry;
    // resetTokenValid and resetPassword build the same key.
    const QString email = body->value(QStringLiteral("email")).toString().trimmed().toLower();
    // The answer is the same whether or not the address belongs to a user.
    if (ctx.db.row(QStringLiteral("SELECT id FROM users WHERE email = ?"), {email})) {
        // The table receives the hash alone; the plain token lives in the in-memory outbox. A
        // further request for the same address overwrites the outbox entry.
        const QString token = randomToken(32);
        ctx.db.exec(QStringLiteral("INSERT OR REPLACE INTO password_resets (email, token_hash, created_at) VALUES (?,?,?)"),
                    {email, tokenHash(token), QDateTime::currentSecsSinceEpoch()});
        ctx.resetOutbox.insert(email, token);
    }
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"),
                                                QStringLiteral("If that address has an account, a password reset link has been sent.")}});
}

// Trims and lowers the e-mail itself, so validateResetToken can pass the text as the client sent
// it. Checking does not use the token up.
bool resetTokenValid(ApiContext &ctx, const QString &email, const QString &token)
{
    const auto row = ctx.db.row(QStringLiteral("SELECT token_hash, created_at FROM password_resets WHERE email = ?"),
                                {email.trimmed().toLower()});
    // The row is tested first, so an address without a pending reset ends here. The age limit is
    // exclusive: 3599 seconds after creation the token is valid, at 3600 it has expired.
    return row && row->value("token_hash").toString() == tokenHash(token)
           && QDateTime::currentSecsSinceEpoch() - row->value("created_at").toLongLong() < kResetTokenLifetimeSecs;
}

// Lets a client test a reset link before asking for a new password. A bad or expired token still
// answers 200, so the client must read "valid" and not the status; 400 and 422 are for a bad body
// or missing fields.
HttpResponse validateResetToken(ApiContext &ctx, const HttpRequest &req)
{
    HttpResponse error;
    const auto body = readJsonObject(req, &error);
    if (!body)
        return error;
    Validator v(*body);
    v.requireString(QStringLiteral("token"));
    v.requireEmail(QStringLiteral("email"));
    if (!v.ok())
        return v.response();
    const bool valid = resetTokenValid(ctx, body->value(QStringLiteral("email")).toString(),
                                       body->value(QStringLiteral("token")).toString());
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("valid"), valid},
                                               {QStringLiteral("message"), valid ? QStringLiteral("Token is valid")
                                                                                 : QStringLiteral("This password reset token is invalid or has expired.")}});
}

// Runs the field checks first and looks at the token after they pass, so a mistyped password
// leaves the token usable for another try.
HttpResponse resetPassword(ApiContext &ctx, const HttpRequest &req)
{
    HttpResponse error;
    const auto body = readJsonObject(req, &error);
    if (!body)
        return error;
    Validator v(*body);
    v.requireString(QStringLiteral("token"));
    v.requireEmail(QStringLiteral("email"));
    // The length and confirmation checks run only for a usable text, so a missing password gets
    // just the "required" message.
    if (v.requireString(QStringLiteral("password"))) {
        const QString password = body->value(QStringLiteral("password")).toString();
        // A short password reports its length alone. From 8 characters on, a missing confirmation
        // reads as an empty text and therefore counts as a mismatch.
        if (password.size() < 8)
            v.add(QStringLiteral("password"), QStringLiteral("The password must be at least 8 characters."));
        else if (password != body->value(QStringLiteral("password_confirmation")).toString())
            v.add(QStringLiteral("password"), QStringLiteral("The password confirmation does not match."));
    }
    if (!v.ok())
        return v.response();
    const QString email = body->value(QStringLiteral("email")).toString().trimmed().toLower();
    // Checked again here because an earlier validate-reset-token call reserves nothing, and the
    // token may have expired or been used since.
    if (!resetTokenValid(ctx, email, body->value(QStringLiteral("token")).toString())) {
        // A fresh Validator gives the refusal the same 422 shape as a field error, listed under
        // "token".
        Validator bad(*body);
        bad.add(QStringLiteral("token"), QStringLiteral("This password reset token is invalid or has expired."));
        return bad.response();
    }
    // The password is hashed exactly as sent, without trimming, just as login passes it untrimmed
    // to verifyPassword.
    ctx.db.exec(QStringLiteral("UPDATE users SET password_hash = ?, updated_at = ? WHERE email = ?"),
                {hashPassword(body->value(QStringLiteral("password")).toString()), isoNow(), email});
    // Deleting the row makes the token single-use: a second attempt finds no row and is refused.
    // The outbox entry goes too, so the dev controls do not offer a used token.
    ctx.db.exec(QStringLiteral("DELETE FROM password_resets WHERE email = ?"), {email});
    ctx.resetOutbox.remove(email);
    return HttpResponse::json(200, QJsonObject{{QStringLiteral("message"), QStringLiteral("Your password has been reset.")}});
}
} // namespace

// The handlers keep a reference to ctx, so the context must live as long as the router can call
// them. Sign-in and the three password routes need no token; me, logout and refresh check the
// bearer token themselves, so a route added here must do its own check.
void registerAuthRoutes(Router &router, ApiContext &ctx)
{
    const QString base = QStringLiteral("/api/v1/mobile/auth/");
    router.add(HttpMethod::Post, base + QStringLiteral("login"), [&ctx](const HttpRequest &r) { return login(ctx, r); });
    router.add(HttpMethod::Get, base + QStringLiteral("me"), [&ctx](const HttpRequest &r) { return me(ctx, r); });
    router.add(HttpMethod::Post, base + QStringLiteral("logout"), [&ctx](const HttpRequest &r) { return logout(ctx, r); });
    router.add(HttpMethod::Post, base + QStringLiteral("refresh"), [&ctx](const HttpRequest &r) { return refresh(ctx, r); });
    router.add(HttpMethod::Post, base + QStringLiteral("forgot-password"),
               [&ctx](const HttpRequest &r) { return forgotPassword(ctx, r); });
    router.add(HttpMethod::Post, base + QStringLiteral("validate-reset-token"),
               [&ctx](const HttpRequest &r) { return validateResetToken(ctx, r); });
    router.add(HttpMethod::Post, base + QStringLiteral("reset-password"),
               [&ctx](const HttpRequest &r) { return resetPassword(ctx, r); });
}

} // namespace corvane::devpbx
