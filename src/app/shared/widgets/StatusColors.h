#pragma once
// The status colours of indicators (connection state, levels): the same in
// both looks. Red and green are the palette's error and call colours.

#include <QColor>

namespace corvane::StatusColors {

inline QColor green() { return QColor::fromRgba(0xFF10B981); }
inline QColor red() { return QColor::fromRgba(0xFFEF4444); }
inline QColor grey() { return QColor::fromRgba(0xFF94A3B8); }
inline QColor amber() { return QColor::fromRgba(0xFFF59E0B); }
inline QColor orange() { return QColor::fromRgba(0xFFF97316); }

} // namespace corvane::StatusColors
