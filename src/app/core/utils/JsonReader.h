#pragma once
// Reading and writing API records. The rules every record follows:
//  - a key that is missing or null reads as absent;
//  - integer fields accept any JSON number and truncate it (12.0 -> 12, 7.9 -> 7);
//  - a missing required key, or a value of the wrong JSON type, fails the whole
//    record with JsonReadError (which names the key).
// Record readers are plain functions `T fromJson(const QJsonObject &)`. A
// record's keys are written down once, in a field table (`JsonFields<T>`),
// which drives both `readRecord` and `writeRecord`.

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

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

/// One key of a record: how it is read into the record and how it is written
/// from it. A field without a writer is read only.
template <class T>
struct JsonField {
    QString key;
    std::function<void(const JsonReader &, T &)> read;
    std::function<void(JsonWriter &, const T &)> write;
};

/// A record's keys in reading order (the first bad key names the error).
template <class T>
using JsonFields = std::vector<JsonField<T>>;

/// Reads a record from its field table; fails as JsonReader does.
template <class T>
T readRecord(const QJsonObject &json, const JsonFields<T> &fields, const QString &recordName) {
    const JsonReader reader(json, recordName);
    T record{};
    for (const JsonField<T> &field : fields)
        field.read(reader, record);
    return record;
}

/// Writes every field of a record that has a writer; absent values become null.
template <class T>
QJsonObject writeRecord(const T &record, const JsonFields<T> &fields) {
    JsonWriter writer;
    for (const JsonField<T> &field : fields) {
        if (field.write)
            field.write(writer, record);
    }
    return writer.object();
}

namespace json {

/// How one member type is read (required and optional) and written.
template <class V>
struct Codec;

template <>
struct Codec<qint64> {
    static qint64 read(const JsonReader &r, const QString &k) { return r.requiredInt(k); }
    static std::optional<qint64> readOptional(const JsonReader &r, const QString &k) { return r.optionalInt(k); }
    static QJsonValue write(qint64 v) { return QJsonValue(v); }
};
template <>
struct Codec<int> {
    static int read(const JsonReader &r, const QString &k) { return int(r.requiredInt(k)); }
    static std::optional<int> readOptional(const JsonReader &r, const QString &k) {
        const auto v = r.optionalInt(k);
        return v ? std::optional<int>(int(*v)) : std::nullopt;
    }
    static QJsonValue write(int v) { return QJsonValue(v); }
};
template <>
struct Codec<double> {
    static double read(const JsonReader &r, const QString &k) { return r.requiredDouble(k); }
    static std::optional<double> readOptional(const JsonReader &r, const QString &k) { return r.optionalDouble(k); }
    static QJsonValue write(double v) { return QJsonValue(v); }
};
template <>
struct Codec<bool> {
    static bool read(const JsonReader &r, const QString &k) { return r.requiredBool(k); }
    static std::optional<bool> readOptional(const JsonReader &r, const QString &k) { return r.optionalBool(k); }
    static QJsonValue write(bool v) { return QJsonValue(v); }
};
template <>
struct Codec<QString> {
    static QString read(const JsonReader &r, const QString &k) { return r.requiredString(k); }
    static std::optional<QString> readOptional(const JsonReader &r, const QString &k) { return r.optionalString(k); }
    static QJsonValue write(const QString &v) { return QJsonValue(v); }
};
template <>
struct Codec<QDateTime> {
    static QDateTime read(const JsonReader &r, const QString &k) { return r.requiredDateTime(k); }
    static std::optional<QDateTime> readOptional(const JsonReader &r, const QString &k) {
        return r.optionalDateTime(k);
    }
    static QJsonValue write(const QDateTime &v) { return QJsonValue(toIsoString(v)); }
};
template <>
struct Codec<QJsonObject> {
    static QJsonObject read(const JsonReader &r, const QString &k) { return r.requiredObject(k); }
    static std::optional<QJsonObject> readOptional(const JsonReader &r, const QString &k) {
        return r.optionalObject(k);
    }
    static QJsonValue write(const QJsonObject &v) { return QJsonValue(v); }
};
/// A missing or null list reads as empty.
template <>
struct Codec<QStringList> {
    static QStringList read(const JsonReader &r, const QString &k) { return r.stringList(k); }
    static QJsonValue write(const QStringList &v) { return QJsonArray::fromStringList(v); }
};
template <class V>
struct Codec<std::optional<V>> {
    static std::optional<V> read(const JsonReader &r, const QString &k) { return Codec<V>::readOptional(r, k); }
    static QJsonValue write(const std::optional<V> &v) {
        return v ? Codec<V>::write(*v) : QJsonValue(QJsonValue::Null);
    }
};

/// A key read as its member's type: required for plain members, absent as
/// null for optional ones.
template <class T, class M>
JsonField<T> field(const QString &key, M T::*member) {
    return {key, [key, member](const JsonReader &r, T &t) { t.*member = Codec<M>::read(r, key); },
            [key, member](JsonWriter &w, const T &t) { w.put(key, Codec<M>::write(t.*member)); }};
}

/// An optional key with a fallback for when it is missing or null.
template <class T, class M>
JsonField<T> field(const QString &key, M T::*member, std::type_identity_t<M> fallback) {
    return {key,
            [key, member, fallback](const JsonReader &r, T &t) {
                t.*member = Codec<M>::readOptional(r, key).value_or(fallback);
            },
            [key, member](JsonWriter &w, const T &t) { w.put(key, Codec<M>::write(t.*member)); }};
}

/// A nested record (`R::fromJson` / `R::toJson`): required for a plain member,
/// null when absent for an optional one.
template <class T, class R>
JsonField<T> record(const QString &key, R T::*member) {
    return {key, [key, member](const JsonReader &r, T &t) { t.*member = R::fromJson(r.requiredObject(key)); },
            [key, member](JsonWriter &w, const T &t) { w.put(key, QJsonValue((t.*member).toJson())); }};
}
template <class T, class R>
JsonField<T> record(const QString &key, std::optional<R> T::*member) {
    return {key,
            [key, member](const JsonReader &r, T &t) {
                t.*member = r.template optionalRecord<R>(key, &R::fromJson);
            },
            [key, member](JsonWriter &w, const T &t) {
                const auto &value = t.*member;
                w.put(key, value ? QJsonValue(value->toJson()) : QJsonValue(QJsonValue::Null));
            }};
}

/// A list of nested records; missing or null reads as empty.
template <class T, class R>
JsonField<T> records(const QString &key, QList<R> T::*member) {
    return {key, [key, member](const JsonReader &r, T &t) { t.*member = r.template records<R>(key, &R::fromJson); },
            [key, member](JsonWriter &w, const T &t) {
                QJsonArray items;
                for (const R &item : t.*member)
                    items.append(item.toJson());
                w.put(key, QJsonValue(items));
            }};
}

/// A key with its own reading and writing rule.
template <class T>
JsonField<T> custom(const QString &key, std::function<void(const JsonReader &, T &)> read,
                    std::function<QJsonValue(const T &)> write = {}) {
    JsonField<T> out{key, std::move(read), {}};
    if (write)
        out.write = [key, write = std::move(write)](JsonWriter &w, const T &t) { w.put(key, write(t)); };
    return out;
}

} // namespace json

} // namespace corvane
