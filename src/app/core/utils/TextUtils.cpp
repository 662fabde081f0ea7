/*
 * Builds upper-case avatar initials from a name's first two space-separated words.
 */
#include "core/utils/TextUtils.h"

#include <QStringList>

namespace corvane {

QString getInitials(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // Skipping empty parts makes doubled spaces harmless: "ann  lee" gives AL.
    const QStringList parts = name.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() >= 2)
        return (parts[0].left(1) + parts[1].left(1)).toUpper();
    return (name.size() == 1 ? name.left(1) : name.left(2)).toUpper();
}

} // namespace corvane
