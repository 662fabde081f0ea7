// Settings records: the preferences reader with its defaults and type checks,
// and the lenient session reader.

#include "core/utils/JsonReader.h"
#include "features/settings/data/SettingsModels.h"

#include <QJsonDocument>
#include <QTest>

using namespace corvane;

namespace {
// Checks the readers that turn JSON answers into preferences and sessions, and the objects sent to
// change a preference, without a server or container. Each table row passes through parse() into a
// reader and either matches the expected fields or must raise JsonReadError. The rows draw one
// line throughout: a missing or null optional field gets its default, while a value of the wrong
// type is refused.
QJsonValue parse(const QByteArray &json) {
    // Malformed text gives a null document, which comes out below as an empty object. A typo in a
    // preferences row would thus read as all defaults, not as an error.
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    // Lists stay lists, so that the reader itself has to refuse a body that is not an object.
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}
} // namespace

class TestSettingsRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void preferences_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("expected");  // push,sound,vibration,ringtone,autoAnswer
        QTest::newRow("empty: defaults") << QByteArray("{}") << true << "1,1,1,default,0";
        QTest::newRow("null notifications") << QByteArray(R"({"notifications":null,"ringtone":null})") << true << "1,1,1,default,0";
        QTest::newRow("wrapped") << QByteArray(R"({"data":{"auto_answer":true}})") << true << "1,1,1,default,1";
        QTest::newRow("bare") << QByteArray(R"({"auto_answer":true})") << true << "1,1,1,default,1";
        // A null data field counts as no wrapper, so ringtone is read from the body around it. A
        // list under data is an error instead, as a later row shows.
        QTest::newRow("null data: the body") << QByteArray(R"({"data":null,"ringtone":"classic"})") << true << "1,1,1,classic,0";
        // email, sms, theme and language are not compared below, but they must be accepted here,
        // including the null for sms.
        QTest::newRow("values") << QByteArray(R"({"data":{"notifications":{"push":false,"sound":false,"vibration":false,
            "email":true,"sms":null},"ringtone":"bell","theme":"dark","language":"en"}})") << true << "0,0,0,bell,0";
        QTest::newRow("theme as number") << QByteArray(R"({"theme":3})") << false << "";
        // email does not appear in the compared text, yet its type is still checked.
        QTest::newRow("email as text") << QByteArray(R"({"notifications":{"email":"yes"}})") << false << "";
        QTest::newRow("notifications a list") << QByteArray(R"({"notifications":[]})") << false << "";
        // Numbers are not taken as booleans: 1 is refused rather than read as true.
        QTest::newRow("auto answer as number") << QByteArray(R"({"auto_answer":1})") << false << "";
        QTest::newRow("data a list") << QByteArray(R"({"data":[]})") << false << "";
        QTest::newRow("body a list") << QByteArray(R"([])") << false << "";
    }
    void preferences() {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QFETCH(QString, expected);
        try {
            const UserPreferences p = UserPreferences::fromResponse(parse(body));
            // Reached only if the reader accepted the body, so a row marked invalid fails here. A
            // valid row that throws fails in the catch below.
            QVERIFY(valid);
            // Booleans print as 1 or 0. Push, sound and vibration on, the default ringtone and
            // auto answer off give 1,1,1,default,0.
            const QString actual = QStringList{QString::number(p.push), QString::number(p.sound), QString::number(p.vibration),
                                               p.ringtone, QString::number(p.autoAnswer)}
                                       .join(QLatin1Char(','));
            QCOMPARE(actual, expected);
        } catch (const JsonReadError &) {
            QVERIFY(!valid);
        }
    }

    void sessions_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hasLastUsed");
        QTest::newRow("complete") << QByteArray(R"({"id":1,"name":"Office PC","last_used_at":"2026-06-01T10:00:00Z",
            "created_at":"2026-05-01T10:00:00Z","is_current":true})") << true << "Office PC" << true;
        // Text that is no date leaves the date empty and keeps the session, so one odd value does
        // not hide it. A number in the same field is a type error and is refused.
        QTest::newRow("unparsable date gives none") << QByteArray(R"({"id":1,"last_used_at":"last week"})")
                                                    << true << "Unknown Device" << false;
        QTest::newRow("null name") << QByteArray(R"({"id":2,"name":null,"is_current":null})") << true << "Unknown Device" << false;
        QTest::newRow("date as number") << QByteArray(R"({"id":1,"last_used_at":5})") << false << "" << false;
        // The id must be a whole number; 1.5 is refused, not rounded. It is also the one field
        // that has no default, as the next row shows.
        QTest::newRow("id not whole") << QByteArray(R"({"id":1.5})") << false << "" << false;
        QTest::newRow("missing id") << QByteArray(R"({"name":"x"})") << false << "" << false;
    }
    void sessions() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QString, name);
        QFETCH(bool, hasLastUsed);
        try {
            const Session s = Session::fromJson(parse(json).toObject());
            QVERIFY(valid);
            // Name and date are compared only for accepted rows; in the refused ones these columns
            // are just fillers.
            QCOMPARE(s.name, name);
            QCOMPARE(s.lastUsedAt.has_value(), hasLastUsed);
        } catch (const JsonReadError &) {
            QVERIFY(!valid);
        }
    }

    void sessionLists() {
        QCOMPARE(Session::listFromResponse(parse(R"({"data":{"sessions":[{"id":1},{"id":2}]}})")).size(), 2);
        QCOMPARE(Session::listFromResponse(parse(R"({"sessions":[{"id":1}]})")).size(), 1);
        // A null list reads as no sessions, not as an error.
        QCOMPARE(Session::listFromResponse(parse(R"({"data":{"sessions":null}})")).size(), 0);
        // One bad entry fails the whole list: the id sent as text is neither converted nor
        // skipped.
        QVERIFY_THROWS_EXCEPTION(JsonReadError, Session::listFromResponse(parse(R"({"sessions":[{"id":"1"}]})")));
    }

    void changeObjects() {
        // A change holds only the setting that was touched, so the others are not sent along. Push
        // sits inside notifications, auto_answer at the top level, in the same places where the
        // preferences reader looks for them.
        QCOMPARE(PreferencesChange::push(false), QJsonObject({{"notifications", QJsonObject{{"push", false}}}}));
        QCOMPARE(PreferencesChange::autoAnswer(true), QJsonObject({{"auto_answer", true}}));
    }
};

QTEST_GUILESS_MAIN(TestSettingsRecords)
#include "tst_settings_records.moc"
