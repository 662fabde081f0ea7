// Call records: the reader's rules, the derived display properties, the page
// reader and the filters.

#include "core/utils/Clock.h"
#include "core/utils/JsonReader.h"
#include "features/calls/data/CallRecord.h"
#include "features/calls/domain/CallFilter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

using namespace corvane;

namespace {

// Text that is not a JSON object gives an empty object and no error, so a typing mistake in a
// row's JSON shows up as missing keys.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// A record made of the two required keys and the given ones.
CallRecord record(const QByteArray &extra, const QByteArray &direction = "inbound") {
    // Empty `extra` stands for no further keys. The id is then always set to 1, even over one
    // given in `extra`, whereas a "direction" in `extra` wins over the parameter.
    QJsonObject json = parse(extra.isEmpty() ? QByteArray("{}") : extra);
    json.insert(QStringLiteral("id"), 1);
    if (!json.contains(QStringLiteral("direction")))
        json.insert(QStringLiteral("direction"), QString::fromLatin1(direction));
    return CallRecord::fromJson(json);
}

// Passed to timeAgo as the current time, so that the age limits can be tested to the second.
const QDateTime kNow = QDateTime(QDate(2026, 6, 15), QTime(12, 0), QTimeZone::utc());

} // namespace

// Most checks are pairs: a `_data` function lists the rows, and the function of the same name runs
// once for each row. Records are built from JSON text, so the reader takes part in the display
// tests too.
class TestHistoryRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reader_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::newRow("required keys only") << QByteArray(R"({"id":1,"direction":"inbound"})") << true;
        // JSON has a single number type, so a whole number written with a decimal point must be
        // accepted as an id.
        QTest::newRow("id as 12.0") << QByteArray(R"({"id":12.0,"direction":"outbound"})") << true;
        // Null counts as absent for the optional keys. The rows below show that "direction" is
        // stricter: both a missing and a null value are refused.
        QTest::newRow("every key null") << QByteArray(
            R"({"id":1,"direction":"inbound","caller_id":null,"start_time":null,"duration":null,"has_recording":null,
                "metadata":null,"contact":null,"recording_id":null})") << true;
        QTest::newRow("missing id") << QByteArray(R"({"direction":"inbound"})") << false;
        QTest::newRow("id as text") << QByteArray(R"({"id":"1","direction":"inbound"})") << false;
        QTest::newRow("missing direction") << QByteArray(R"({"id":1})") << false;
        QTest::newRow("null direction") << QByteArray(R"({"id":1,"direction":null})") << false;
        // From here on the required keys are fine and one optional key has the wrong type or
        // content. Such a value makes the whole record fail; it is not converted or dropped.
        QTest::newRow("number where text") << QByteArray(R"({"id":1,"direction":"inbound","caller_id":5551234})") << false;
        QTest::newRow("list where map") << QByteArray(R"({"id":1,"direction":"inbound","metadata":[]})") << false;
        QTest::newRow("text where boolean") << QByteArray(R"({"id":1,"direction":"inbound","has_recording":"yes"})") << false;
        QTest::newRow("unparsable date") << QByteArray(R"({"id":1,"direction":"inbound","start_time":"yesterday"})") << false;
    }
    void reader() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        bool read = true;
        try {
            // Only JsonReadError counts as a refusal. Any other exception is not caught here and
            // fails the test.
            CallRecord::fromJson(parse(json));
        } catch (const JsonReadError &) {
            read = false;
        }
        QCOMPARE(read, valid);
    }

    void readerValues() {
        // Fractions are cut off, not rounded: 12.9 becomes 12 and 75.6 becomes 75. The six digits
        // of the start time's fraction are cut to milliseconds, .123456 to 123.
        const CallRecord c = CallRecord::fromJson(parse(R"({"id":12.9,"direction":"inbound","duration":75.6,
            "recording_id":3.0,"start_time":"2026-06-15T10:00:00.123456Z","has_recording":true,
            "contact":{"id":7,"full_name":"Ann Lee"},"extension":{"extension_number":"1001"}})"));
        QCOMPARE(c.id, 12);
        // The -1 fallback keeps an absent value from passing as a real one.
        QCOMPARE(c.duration.value_or(-1), 75);
        QCOMPARE(c.recordingId.value_or(-1), 3);
        QVERIFY(c.hasRecording);
        QCOMPARE(c.startTime->toUTC(), QDateTime(QDate(2026, 6, 15), QTime(10, 0, 0, 123), QTimeZone::utc()));
        QCOMPARE(CallRecordX::contactId(c).value_or(-1), 7);
        // An absent flag reads as false, so callers need not tell "no recording" from "not
        // stated".
        QVERIFY(!record("{}").hasRecording);
    }

    void writesTheSameKeysAndReadsBack() {
        const CallRecord c = CallRecord::fromJson(parse(R"({"id":4,"direction":"outbound","destination":"+15550100",
            "start_time":"2026-06-15T10:00:00Z","duration":42,"metadata":{"a":1},"has_recording":false})"));
        const QJsonObject json = c.toJson();
        // Absent values are written as null and not left out, so the number of keys is the same
        // for each record. A field added to the record's JSON changes this number.
        QCOMPARE(json.size(), 35);
        QVERIFY(json.value(QStringLiteral("caller_id")).isNull());
        // The time is written with milliseconds even when the input had none, so the text differs
        // from what was read though the moment is the same.
        QCOMPARE(json.value(QStringLiteral("start_time")).toString(), QStringLiteral("2026-06-15T10:00:00.000Z"));
        const CallRecord back = CallRecord::fromJson(json);
        QVERIFY(back == c);
        // Equal records must hash alike, or lookups in hashed containers would miss them.
        QCOMPARE(qHash(back), qHash(c));
    }

    void isMissed_data() {
        QTest::addColumn<QByteArray>("direction");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<bool>("missed");
        QTest::newRow("disposition missed") << QByteArray("inbound") << QByteArray(R"({"disposition":"missed"})") << true;
        QTest::newRow("disposition no_answer") << QByteArray("inbound") << QByteArray(R"({"disposition":"no_answer"})") << true;
        QTest::newRow("disposition cancelled") << QByteArray("inbound") << QByteArray(R"({"disposition":"cancelled"})") << true;
        // Once a disposition is present the status is not consulted, even though it says "missed"
        // here. Status decides only when there is no disposition, as in the next rows.
        QTest::newRow("disposition wins over status")
            << QByteArray("inbound") << QByteArray(R"({"disposition":"completed","status":"missed"})") << false;
        // Status is accepted with a hyphen as well as with an underscore.
        QTest::newRow("status no-answer") << QByteArray("inbound") << QByteArray(R"({"status":"no-answer"})") << true;
        QTest::newRow("status no_answer") << QByteArray("inbound") << QByteArray(R"({"status":"no_answer"})") << true;
        QTest::newRow("status completed") << QByteArray("inbound") << QByteArray(R"({"status":"completed"})") << false;
        QTest::newRow("neither") << QByteArray("inbound") << QByteArray("{}") << false;
        // Only inbound calls can be missed; an outbound call nobody answered is not. The
        // comparison is exact, so "Inbound" in the next row does not qualify either.
        QTest::newRow("outbound no_answer") << QByteArray("outbound") << QByteArray(R"({"disposition":"no_answer"})") << false;
        QTest::newRow("direction case matters") << QByteArray("Inbound") << QByteArray(R"({"disposition":"missed"})") << false;
    }
    void isMissed() {
        QFETCH(QByteArray, direction);
        QFETCH(QByteArray, extra);
        QFETCH(bool, missed);
        QCOMPARE(CallRecordX::isMissed(record(extra, direction)), missed);
    }

    void effectivePhoneNumber_data() {
        QTest::addColumn<QByteArray>("direction");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("number");
        QTest::newRow("inbound remote first")
            << QByteArray("inbound") << QByteArray(R"({"remote_number":"1","caller_id":"2","phone_number":"9"})") << "1";
        // An empty text counts as a value: the search stops at the first key that is not absent,
        // and caller_id "2" is not used.
        QTest::newRow("inbound empty remote is kept")
            << QByteArray("inbound") << QByteArray(R"({"remote_number":"","caller_id":"2"})") << "";
        QTest::newRow("inbound caller id") << QByteArray("inbound") << QByteArray(R"({"caller_id":"2","destination":"3"})") << "2";
        QTest::newRow("inbound caller id number")
            << QByteArray("inbound") << QByteArray(R"({"caller_id_number":"4","destination":"3"})") << "4";
        // The direction chooses which keys are tried: outbound calls take the destination and pass
        // over caller_id, which would be the user's own side.
        QTest::newRow("outbound destination") << QByteArray("outbound") << QByteArray(R"({"caller_id":"2","destination":"3"})") << "3";
        QTest::newRow("outbound destination number")
            << QByteArray("outbound") << QByteArray(R"({"caller_id":"2","destination_number":"5"})") << "5";
        // caller_id is present but is no candidate for an outbound call, so the search goes on to
        // phone_number.
        QTest::newRow("phone number last") << QByteArray("outbound") << QByteArray(R"({"caller_id":"2","phone_number":"9"})") << "9";
        // With no candidate at all the result is an empty text, not an error.
        QTest::newRow("nothing") << QByteArray("inbound") << QByteArray("{}") << "";
    }
    void effectivePhoneNumber() {
        QFETCH(QByteArray, direction);
        QFETCH(QByteArray, extra);
        QFETCH(QString, number);
        QCOMPARE(CallRecordX::effectivePhoneNumber(record(extra, direction)), number);
    }

    void displayName_data() {
        QTest::addColumn<QByteArray>("direction");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("name");
        QTest::newRow("contact full name")
            << QByteArray("inbound") << QByteArray(R"({"contact":{"full_name":"Ann Lee","name":"Ann"},"remote_name":"R"})") << "Ann Lee";
        // Names are treated differently from numbers: an empty name is skipped and the next
        // candidate is tried.
        QTest::newRow("contact name when full name empty")
            << QByteArray("inbound") << QByteArray(R"({"contact":{"full_name":"","name":"Ann"},"remote_name":"R"})") << "Ann";
        QTest::newRow("remote name") << QByteArray("inbound") << QByteArray(R"({"contact":{},"remote_name":"R","caller_name":"C"})") << "R";
        // After the empty remote_name the direction decides: inbound takes caller_name, outbound
        // destination_name.
        QTest::newRow("inbound caller name")
            << QByteArray("inbound") << QByteArray(R"({"remote_name":"","caller_name":"C","destination_name":"D"})") << "C";
        QTest::newRow("outbound destination name")
            << QByteArray("outbound") << QByteArray(R"({"caller_name":"C","destination_name":"D"})") << "D";
        // caller_name is not used for an outbound call, so with no destination_name the choice
        // falls to contact_name.
        QTest::newRow("contact_name") << QByteArray("outbound") << QByteArray(R"({"caller_name":"C","contact_name":"K"})") << "K";
        // The skipping of empty texts ends with the names. An empty formatted_number is kept and
        // hides the number, so the display name can be empty although a number is known.
        QTest::newRow("empty formatted number wins over the number")
            << QByteArray("inbound") << QByteArray(R"({"formatted_number":"","remote_number":"555"})") << "";
        QTest::newRow("formatted number")
            << QByteArray("inbound") << QByteArray(R"({"formatted_number":"(555) 010","remote_number":"555"})") << "(555) 010";
        QTest::newRow("number last") << QByteArray("inbound") << QByteArray(R"({"remote_number":"555"})") << "555";
    }
    void displayName() {
        QFETCH(QByteArray, direction);
        QFETCH(QByteArray, extra);
        QFETCH(QString, name);
        QCOMPARE(CallRecordX::displayName(record(extra, direction)), name);
    }

    void formattedDuration_data() {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("text");
        // Zero and absent give the same empty text, so a call without talk time shows no duration.
        QTest::newRow("zero") << QByteArray(R"({"duration":0})") << "";
        QTest::newRow("absent") << QByteArray("{}") << "";
        QTest::newRow("seconds only") << QByteArray(R"({"duration":42})") << "42s";
        QTest::newRow("75") << QByteArray(R"({"duration":75})") << "1m 15s";
        // Minutes are not carried into hours: 3600 / 60 = 60 with 0 seconds left. In the same way
        // 75 gives 1 minute and 15 seconds.
        QTest::newRow("no hour unit") << QByteArray(R"({"duration":3600})") << "60m 0s";
        QTest::newRow("server text first")
            << QByteArray(R"({"duration":75,"duration_formatted":"1:15","formatted_duration":"x"})") << "1:15";
        // An empty duration_formatted is skipped, and formatted_duration is used before anything
        // is computed from the seconds.
        QTest::newRow("second server text")
            << QByteArray(R"({"duration":75,"duration_formatted":"","formatted_duration":"01:15"})") << "01:15";
    }
    void formattedDuration() {
        QFETCH(QByteArray, extra);
        QFETCH(QString, text);
        QCOMPARE(CallRecordX::formattedDuration(record(extra)), text);
    }

    void timeAgo_data() {
        QTest::addColumn<qint64>("secondsAgo");  // before kNow
        QTest::addColumn<QString>("text");
        // The rows sit on both sides of each change of unit, so moving a limit by one step breaks
        // a row. Values are cut down to whole units: 3 * 3600 + 59 seconds is still 3 hours.
        QTest::newRow("59 s") << qint64(59) << "Just now";
        QTest::newRow("60 s") << qint64(60) << "1m ago";
        QTest::newRow("3 h") << qint64(3 * 3600 + 59) << "3h ago";
        QTest::newRow("23 h 59 m") << qint64(86399) << "23h ago";
        QTest::newRow("1 d") << qint64(86400) << "1d ago";
        // Seven days are still counted in days; weeks start at 8 days, with 8 / 7 = 1.
        QTest::newRow("7 d") << qint64(7 * 86400) << "7d ago";
        QTest::newRow("8 d") << qint64(8 * 86400) << "1w ago";
        // 30 / 7 = 4 weeks is the last week value. From 31 days on months of 30 days are counted,
        // so 365 / 30 gives 12 months, and 400 / 365 gives 1 year.
        QTest::newRow("30 d") << qint64(30 * 86400) << "4w ago";
        QTest::newRow("31 d") << qint64(31 * 86400) << "1mo ago";
        QTest::newRow("365 d") << qint64(365 * 86400) << "12mo ago";
        QTest::newRow("400 d") << qint64(400 * 86400) << "1y ago";
        // A start time one hour ahead of the given clock gives a negative age, which must not
        // appear as a negative number.
        QTest::newRow("future") << qint64(-3600) << "Just now";
    }
    void timeAgo() {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        CallRecord c = record("{}");
        c.startTime = kNow.addSecs(-secondsAgo);
        QCOMPARE(CallRecordX::timeAgo(c, kNow), text);
    }

    void timeAgoFallsBackToCreatedAt() {
        CallRecord c = record("{}");
        // With neither time set the text is empty. createdAt serves only until startTime is set,
        // which then wins although both are present.
        QCOMPARE(CallRecordX::timeAgo(c, kNow), QString());
        c.createdAt = kNow.addSecs(-7200);
        QCOMPARE(CallRecordX::timeAgo(c, kNow), QStringLiteral("2h ago"));
        c.startTime = kNow.addSecs(-60);
        QCOMPARE(CallRecordX::timeAgo(c, kNow), QStringLiteral("1m ago"));
    }

    void page_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<QByteArray>("meta");  // empty: no "meta" key
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<int>("currentPage");
        QTest::addColumn<int>("total");
        // The page is read as page 3 with 50 per page. Without "meta" a full page means more may
        // follow, the current page is the requested 3 and the total is 0.
        QTest::newRow("no meta, full page") << 50 << QByteArray() << true << 3 << 0;
        QTest::newRow("no meta, short page") << 49 << QByteArray() << false << 3 << 0;
        // The fallbacks work key by key: the total comes from "meta", while the other two values
        // are still derived from the request and the record count.
        QTest::newRow("meta without has_more") << 50 << QByteArray(R"({"total":120})") << true << 3 << 120;
        QTest::newRow("has_more false ends a full page")
            << 50 << QByteArray(R"({"has_more":false,"current_page":4,"total":200.0})") << false << 4 << 200;
        QTest::newRow("null meta") << 2 << QByteArray("null") << false << 3 << 0;
    }
    void page() {
        QFETCH(int, records);
        QFETCH(QByteArray, meta);
        QFETCH(bool, hasMore);
        QFETCH(int, currentPage);
        QFETCH(int, total);
        QJsonArray data;
        for (int i = 0; i < records; ++i)
            data.append(QJsonObject{{"id", i}, {"direction", "inbound"}});
        QJsonObject body{{"data", data}};
        // The value is wrapped in an array because a JSON document is an object or array at its
        // top level; a bare null could not be parsed by itself.
        if (!meta.isEmpty())
            body.insert("meta", QJsonDocument::fromJson("[" + meta + "]").array().at(0));
        const auto page = PaginatedCallsResponse::fromJson(body, 3, 50);
        QCOMPARE(page.calls.size(), records);
        QCOMPARE(page.hasMore, hasMore);
        QCOMPARE(page.currentPage, currentPage);
        QCOMPARE(page.total, total);
    }

    void malformedPages_data() {
        QTest::addColumn<QByteArray>("body");
        // The first record is valid, yet the page is refused as a whole, so a caller never gets a
        // partly read page.
        QTest::newRow("one bad record fails the page")
            << QByteArray(R"({"data":[{"id":1,"direction":"inbound"},{"id":2,"direction":"inbound","start_time":"soon"}]})");
        QTest::newRow("item not an object") << QByteArray(R"({"data":[1]})");
        QTest::newRow("data not a list") << QByteArray(R"({"data":{}})");
        QTest::newRow("meta not an object") << QByteArray(R"({"data":[],"meta":[]})");
        QTest::newRow("has_more as text") << QByteArray(R"({"data":[],"meta":{"has_more":"no"}})");
        QTest::newRow("body a list") << QByteArray(R"([])");
    }
    void malformedPages() {
        QFETCH(QByteArray, body);
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        // A list has to reach the reader as a list. Taken as an object it would be empty, and an
        // empty object is accepted as a page without calls.
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        QVERIFY_THROWS_EXCEPTION(JsonReadError, PaginatedCallsResponse::fromJson(value, 1, 50));
    }

    void emptyOrNullDataIsAnEmptyPage() {
        QCOMPARE(PaginatedCallsResponse::fromJson(QJsonObject{}, 1, 50).calls.size(), 0);
        // Zero records are fewer than the 50 asked for, so an empty page also ends the paging.
        QCOMPARE(PaginatedCallsResponse::fromJson(QJsonObject{{"data", QJsonValue::Null}}, 1, 50).hasMore, false);
    }

    void filters() {
        const QList<CallRecord> calls{
            record(R"({"disposition":"missed"})"),                       // inbound, missed
            record(R"({"disposition":"answered"})"),                     // inbound
            record(R"({"disposition":"no_answer"})", "outbound"),        // outbound, not missed
            record(R"({"disposition":"answered"})", "internal"),         // neither direction
        };
        // Returns positions in `calls`, not record ids, since each record here has id 1. indexOf
        // compares whole records and finds the first equal one, so the four must differ in
        // disposition or direction.
        const auto ids = [&](MobileCallFilter filter) {
            QList<int> out;
            for (const CallRecord &c : applyFilter(calls, filter))
                out << int(calls.indexOf(c));
            return out;
        };
        // A call that is neither inbound nor outbound appears under this filter alone. The extra
        // parentheses keep the commas of the list from being read as macro arguments.
        QCOMPARE(ids(MobileCallFilter::all), (QList<int>{0, 1, 2, 3}));
        QCOMPARE(ids(MobileCallFilter::missed), (QList<int>{0}));
        // A missed call is also an incoming one, so record 0 appears under both filters.
        QCOMPARE(ids(MobileCallFilter::incoming), (QList<int>{0, 1}));
        QCOMPARE(ids(MobileCallFilter::outgoing), (QList<int>{2}));
        QVERIFY(toMobileCallFilter(CallFilter::missed) == MobileCallFilter::missed);
        QCOMPARE(toString(MobileCallFilter::outgoing), QStringLiteral("outgoing"));
    }
};

QTEST_GUILESS_MAIN(TestHistoryRecords)
#include "tst_history_records.moc"
