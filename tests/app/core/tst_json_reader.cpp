// The record-reading rules every API record follows.

#include "core/utils/JsonReader.h"

#include <QJsonDocument>
#include <QTest>

#include <limits>

using namespace corvane;

namespace {
// Feeds small JSON literals and date strings to the reader, the writer and the field tables, then
// compares what comes back or expects a JsonReadError. A slot ending in _data fills rows, and the
// slot of the same name runs once for each of them. Sample and its table serve the field-table
// cases, which read a record, write it out and read it again. Text that does not parse to an
// object becomes an empty object here, so a typo in a literal shows up as missing keys.
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(json).object(); }

struct Inner {
    qint64 id = 0;
    // Throws when the id is missing, so one bad element fails the record that contains it. The
    // braces fill members by position, so a new member placed before id would take its value.
    static Inner fromJson(const QJsonObject &json) { return {JsonReader(json).requiredInt(QStringLiteral("id"))}; }
    QJsonObject toJson() const { return {{QStringLiteral("id"), id}}; }
    bool operator==(const Inner &) const = default;
};

// One member of every kind a field table handles.
struct Sample {
    // Plain members without a fallback in the table, such as id and name, must be present in the
    // JSON.
    qint64 id = 0;
    QString name;
    std::optional<QString> note;
    // The 0 here differs from the table's fallback of 7, so a test can tell an applied fallback
    // from an untouched member. The same holds for flag, false here and true in the table.
    int count = 0;
    bool flag = false;
    std::optional<QDateTime> at;
    QStringList tags;
    std::optional<Inner> inner;
    QList<Inner> items;
    // The round trip compares whole records with this, and a member added later is included by
    // itself.
    bool operator==(const Sample &) const = default;
};

const JsonFields<Sample> &sampleFields() {
    // Built on the first call and kept, so the returned reference stays valid. Keep id ahead of
    // name: one row makes both bad and expects the error to name id.
    static const JsonFields<Sample> fields{
        json::field(QStringLiteral("id"), &Sample::id),
        json::field(QStringLiteral("name"), &Sample::name),
        json::field(QStringLiteral("note"), &Sample::note),
        json::field(QStringLiteral("count"), &Sample::count, 7),
        json::field(QStringLiteral("flag"), &Sample::flag, true),
        json::field(QStringLiteral("at"), &Sample::at),
        json::field(QStringLiteral("tags"), &Sample::tags),
        json::record(QStringLiteral("inner"), &Sample::inner),
        json::records(QStringLiteral("items"), &Sample::items),
    };
    return fields;
}
} // namespace

class TestJsonReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void integers_data() {
        QTest::addColumn<QByteArray>("json");
        // Three kinds of outcome share this column: a number to compare, an invalid variant for an
        // absent value, and the string "error" for a throw.
        QTest::addColumn<QVariant>("expected");  // invalid: absent; "error": fails
        QTest::newRow("integer") << QByteArray(R"({"id": 12})") << QVariant(12);
        QTest::newRow("real truncated") << QByteArray(R"({"id": 12.0})") << QVariant(12);
        QTest::newRow("real 7.9 truncated") << QByteArray(R"({"id": 7.9})") << QVariant(7);
        QTest::newRow("negative truncated toward zero") << QByteArray(R"({"id": -2.5})") << QVariant(-2);
        QTest::newRow("missing") << QByteArray(R"({})") << QVariant();
        QTest::newRow("null") << QByteArray(R"({"id": null})") << QVariant();
        QTest::newRow("string fails") << QByteArray(R"({"id": "12"})") << QVariant("error");
        QTest::newRow("bool fails") << QByteArray(R"({"id": true})") << QVariant("error");
        QTest::newRow("beyond the integer range fails") << QByteArray(R"({"id": 1e300})") << QVariant("error");
        // One more than the largest qint64, 9223372036854775807. A double holds 2^63 exactly, so
        // the range check has to exclude the bound itself.
        QTest::newRow("2^63 fails") << QByteArray(R"({"id": 9223372036854775808})") << QVariant("error");
        // The negative bound is inclusive: -2^63 is the smallest qint64, and a double holds it
        // exactly too.
        QTest::newRow("-2^63 fits") << QByteArray(R"({"id": -9223372036854775808})")
                                    << QVariant(std::numeric_limits<qint64>::min());
    }
    void integers() {
        QFETCH(QByteArray, json);
        QFETCH(QVariant, expected);
        const JsonReader reader(QJsonDocument::fromJson(json).object(), QStringLiteral("Test"));
        if (expected == QVariant("error")) {
            QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.optionalInt(QStringLiteral("id")));
            return;
        }
        const auto value = reader.optionalInt(QStringLiteral("id"));
        // Checked in both directions, so a missing or null key must give no value and a number
        // must give one.
        QCOMPARE(value.has_value(), expected.isValid());
        if (value)
            QCOMPARE(*value, expected.toLongLong());
        // What the optional read accepts as absent, the required read must refuse for the same
        // input.
        if (!expected.isValid())
            QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.requiredInt(QStringLiteral("id")));
    }

    void typesAreChecked() {
        // Every key is present with an unusable value: "o" is an array where an object is asked
        // for, "l" the reverse, and "d" a string that is no date. Each must throw instead of
        // counting as absent.
        const JsonReader reader(obj(R"({"s": 1, "b": "yes", "o": [], "l": {}, "d": "not a date"})"));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.optionalString(QStringLiteral("s")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.optionalBool(QStringLiteral("b")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.optionalObject(QStringLiteral("o")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.array(QStringLiteral("l")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.optionalDateTime(QStringLiteral("d")));
        // A missing key is no error for lists; it reads as an empty one.
        QVERIFY(reader.array(QStringLiteral("missing")).isEmpty());
        QVERIFY(reader.stringList(QStringLiteral("missing")).isEmpty());
    }

    void dates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc");  // empty: invalid
        QTest::newRow("zulu") << "2024-05-01T12:00:00Z" << "2024-05-01T12:00:00.000Z";
        // Only milliseconds are kept. Cutting and rounding both turn .123456 into .123, so this
        // row does not settle which is used.
        QTest::newRow("microseconds") << "2024-05-01T12:00:00.123456Z" << "2024-05-01T12:00:00.123Z";
        // The digit is a fraction, so .5 means 500 ms and not 5 ms.
        QTest::newRow("one fraction digit") << "2024-05-01T12:00:00.5Z" << "2024-05-01T12:00:00.500Z";
        // 14:00 at two hours ahead of UTC is 12:00 UTC.
        QTest::newRow("offset") << "2024-05-01T14:00:00+02:00" << "2024-05-01T12:00:00.000Z";
        QTest::newRow("space separator") << "2024-05-01 12:00:00Z" << "2024-05-01T12:00:00.000Z";
        QTest::newRow("date only") << "2024-05-01" << "2024-05-01T00:00:00.000Z";
        QTest::newRow("garbage") << "yesterday" << "";
        QTest::newRow("empty") << "" << "";
    }
    void dates() {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const QDateTime parsed = parseIsoDateTime(text);
        // For the rows with an empty utc this is the whole check, as an invalid date has no text
        // to compare.
        QCOMPARE(parsed.isValid(), !utc.isEmpty());
        if (parsed.isValid())
            QCOMPARE(toIsoString(parsed), utc);
    }

    void recordsFailAsAWhole() {
        const JsonReader reader(obj(R"({"items": [{"id": 1}, "junk"]})"));
        auto read = std::function<qint64(const QJsonObject &)>([](const QJsonObject &o) { return JsonReader(o).requiredInt(QStringLiteral("id")); });
        // The first element is fine, but the string after it makes the call throw, so no partial
        // list is returned.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.records(QStringLiteral("items"), read));
        const JsonReader good(obj(R"({"items": [{"id": 1}, {"id": 2.0}]})"));
        QCOMPARE(good.records(QStringLiteral("items"), read), (QList<qint64>{1, 2}));
    }

    void dataEnvelope() {
        QCOMPARE(unwrapData(obj(R"({"data": {"id": 1}})")).value("id").toInt(), 1);
        // Without a "data" key the object itself comes back.
        QCOMPARE(unwrapData(obj(R"({"id": 2})")).value("id").toInt(), 2);
        QVERIFY_THROWS_EXCEPTION(JsonReadError, unwrapData(QJsonValue(QJsonArray{})));
    }

    void writerWritesNullForAbsent() {
        const QJsonObject out = JsonWriter()
                                    .put(QStringLiteral("a"), std::optional<QString>())
                                    .put(QStringLiteral("b"), std::optional<qint64>(3))
                                    .object();
        // A key that was left out would read as undefined, for which isNull() is false, so this
        // also proves that the key was written.
        QVERIFY(out.value("a").isNull());
        QCOMPARE(out.value("b").toInt(), 3);
    }

    // A field table reads each key by its member's type, applies fallbacks to
    // missing or null keys, and writes back what it read.
    void fieldTables_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");  // empty: reads
        // The count of 2 and flag of false differ from the fallbacks 7 and true, which shows that
        // present values win.
        QTest::newRow("all present")
            << QByteArray(R"({"id": 4.9, "name": "A", "note": "n", "count": 2, "flag": false,
                             "at": "2024-05-01T12:00:00Z", "tags": ["x"], "inner": {"id": 1},
                             "items": [{"id": 2}, {"id": 3}]})")
            << QString();
        QTest::newRow("optional keys missing") << QByteArray(R"({"id": 1, "name": "A"})") << QString();
        QTest::newRow("optional keys null")
            << QByteArray(R"({"id": 1, "name": "A", "note": null, "count": null, "flag": null, "at": null,
                             "tags": null, "inner": null, "items": null})")
            << QString();
        QTest::newRow("required key missing") << QByteArray(R"({"id": 1})") << QStringLiteral("\"name\" must be present");
        QTest::newRow("first bad key named")
            << QByteArray(R"({"id": "1", "name": 2})") << QStringLiteral("\"id\" must be a number");
        // A fallback stands in for a missing or null key only; the string "2" must fail and not
        // turn into 7.
        QTest::newRow("fallback key of the wrong type")
            << QByteArray(R"({"id": 1, "name": "A", "count": "2"})") << QStringLiteral("\"count\" must be a number");
        // The second item lacks its id, and the error names that inner key.
        QTest::newRow("bad nested record")
            << QByteArray(R"({"id": 1, "name": "A", "items": [{"id": 1}, {}]})") << QStringLiteral("\"id\" must be present");
    }

    void fieldTables() {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        const QJsonObject in = QJsonDocument::fromJson(json).object();
        // Catches a literal that does not parse, which would otherwise look like a record with
        // missing keys.
        QVERIFY(!in.isEmpty());
        try {
            const Sample sample = readRecord(in, sampleFields(), QStringLiteral("sample"));
            QVERIFY2(error.isEmpty(), "read a record that should have failed");
            // Picks the expectations by the row's "note". Both tests are needed, since a missing
            // key reads as undefined, not null.
            if (!in.contains(QStringLiteral("note")) || in.value(QStringLiteral("note")).isNull()) {
                QCOMPARE(sample.count, 7);
                QCOMPARE(sample.flag, true);
                QVERIFY(!sample.note && !sample.at && !sample.inner && sample.items.isEmpty());
            } else {
                QCOMPARE(sample.id, 4);
                QCOMPARE(sample.count, 2);
                QCOMPARE(sample.flag, false);
                QCOMPARE(sample.items, (QList<Inner>{{2}, {3}}));
            }
            const QJsonObject out = writeRecord(sample, sampleFields());
            QCOMPARE(out.size(), qsizetype(sampleFields().size()));  // every key, absent ones as null
            QCOMPARE(out.value(QStringLiteral("note")).isNull(), !sample.note.has_value());
            // Compares records, not JSON: an id of 4.9 was read as 4, so the written object need
            // not equal the input.
            QCOMPARE(readRecord(out, sampleFields(), QStringLiteral("sample")), sample);
        } catch (const JsonReadError &e) {
            // A throw in a row that should read fails here and shows the exception's text.
            QVERIFY2(!error.isEmpty(), e.what());
            QVERIFY2(QString::fromUtf8(e.what()).contains(error), e.what());
        }
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
