#pragma once

#include <QString>

#include <optional>

namespace corvane::devpbx {

class Database;

enum class TokenKind { Access, Refresh };
QString toString(TokenKind kind);

// Who a valid bearer token belongs to.
struct TokenOwner {
    qint64 tokenId = 0;
    qint64 userId = 0;
    qint64 sessionId = 0;
    TokenKind kind = TokenKind::Access;
};

struct IssuedTokens {
    QString accessToken;
    QString refreshToken; // empty when none was issued
    qint64 sessionId = 0;
};

struct TokenPolicy {
    qint64 accessTtlSeconds = 3600;
    qint64 refreshTtlSeconds = 30 * 24 * 3600;
};

// Bearer tokens: random, stored only as SHA-256 hashes, bound to a sign-in
// session, expiring.
class TokenStore
{
public:
    TokenStore(Database &db, TokenPolicy policy);

    // A new session with an access token (no refresh token: sign-in hands out none).
    IssuedTokens signIn(qint64 userId, const QString &deviceName, const QString &ipAddress);
    // A new access token and a new refresh token for the session of `owner`;
    // the presented refresh token is spent.
    IssuedTokens refresh(const TokenOwner &owner);

    std::optional<TokenOwner> verify(const QString &token, TokenKind kind) const;
    void touchSession(qint64 sessionId);
    void revokeSession(qint64 sessionId);
    // Makes every access token of the user (and refresh tokens too when asked) expired.
    int expireUserTokens(qint64 userId, bool includeRefresh);

    qint64 accessTtl() const { return m_policy.accessTtlSeconds; }

private:
    QString issue(qint64 userId, qint64 sessionId, TokenKind kind);

    Database &m_db;
    TokenPolicy m_policy;
};

} // namespace corvane::devpbx
