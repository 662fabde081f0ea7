#pragma once
// Whole numbers from JSON numbers, which are doubles.

#include <QtGlobal>

#include <optional>

namespace corvane {

/// A JSON number truncated to an integer; none when it is not finite or lies
/// outside qint64 (casting such a double is undefined behaviour).
std::optional<qint64> truncatedInt(double value);

} // namespace corvane
