/*
 * Turns JSON objects into typed values and back, throwing JsonReadError with the record and key
 * when a field does not fit. The optional getters treat an absent key and a null alike as no
 * value, but a wrong type is an error and is not converted. The required getters call their
 * optional counterpart and reject a missing value as well. Dates pass through parseIsoDateTime and
 * toIsoString as ISO text. JsonWriter goes the other way and writes an empty optional as an
 * explicit null, so the key stays in the output.
 */
#include "core/utils/JsonNumbers.h"
#include "core/utils/JsonReader.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace corvane {

// Returns an invalid QDateTime for empty or unreadable text instead of throwing, so callers must
// test isValid(). A date-time without "Z" or an offset is read as local time, as Qt does for ISO
// text.
QDateTime parseIsoDateTime(const QString &input) {
    QString text = input.trimmed();
    if (text.isEmpty())
        return {};
    // Accepts "2024-05-01 10:00:00" by putting the "T" in place of the space. The size test keeps
    // at(10) within the text.
    if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
        text[10] = QLatin1Char('T');
    // Qt reads at most milliseconds: cut longer fractions down to three digits.
    static const QRegularExpression fraction(QStringLiteral("\\.(\\d+)"));
    const auto match = fraction.match(text);
    if (match.hasMatch() && match.capturedLength(1) != 3) {
        QString digits = match.captured(1).left(3);
        // Short fractions are padded on the right to keep their value: ".5" becomes ".500", half a
        // second, while ".123456" was cut to ".123" above.
        while (digits.size() < 3)
            digits += QLatin1Char('0');
        text.replace(match.capturedStart(1), match.capturedLength(1), digits);
    }
    QDateTime value = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!value.isValid())
        value = QDateTime::fromString(text, Qt::ISODate);
    if (!value.isValid() && text.size() == 10)
        value = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0), QTimeZone::utc());
    return value;
}

// Converting to UTC first makes the text end in "Z" whatever the value's zone: 12:00 at +02:00 is
// written as 10:00:00.000Z.
QString toIsoString(const QDateTime &value) { return value.toUTC().toString(Qt::ISODateWithMs); }

JsonReader::JsonReader(QJsonObject object, QString recordName)
    : m_object(std::move(object)), m_recordName(std::move(recordName)) {}

QJsonValue JsonReader::value(const QString &key) const { return m_object.value(key); }

bool JsonReader::has(const QString &key) const {
    const QJsonValue v = value(key);
    return !v.isUndefined() && !v.isNull();
}

// Does not return: the getters rely on the throw when they dereference an optional after calling
// it. A message reads like: record: "id" must be a number.
void JsonReader::fail(const QString &key, const QString &expected) const {
    const QString record = m_recordName.isEmpty() ? QStringLiteral("record") : m_recordName;
    throw JsonReadError(QStringLiteral("%1: \"%2\" must be %3").arg(record, key, expected));
}

std::optional<qint64> truncatedInt(double value) {
    // 2^63 is exact in a double; every double below it in magnitude fits.
    constexpr double kLimit = 9223372036854775808.0;
    // NaN makes every comparison false, so the range test below would let it through to the cast.
    if (!std::isfinite(value))
        return std::nullopt;
    const double t = std::trunc(value);
    // The limits differ because qint64 holds -2^63 but not 2^63. Testing the truncated value means
    // the number tested is the one that is cast.
    if (t >= kLimit || t < -kLimit)
        return std::nullopt;
    return static_cast<qint64>(t);
}

std::optional<qint64> JsonReader::optionalInt(const QString &key) const {
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        fail(key, QStringLiteral("a number"));
    // A fraction is not an error: 3.9 reads as 3 and -3.9 as -3.
    const auto n = truncatedInt(v.toDouble());
    if (!n)
        fail(key, QStringLiteral("a finite number within the integer range"));
    return *n;
}

qint64 JsonReader::requiredInt(const QString &key) const {
    // A wrong type or range has already thrown in here, so nullopt can only mean absent or null.
    const auto v = optionalInt(key);
    if (!v)
        fail(key, QStringLiteral("present"));
    return *v;
}

std::optional<double> JsonReader::optionalDouble(const QString &key) const {
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        fail(key, QStringLiteral("a number"));
    return v.toDouble();
}

double JsonReader::requiredDouble(const QString &key) const {
    const auto v = optionalDouble(key);
    if (!v)
        fail(key, QStringLiteral("present"));
    return *v;
}

std::optional<QString> JsonReader::optionalString(const QString &key) const {
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        fail(key, QStringLiteral("a string"));
    return v.toString();
}

QString JsonReader::requiredString(const QString &key) const {
    const auto v = optionalString(key);
    if (!v)
        fail(key, QStringLiteral("present"));
    return *v;
}

std::optional<bool> JsonReader::optionalBool(const QString &key) const {
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool())
        fail(key, QStringLiteral("a boolean"));
    return v.toBool();
}

bool JsonReader::requiredBool(const QString &key) const {
    const auto v = optionalBool(key);
    if (!v)
        fail(key, QStringLiteral("present"));
    return *v;
}

std::optional<QDateTime> JsonReader::optionalDateTime(const QString &key) const {
    // A value that is not a string fails here with "a string"; the date-time message is for text
    // that cannot be parsed. An empty string is a present value, so it fails too and does not
    // count as missing.
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    const QDateTime parsed = parseIsoDateTime(*text);
    if (!parsed.isValid())
        fail(key, QStringLiteral("an ISO-8601 date-time"));
    return parsed;
}

QDateTime JsonReader::requiredDateTime(const QString &key) const {
    const auto v = optionalDateTime(key);
    if (!v)
        fail(key, QStringLiteral("present"));
    return *v;
}

QStringList JsonReader::stringList(const QString &key) const {
    const QJsonValue v = value(key);
    // Callers cannot tell an absent list from an empty one.
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        fail(key, QStringLiteral("a list"));
    QStringList out;
    for (const auto &item : v.toArray()) {
        // One element of another type, null included, rejects the whole list; nothing is skipped.
        if (!item.isString())
            fail(key, QStringLiteral("a list of strings"));
        out << item.toString();
    }
    return out;
}

std::optional<QJsonObject> JsonReader::optionalObject(const QString &key) const {
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject())
        fail(key, QStringLiteral("an object"));
    return v.toObject();
}

QJsonObject JsonReader::requiredObject(const QString &key) const {
    const auto v = optionalObject(key);
    if (!v)
        fail(key, QStringLiteral("present"));
    return *v;
}

// Only the list itself is checked; its elements may be of any type and are the caller's to check.
QJsonArray JsonReader::array(const QString &key) const {
    const QJsonValue v = value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        fail(key, QStringLiteral("a list"));
    return v.toArray();
}

QJsonObject unwrapData(const QJsonValue &body) {
    if (!body.isObject())
        throw JsonReadError(QStringLiteral("response: expected an object"));
    const QJsonObject object = body.toObject();
    const QJsonValue data = object.value(QStringLiteral("data"));
    // Only an object under "data" is unwrapped. A body without it, or one such as {"data": [1]},
    // is returned whole, so a bare record and a wrapped one can be read the same way. A bare
    // record with an object field of that name would be unwrapped as well.
    if (data.isObject())
        return data.toObject();
    return object;
}

JsonWriter &JsonWriter::put(const QString &key, const QJsonValue &value) {
    // A second put with the same key replaces the first value. Returning the writer lets calls be
    // chained.
    m_object.insert(key, value);
    return *this;
}

JsonWriter &JsonWriter::put(const QString &key, const std::optional<QString> &value) {
    // Both branches are QJsonValue, which gives the conditional one type and selects the basic
    // overload above instead of this one again.
    return put(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
}

JsonWriter &JsonWriter::put(const QString &key, const std::optional<qint64> &value) {
    return put(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
}

JsonWriter &JsonWriter::put(const QString &key, const std::optional<bool> &value) {
    return put(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
}

JsonWriter &JsonWriter::put(const QString &key, const std::optional<double> &value) {
    return put(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
}

JsonWriter &JsonWriter::put(const QString &key, const std::optional<QDateTime> &value) {
    // The time is written in UTC, so the reader gets the same instant but not the original zone.
    return put(key, value ? QJsonValue(toIsoString(*value)) : QJsonValue(QJsonValue::Null));
}

JsonWriter &JsonWriter::put(const QString &key, const std::optional<QJsonObject> &value) {
    return put(key, value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null));
}

} // namespace corvane
