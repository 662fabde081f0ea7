#pragma once

#include <QString>

namespace corvane::devpbx {

// Salted PBKDF2-SHA256 password hashes: "pbkdf2-sha256$iterations$salt$hash".
QString hashPassword(const QString &password);
bool verifyPassword(const QString &password, const QString &stored);

// Random URL-safe text with the given number of random bytes behind it.
QString randomToken(int bytes = 32);
// Lower-case hex SHA-256 of a token, the form in which tokens are stored.
QString tokenHash(const QString &token);

} // namespace corvane::devpbx
