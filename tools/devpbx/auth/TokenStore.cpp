/*
 * Issues, checks and withdraws bearer tokens kept in the sessions and tokens tables. A sign-in
 * creates the session row first, since the token rows refer to its id. verify turns a presented
 * token into a TokenOwner, which refresh then uses to issue the next pair for the same session. A
 * token stops working when it expires, or when it or its session is revoked.
 */
#include "TokenStore.h"

#include "Passwords.h"
#include "store/Database.h"

#include <QDateTime>

namespace corvane::devpbx {

// These words are stored in the kind column and matched by verify, and expireUserTokens has
// 'access' written into its SQL, so the three must agree.
QString toString(TokenKind kind)
{
    return kind == TokenKind::Access ? QStringLiteral("access") : QStringLiteral("refresh");
}

namespace {
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}
} // namespace

TokenStore::TokenStore(Database &db, TokenPolicy policy) : m_db(db), m_policy(policy) {}

// The plain token exists only in the return value, as the row holds just its hash. Expiry is in
// milliseconds since the epoch: a ttl of 3600 seconds adds 3600000.
QString TokenStore::issue(qint64 userId, qint64 sessionId, TokenKind kind)
{
    const QString token = randomToken();
    const qint64 ttl = kind == TokenKind::Access ? m_policy.accessTtlSeconds : m_policy.refreshTtlSeconds;
    m_db.exec(QStringLiteral("INSERT INTO tokens (session_id, user_id, kind, token_hash, expires_at) VALUES (?,?,?,?,?)"),
              {sessionId, userId, toString(kind), tokenHash(token), nowMs() + ttl * 1000});
    return token;
}

IssuedTokens TokenStore::signIn(qint64 userId, const QString &deviceName, const QString &ipAddress)
{
    const QString now = nowIso();
    const qint64 sessionId = m_db.exec(
        QStringLiteral("INSERT INTO sessions (user_id, name, ip_address, created_at, last_used_at) VALUES (?,?,?,?,?)"),
        {userId, deviceName, ipAddress, now, now});
    return {issue(userId, sessionId, TokenKind::Access), QString(), sessionId};
}

IssuedTokens TokenStore::refresh(const TokenOwner &owner)
{
    // Only a refresh token is used up here. An owner verified from an access token leaves that
    // token valid until it expires.
    if (owner.kind == TokenKind::Refresh)
        m_db.exec(QStringLiteral("UPDATE tokens SET revoked = 1 WHERE id = ?"), {owner.tokenId});
    touchSession(owner.sessionId);
    return {issue(owner.userId, owner.sessionId, TokenKind::Access),
            issue(owner.userId, owner.sessionId, TokenKind::Refresh), owner.sessionId};
}

// An empty, unknown, revoked or expired token, or one of the other kind, gives the same nullopt.
// Nothing is written, so last_used_at changes only through touchSession.
std::optional<TokenOwner> TokenStore::verify(const QString &token, TokenKind kind) const
{
    if (token.isEmpty())
        return std::nullopt;
    const auto row = m_db.row(
        QStringLiteral("SELECT t.id, t.user_id, t.session_id FROM tokens t JOIN sessions s ON s.id = t.session_id"
                       " WHERE t.token_hash = ? AND t.kind = ? AND t.revoked = 0 AND s.revoked = 0 AND t.expires_at > ?"),
        {tokenHash(token), toString(kind), nowMs()});
    if (!row)
        return std::nullopt;
    return TokenOwner{row->value("id").toLongLong(), row->value("user_id").toLongLong(),
                      row->value("session_id").toLongLong(), kind};
}

void TokenStore::touchSession(qint64 sessionId)
{
    m_db.exec(QStringLiteral("UPDATE sessions SET last_used_at = ? WHERE id = ?"), {nowIso(), sessionId});
}

void TokenStore::revokeSession(qint64 sessionId)
{
    // verify checks both flags, so the session's tokens are refused as soon as this first update
    // is done.
    m_db.exec(QStringLiteral("UPDATE sessions SET revoked = 1 WHERE id = ?"), {sessionId});
    m_db.exec(QStringLiteral("UPDATE tokens SET revoked = 1 WHERE session_id = ?"), {sessionId});
}

int TokenStore::expireUserTokens(qint64 userId, bool includeRefresh)
{
    const QString sql = includeRefresh
        ? QStringLiteral("UPDATE tokens SET expires_at = 0 WHERE user_id = ? AND expires_at > 0")
        : QStringLiteral("UPDATE tokens SET expires_at = 0 WHERE user_id = ? AND kind = 'access' AND expires_at > 0");
    // Both counts cover both kinds, so refresh tokens left alone cancel out. With 3 access and 2
    // refresh tokens and includeRefresh false, the counts are 5 and 2 and the result is 3. Rows
    // already set to 0 are not counted again.
    const int before = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM tokens WHERE user_id = ? AND expires_at > 0"),
                                   {userId}).toInt();
    m_db.exec(sql, {userId});
    const int after = m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM tokens WHERE user_id = ? AND expires_at > 0"),
                                  {userId}).toInt();
    return before - after;
}

} // namespace corvane::devpbx
