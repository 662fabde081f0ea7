/*
 * Converts between the text shown in a dial field and the raw characters behind it, and applies
 * edits to that text. Each edit works on raw characters and formats the result afresh, so
 * brackets, spaces and dashes are never edited themselves. Text with "*", "#" or "+" bypasses the
 * formatting.
 */
#include "features/call_screens/domain/DialpadUtils.h"

#include <QtCore/qnamespace.h>

namespace corvane {

namespace {

bool hasSpecial(const QString &text) {
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('#')) || text.contains(QLatin1Char('+'));
}

QString digitsOf(const QString &text) {
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        // Compares with ASCII 0-9, whereas QChar::isDigit would also accept digits of other
        // scripts.
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    }
    return digits;
}

} // namespace

QString DialpadUtils::getRawDigits(const QString &text) {
    return hasSpecial(text) ? text : digitsOf(text);
}

QString DialpadUtils::formatUSPhone(const QString &text) {
    if (hasSpecial(text))
        return text;
    const QString d = digitsOf(text);
    const qsizetype n = d.size();
    if (n == 0)
        return {};
    if (n <= 3)
        return QLatin1Char('(') + d;
    if (n <= 6)
        return QLatin1Char('(') + d.left(3) + QStringLiteral(") ") + d.mid(3);
    if (n <= 10)
        return QLatin1Char('(') + d.left(3) + QStringLiteral(") ") + d.mid(3, 3) + QLatin1Char('-') + d.mid(6);
    // Eleven digits such as "15551234567" become "(155) 512-34567": the grouping counts from the
    // left and does not treat a leading 1 separately.
    return QLatin1Char('(') + d.left(3) + QStringLiteral(") ") + d.mid(3, 3) + QLatin1Char('-') + d.mid(6, 4)
           + d.mid(10);
}

bool DialpadUtils::isDialKey(const QString &key) {
    // Also rejects the empty text that key events without a character carry, before front() is
    // called on it.
    if (key.size() != 1)
        return false;
    const QChar c = key.front();
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('*') || c == QLatin1Char('#')
           || c == QLatin1Char('+');
}

QList<DialpadUtils::DialPadKey> DialpadUtils::dialPadKeys() {
    return {
        {QStringLiteral("1"), QString()},           {QStringLiteral("2"), QStringLiteral("ABC")},
        {QStringLiteral("3"), QStringLiteral("DEF")}, {QStringLiteral("4"), QStringLiteral("GHI")},
        {QStringLiteral("5"), QStringLiteral("JKL")}, {QStringLiteral("6"), QStringLiteral("MNO")},
        {QStringLiteral("7"), QStringLiteral("PQRS")}, {QStringLiteral("8"), QStringLiteral("TUV")},
        {QStringLiteral("9"), QStringLiteral("WXYZ")}, {QStringLiteral("*"), QString()},
        {QStringLiteral("0"), QStringLiteral("+")},   {QStringLiteral("#"), QString()},
    };
}

QString NumberEditing::enterKey(const QString &text, const QString &key) {
    // Separators are stripped before the key is added: "(555) 123" plus "4" gives "(555) 123-4",
    // while plus "*" gives the unformatted "555123*".
    return DialpadUtils::formatUSPhone(DialpadUtils::getRawDigits(text) + key);
}

std::optional<QString> NumberEditing::backspace(const QString &text) {
    const QString raw = DialpadUtils::getRawDigits(text);
    if (raw.isEmpty())
        return std::nullopt;
    // "(555) 1" has the raw digits "5551"; chopping one and formatting gives "(555", so the
    // separators go with the digit. Removing the last character yields an empty string, not none.
    return DialpadUtils::formatUSPhone(raw.chopped(1));
}

std::optional<QString> NumberEditing::paste(const QString &clipboard) {
    QString kept;
    for (const QChar c : clipboard) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('*')
            || c == QLatin1Char('#'))
            kept.append(c);
    }
    if (kept.isEmpty())
        return std::nullopt;
    // "+1 (555) 123-4567" is kept as "+15551234567", which the "+" then leaves unformatted.
    return DialpadUtils::formatUSPhone(kept);
}

NumberEditing::KeyAction NumberEditing::keyAction(int qtKey, const QString &typed) {
    // These keys are matched by code first, since the text they type is a control character or
    // empty and would fail isDialKey.
    switch (qtKey) {
    case Qt::Key_Backspace: return KeyAction::backspace;
    case Qt::Key_Return:
    case Qt::Key_Enter: return KeyAction::call;
    default: break;
    }
    return DialpadUtils::isDialKey(typed) ? KeyAction::enterKey : KeyAction::none;
}

} // namespace corvane
