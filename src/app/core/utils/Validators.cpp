/*
 * Checks form input one rule at a time, emptiness first, so the first failed rule alone supplies
 * the message.
 */
#include "core/utils/Validators.h"

#include <QRegularExpression>

namespace corvane {

QString Validators::email(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("Email is required");
    // The whole value must match (anchored at both ends, no trailing newline).
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[\\w\\-\\.]+@([\\w-]+\\.)+[\\w-]{2,4}")));
    // The part after the last dot needs 2 to 4 characters: "co" passes, "c" fails.
    if (!pattern.match(value).hasMatch())
        return QStringLiteral("Please enter a valid email");
    return {};
}

QString Validators::password(const QString &value) {
    if (value.isEmpty())
        return QStringLiteral("Password is required");
    // Counts UTF-16 units, spaces included.
    if (value.size() < 6)
        return QStringLiteral("Password must be at least 6 characters");
    return {};
}

} // namespace corvane
