// Voicemail records: the readers' rules, the page summary's defaults and the
// derived display properties.

#include "core/utils/JsonReader.h"
#include "features/voicemail/data/Voicemail.h"

#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace corvane;

namespace {
// Text that does not parse gives an empty object, so a typo in a row's JSON shows up as missing
// keys.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }
// A fixed moment in UTC keeps the age texts independent of the clock and time zone of the machine.
const QDateTime kNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());
} // namespace

// Most tests here are tables of JSON text sent through parse() into the readers, which signal
// refused input by throwing JsonReadError. The display properties are then checked on records read
// the same way.
class TestVoicemailRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reader_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("required keys") << QByteArray(R"({"id":1,"duration":12})") << true;
        // A whole number written with a fraction of zero is accepted, and null for the optional
        // read mark counts as absent.
        QTest::newRow("numbers as 12.0") << QByteArray(R"({"id":1.0,"duration":12.0,"is_read":null})") << true;
        QTest::newRow("missing duration") << QByteArray(R"({"id":1})") << false;
        // Null is no better than a missing key where the key is required.
        QTest::newRow("null id") << QByteArray(R"({"id":null,"duration":1})") << false;
        QTest::newRow("duration as text") << QByteArray(R"({"id":1,"duration":"12"})") << false;
        // Values are not converted between types: 1 is not taken for true, just as "12" is not
        // taken for 12.
        QTest::newRow("read mark as number") << QByteArray(R"({"id":1,"duration":1,"is_read":1})") << false;
        // The date may be left out, but one that is present has to parse.
        QTest::newRow("bad date") << QByteArray(R"({"id":1,"duration":1,"created_at":"not a date"})") << false;
    }
    // Only JsonReadError counts as a refusal; another exception would leave the function and fail
    // the test.
    void reader() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        bool read = true;
        try {
            Voicemail::fromJson(parse(json));
        } catch (const JsonReadError &) {
            read = false;
        }
        QCOMPARE(read, valid);
    }

    // The two numbers are compared only when reading succeeds, so the zeros in the refused rows
    // are fillers.
    void responses_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("lastPage");
        QTest::addColumn<int>("unread");
        QTest::newRow("full meta") << QByteArray(R"({"data":[{"id":1,"duration":3}],"meta":{"current_page":2,"last_page":2.0,
            "unread_count":4,"per_page":20,"total":21}})") << true << 2 << 4;
        // The meta object itself is required, but its keys are not: the last page defaults to 1
        // and the unread count to 0.
        QTest::newRow("empty meta takes defaults") << QByteArray(R"({"data":[],"meta":{}})") << true << 1 << 0;
        QTest::newRow("missing meta") << QByteArray(R"({"data":[]})") << false << 0 << 0;
        QTest::newRow("null meta") << QByteArray(R"({"data":[],"meta":null})") << false << 0 << 0;
        QTest::newRow("missing data") << QByteArray(R"({"meta":{}})") << false << 0 << 0;
        // The voicemail lacks its duration. The whole page is refused rather than the one row left
        // out.
        QTest::newRow("bad voicemail fails the page") << QByteArray(R"({"data":[{"id":1}],"meta":{}})") << false << 0 << 0;
        QTest::newRow("count as text") << QByteArray(R"({"data":[],"meta":{"unread_count":"2"}})") << false << 0 << 0;
    }
    void responses() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(int, lastPage);
        QFETCH(int, unread);
        try {
            const auto response = VoicemailsResponse::fromJson(QJsonValue(parse(json)));
            // Reached only when nothing was thrown, so a row marked invalid fails here if the
            // reader lets it through.
            QVERIFY(valid);
            QCOMPARE(response.meta.lastPage, lastPage);
            QCOMPARE(response.meta.unreadCount, unread);
        } catch (const JsonReadError &) {
            QVERIFY(!valid);
        }
    }

    // The name shown is the caller's name if not empty, else the number if there is one, else
    // "Unknown".
    void derived_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("shortDuration");
        QTest::addColumn<bool>("hasTranscription");
        // Below a minute only seconds are shown; from 60 on both parts are, so 60 gives "1m 0s"
        // and 75 gives "1m 15s".
        QTest::newRow("name") << QByteArray(R"({"caller_name":"Ann","caller_number":"555","duration":59,"transcription":"Hi"})")
                              << "Ann" << "59s" << true;
        // An empty transcription counts as none.
        QTest::newRow("empty name shows the number")
            << QByteArray(R"({"caller_name":"","caller_number":"555","duration":60,"transcription":""})") << "555" << "1m 0s" << false;
        // Only the name is tested for being empty. An empty number is shown as it is, and
        // "Unknown" needs the number to be absent.
        QTest::newRow("empty number kept") << QByteArray(R"({"caller_number":"","duration":75})") << "" << "1m 15s" << false;
        QTest::newRow("nothing") << QByteArray(R"({"caller_name":null,"duration":0})") << "Unknown" << "0s" << false;
    }
    void derived() {
        QFETCH(QByteArray, json);
        QFETCH(QString, displayName);
        QFETCH(QString, shortDuration);
        QFETCH(bool, hasTranscription);
        QJsonObject o = parse(json);
        // The rows leave the id out, but the reader refuses a voicemail without one.
        o.insert("id", 1);
        const Voicemail v = Voicemail::fromJson(o);
        QCOMPARE(VoicemailX::displayName(v), displayName);
        QCOMPARE(VoicemailX::shortDuration(v), shortDuration);
        QCOMPARE(VoicemailX::hasTranscription(v), hasTranscription);
    }

    void timeAgo() {
        Voicemail v;
        // Without a creation date the text is empty.
        QCOMPARE(VoicemailX::timeAgo(v, kNow), QString());
        // 59 and 61 seconds lie on either side of the first minute, and 40 days is past the step
        // from days to months.
        v.createdAt = kNow.addSecs(-59);
        QCOMPARE(VoicemailX::timeAgo(v, kNow), QStringLiteral("Just now"));
        v.createdAt = kNow.addSecs(-61);
        QCOMPARE(VoicemailX::timeAgo(v, kNow), QStringLiteral("1m ago"));
        v.createdAt = kNow.addDays(-40);
        QCOMPARE(VoicemailX::timeAgo(v, kNow), QStringLiteral("1mo ago"));
    }

    void roundTripAndLogText() {
        const Voicemail v = Voicemail::fromJson(parse(R"({"id":7,"duration":3,"caller_name":"Secret Caller",
            "caller_number":"+15550100","created_at":"2026-06-01T10:00:00Z"})"));
        // Equality covers the creation date too, so it must survive being written as text and read
        // back.
        QVERIFY(Voicemail::fromJson(v.toJson()) == v);
        // Only five keys were read, so the writer also puts out the two that were not given.
        QCOMPARE(v.toJson().size(), 7);
        // The log text names the message, not who left it.
        QVERIFY(v.toString().contains(QStringLiteral("7")));
        QVERIFY(!v.toString().contains(QStringLiteral("Secret")));
        // Searched without the leading +1, so a number logged without its prefix is caught as
        // well.
        QVERIFY(!v.toString().contains(QStringLiteral("5550100")));
    }
};

QTEST_GUILESS_MAIN(TestVoicemailRecords)
#include "tst_voicemail_records.moc"
