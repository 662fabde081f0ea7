// The record-reading rules every API record follows.

#include "core/utils/JsonReader.h"

#include <QJsonDocument>
#include <QTest>

#include <limits>

using namespace corvane;

namespace {
QJsonObject obj(const char *json) { return QJsonDocument::fromJson(json).object(); }
}

class TestJsonReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void integers_data() {
        QTest::addColumn<QByteArray>("json");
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
        QTest::newRow("2^63 fails") << QByteArray(R"({"id": 9223372036854775808})") << QVariant("error");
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
        QCOMPARE(value.has_value(), expected.isValid());
        if (value)
            QCOMPARE(*value, expected.toLongLong());
        if (!expected.isValid())
            QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.requiredInt(QStringLiteral("id")));
    }

    void typesAreChecked() {
        const JsonReader reader(obj(R"({"s": 1, "b": "yes", "o": [], "l": {}, "d": "not a date"})"));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.optionalString(QStringLiteral("s")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.optionalBool(QStringLiteral("b")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.optionalObject(QStringLiteral("o")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.array(QStringLiteral("l")));
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.optionalDateTime(QStringLiteral("d")));
        QVERIFY(reader.array(QStringLiteral("missing")).isEmpty());
        QVERIFY(reader.stringList(QStringLiteral("missing")).isEmpty());
    }

    void dates_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc");  // empty: invalid
        QTest::newRow("zulu") << "2024-05-01T12:00:00Z" << "2024-05-01T12:00:00.000Z";
        QTest::newRow("microseconds") << "2024-05-01T12:00:00.123456Z" << "2024-05-01T12:00:00.123Z";
        QTest::newRow("one fraction digit") << "2024-05-01T12:00:00.5Z" << "2024-05-01T12:00:00.500Z";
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
        QCOMPARE(parsed.isValid(), !utc.isEmpty());
        if (parsed.isValid())
            QCOMPARE(toIsoString(parsed), utc);
    }

    void recordsFailAsAWhole() {
        const JsonReader reader(obj(R"({"items": [{"id": 1}, "junk"]})"));
        auto read = std::function<qint64(const QJsonObject &)>([](const QJsonObject &o) { return JsonReader(o).requiredInt(QStringLiteral("id")); });
        QVERIFY_THROWS_EXCEPTION(JsonReadError, reader.records(QStringLiteral("items"), read));
        const JsonReader good(obj(R"({"items": [{"id": 1}, {"id": 2.0}]})"));
        QCOMPARE(good.records(QStringLiteral("items"), read), (QList<qint64>{1, 2}));
    }

    void dataEnvelope() {
        QCOMPARE(unwrapData(obj(R"({"data": {"id": 1}})")).value("id").toInt(), 1);
        QCOMPARE(unwrapData(obj(R"({"id": 2})")).value("id").toInt(), 2);
        QVERIFY_THROWS_EXCEPTION(JsonReadError, unwrapData(QJsonValue(QJsonArray{})));
    }

    void writerWritesNullForAbsent() {
        const QJsonObject out = JsonWriter()
                                    .put(QStringLiteral("a"), std::optional<QString>())
                                    .put(QStringLiteral("b"), std::optional<qint64>(3))
                                    .object();
        QVERIFY(out.value("a").isNull());
        QCOMPARE(out.value("b").toInt(), 3);
    }
};

QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_json_reader.moc"
