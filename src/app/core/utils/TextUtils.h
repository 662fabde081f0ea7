#pragma once

#include <QString>

namespace corvane {

/// Initials for avatars: "?" for an empty name; the first letters of the first
/// two words; else the first one or two characters; upper-cased.
QString getInitials(const QString &name);

} // namespace corvane
