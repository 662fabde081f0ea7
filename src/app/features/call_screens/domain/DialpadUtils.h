#pragma once
// Dialled-number text: the digits behind a formatted number, the North
// American formatting shown while the text is all digits, and the editing
// actions every dial pad shares (key, backspace, paste, picked number).

#include <QList>
#include <QString>

#include <optional>

namespace corvane {

namespace DialpadUtils {

/// The text unchanged when it holds "*", "#" or "+"; else its digits only.
QString getRawDigits(const QString &text);

/// The text unchanged when it holds "*", "#" or "+". Otherwise its digits as
/// "(555", "(555) 12", "(555) 123-4", "(555) 123-4567", and beyond ten
/// digits the rest appended without a separator.
QString formatUSPhone(const QString &text);

/// Whether `key` is one of the characters a dial pad enters: 0-9, "*", "#", "+".
bool isDialKey(const QString &key);

/// One key of the dial pad: the character it enters and the letters under it.
struct DialPadKey {
    QString key;
    QString letters;
    bool operator==(const DialPadKey &) const = default;
};
/// The twelve keys in reading order, "1" to "#", three per row.
QList<DialPadKey> dialPadKeys();

} // namespace DialpadUtils

/// The editing rules over one dialled text. Each returns the new text, or
/// none when the action changes nothing.
namespace NumberEditing {

/// A key from the pad or the keyboard.
QString enterKey(const QString &text, const QString &key);
/// Removes the last raw character; none when there is nothing to remove.
std::optional<QString> backspace(const QString &text);
/// Pasted text keeps only digits, "+", "*" and "#"; none when nothing remains.
std::optional<QString> paste(const QString &clipboard);

/// What a key-down event on the dialler does.
enum class KeyAction { none, enterKey, backspace, call };
KeyAction keyAction(int qtKey, const QString &typed);

} // namespace NumberEditing

} // namespace corvane
