#pragma once
// Reading and writing API records. The rules every record follows:
//  - a key that is missing or null reads as absent;
//  - integer fields accept any JSON number and truncate it (12.0 -> 12, 7.9 -> 7);
//  - a missing required key, or a value of the wrong JSON type, fails the whole
//    record with JsonReadError (which names the key).
// Record readers are plain functions `T fromJson(const QJsonObject &)`.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace corvane {

class JsonReadError : public std::runtime_error {
public:
    explicit JsonReadError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

/// Parses ISO-8601 date-times as servers write them ("2024-05-01T12:00:00Z",
/// with or without fractions of any length or an offset, or with a space
/// instead of the "T"). Returns an invalid QDateTime when it cannot.
QDateTime parseIsoDateTime(const QString &text);
/// ISO-8601 text in UTC with milliseconds ("2024-05-01T12:00:00.000Z").
QString toIsoString(const QDateTime &value);

class JsonReader {
public:
    explicit JsonReader(QJsonObject object, QString recordName = {});

    const QJsonObject &object() const { return m_object; }
    bool has(const QString &key) const;  ///< present and not null

    qint64 requiredInt(const QString &key) const;
    std::optional<qint64> optionalInt(const QString &key) const;
    double requiredDouble(const QString &key) const;
    std::optional<double> optionalDouble(const QString &key) const;
    QString requiredString(const QString &key) const;
    std::optional<QString> optionalString(const QString &key) const;
    bool requiredBool(const QString &key) const;
    std::optional<bool> optionalBool(const QString &key) const;
    std::optional<QDateTime> optionalDateTime(const QString &key) const;
    QDateTime requiredDateTime(const QString &key) const;
    /// Strings of a list; missing or null gives an empty list.
    QStringList stringList(const QString &key) const;
    std::optional<QJsonObject> optionalObject(const QString &key) const;
    QJsonObject requiredObject(const QString &key) const;
    /// The array under `key`; missing or null gives an empty array.
    QJsonArray array(const QString &key) const;

    template <class T>
    std::optional<T> optionalRecord(const QString &key, const std::function<T(const QJsonObject &)> &read) const {
        const auto inner = optionalObject(key);
        if (!inner)
            return std::nullopt;
        return read(*inner);
    }

    /// Records of a list; missing or null gives an empty list; any item that is
    /// not an object, or does not read, fails the whole read.
    template <class T>
    QList<T> records(const QString &key, const std::function<T(const QJsonObject &)> &read) const {
        QList<T> out;
        const QJsonArray items = array(key);
        out.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!items.at(i).isObject())
                fail(key + QStringLiteral("[%1]").arg(i), QStringLiteral("an object"));
            out.append(read(items.at(i).toObject()));
        }
        return out;
    }

    [[noreturn]] void fail(const QString &key, const QString &expected) const;

private:
    QJsonValue value(const QString &key) const;
    QJsonObject m_object;
    QString m_recordName;
};

/// Reads a list of records from a JSON array value.
template <class T>
QList<T> readRecords(const QJsonValue &value, const std::function<T(const QJsonObject &)> &read,
                     const QString &what = QStringLiteral("list")) {
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw JsonReadError(QStringLiteral("%1: expected an array").arg(what));
    QList<T> out;
    for (const auto &item : value.toArray()) {
        if (!item.isObject())
            throw JsonReadError(QStringLiteral("%1: expected objects").arg(what));
        out.append(read(item.toObject()));
    }
    return out;
}

/// The object itself, or its "data" object when the server wraps it.
QJsonObject unwrapData(const QJsonValue &body);

/// Writing records: absent values become JSON null.
class JsonWriter {
public:
    JsonWriter &put(const QString &key, const QJsonValue &value);
    JsonWriter &put(const QString &key, const std::optional<QString> &value);
    JsonWriter &put(const QString &key, const std::optional<qint64> &value);
    JsonWriter &put(const QString &key, const std::optional<bool> &value);
    JsonWriter &put(const QString &key, const std::optional<double> &value);
    JsonWriter &put(const QString &key, const std::optional<QDateTime> &value);
    JsonWriter &put(const QString &key, const std::optional<QJsonObject> &value);
    QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
};

} // namespace corvane
