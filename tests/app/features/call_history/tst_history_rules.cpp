// The rules of the call history views over a fixed clock and locale: time
// labels around midnight and the six-day edge, the titles rows take from the
// server's contact or from our own contacts, which list view shows and when
// the load-more row is there, and the texts each filter gives.

#include "features/call_history/domain/HistoryRules.h"

#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace corvane;
using namespace corvane::HistoryRules;

namespace {

// Monday 15 June 2026, noon.
const QTimeZone kUtc = QTimeZone::utc();
// Noon leaves twelve hours to midnight on either side, so a call can be less than a day old and
// still fall on another date.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0), kUtc);
// Fixes the month and weekday names and the AM/PM form the expected texts are written in, whatever
// the machine's own locale.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

/// Locales may put a narrow or no-break space before "AM": compare with plain spaces.
QString plain(QString text) {
    return text.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
}

// Makes a record from the few fields a test cares about. The id and direction are defaults, so an
// empty object is enough for a valid record.
CallRecord record(const QJsonObject &fields) {
    QJsonObject json{{"id", 1}, {"direction", "inbound"}};
    // insert() replaces an existing key, so a test that passes `direction` overrides the "inbound"
    // above.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        json.insert(it.key(), it.value());
    return CallRecord::fromJson(json);
}

// Goes through Contact::fromJson, so numbers are given as they would arrive in JSON, punctuation
// included.
Contact contact(qint64 id, const QString &first, const QString &last, const QString &phone,
                const QString &mobile = {}) {
    // The mobile key is left out when no number is given, which is not the same as sending an
    // empty one.
    QJsonObject json{{"id", id}, {"first_name", first}, {"last_name", last}, {"phone_number", phone}};
    if (!mobile.isEmpty())
        json.insert("mobile_number", mobile);
    return Contact::fromJson(json);
}

} // namespace

// The functions under test get the time, the zone and the locale as arguments and read state only
// from what they are passed. So the slots need no set-up, share nothing but the constants above,
// and can run in any order.
class TestHistoryRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void timeLabels_data() {
        // A row's value must have exactly the column's type. That is why `at` returns an optional
        // and the rows without a time spell the type out.
        QTest::addColumn<std::optional<QDateTime>>("time");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("expected");
        const auto at = [](int y, int m, int d, int h, int min) {
            return std::optional<QDateTime>(QDateTime(QDate(y, m, d), QTime(h, min), kUtc));
        };
        QTest::newRow("no time") << std::optional<QDateTime>() << kNow << QString();
        // The optional is set but holds an invalid time, which must read the same as no time at
        // all.
        QTest::newRow("invalid time") << std::optional<QDateTime>(QDateTime()) << kNow << QString();
        QTest::newRow("this morning") << at(2026, 6, 15, 9, 5) << kNow << "9:05 AM";
        QTest::newRow("just after midnight") << at(2026, 6, 15, 0, 1) << kNow << "12:01 AM";
        // Only 12 hours 10 minutes ago, but on the previous date: the calendar day decides here,
        // not the elapsed time.
        QTest::newRow("23:50 yesterday") << at(2026, 6, 14, 23, 50) << kNow << "Yesterday";
        // 36 hours ago and still "Yesterday", the other end of the same calendar day.
        QTest::newRow("yesterday's first minute") << at(2026, 6, 14, 0, 0) << kNow << "Yesterday";
        QTest::newRow("two days ago") << at(2026, 6, 13, 8, 0) << kNow << "Sat";
        // From two days back the label is the weekday; 9 June 2026 is a Tuesday.
        QTest::newRow("exactly 6 days") << at(2026, 6, 9, 12, 0) << kNow << "Tue";
        // Seven dates back but less than seven full days, so the weekday still shows, although
        // "Mon" is also today's weekday. The upper edge is thus measured in elapsed time, unlike
        // "Yesterday".
        QTest::newRow("6 days 23 hours") << at(2026, 6, 8, 13, 0) << kNow << "Mon";
        // One hour earlier than the row above makes seven full days, and the label turns into a
        // date.
        QTest::newRow("exactly 7 days") << at(2026, 6, 8, 12, 0) << kNow << "Jun 8";
        // The date carries no year, even for a call from the year before.
        QTest::newRow("400 days") << at(2025, 5, 11, 12, 0) << kNow << "May 11";
        // A time ahead of the clock is neither today nor yesterday and gets its weekday, not an
        // error or an empty label.
        QTest::newRow("tomorrow") << at(2026, 6, 16, 9, 0) << kNow << "Tue";
        // Local time is the clock's zone: 22:30 UTC is already today at UTC+2.
        const QDateTime eastNow(QDate(2026, 6, 15), QTime(12, 0), QTimeZone(2 * 3600));
        // 22:30 UTC on the 14th is 00:30 on the 15th at UTC+2. Both the choice of label and the
        // printed time have to use the converted value.
        QTest::newRow("today in the clock's zone") << at(2026, 6, 14, 22, 30) << eastNow << "12:30 AM";
        // Becomes 00:30 on the 14th at UTC+2. Counted in UTC it would be two days back and read
        // "Sat".
        QTest::newRow("yesterday in the clock's zone") << at(2026, 6, 13, 22, 30) << eastNow << "Yesterday";
    }
    void timeLabels() {
        QFETCH(std::optional<QDateTime>, time);
        QFETCH(QDateTime, now);
        QFETCH(QString, expected);
        // Only the result needs plain(), because the expected texts are typed with ordinary
        // spaces.
        QCOMPARE(plain(timeLabel(time, now, kUs)), expected);
    }

    // The compact row's time prefers the server's text; the detail line
    // reads "Unknown time" without any time.
    void timesOfRecords_data() {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("detail");
        // The detail line gives the full date with its year even for a call of the same day.
        QTest::newRow("start time") << QJsonObject{{"start_time", "2026-06-15T09:05:00Z"}} << "9:05 AM"
                                    << "Jun 15, 2026 9:05 AM";
        // Without a start time the creation time takes its place in both texts.
        QTest::newRow("created only") << QJsonObject{{"created_at", "2026-06-14T23:50:00Z"}} << "Yesterday"
                                      << "Jun 14, 2026 11:50 PM";
        // The start time is used although the creation time is more recent: 1 June is over seven
        // days back, so a date shows rather than "10:00 AM".
        QTest::newRow("start wins over created")
            << QJsonObject{{"start_time", "2026-06-01T10:00:00Z"}, {"created_at", "2026-06-15T10:00:00Z"}} << "Jun 1"
            << "Jun 1, 2026 10:00 AM";
        // The server's text is passed on unchanged and not worked out again. It replaces the
        // compact time only; the detail line still comes from the start time.
        QTest::newRow("server text") << QJsonObject{{"start_time", "2026-06-15T09:05:00Z"}, {"relative_time", "3h ago"}}
                                     << "3h ago" << "Jun 15, 2026 9:05 AM";
        QTest::newRow("no time") << QJsonObject{} << QString() << "Unknown time";
        QTest::newRow("no time, server text") << QJsonObject{{"relative_time", "1d ago"}} << "1d ago"
                                              << "Unknown time";
    }
    void timesOfRecords() {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, compact);
        QFETCH(QString, detail);
        const CallRecord r = record(fields);
        // The compact time takes its zone from the clock value, while the detail line is given the
        // zone directly.
        QCOMPARE(plain(compactTime(r, kNow, kUs)), compact);
        QCOMPARE(plain(dateTimeLine(r, kUtc, kUs)), detail);
    }

    void titles_data() {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<bool>("ourContact");  // Dana Whitfield, (555) 010-0101, is among our contacts
        QTest::addColumn<QString>("compact");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("badge");
        // -1 means the title leads to no contact.
        QTest::addColumn<qint64>("contactId");
        // The caller's number is the one Dana has among our contacts, so a row built on it matches
        // her as soon as `ourContact` is true.
        const QJsonObject caller{{"remote_name", "Caller ID"}, {"remote_number", "5550100101"}};
        auto with = [&caller](const QJsonObject &more) {
            // Works on a copy, so what one row adds does not reach the rows after it.
            QJsonObject out = caller;
            for (auto it = more.begin(); it != more.end(); ++it)
                out.insert(it.key(), it.value());
            return out;
        };
        // The two titles use different keys of the same contact: the compact row takes `name`, the
        // screen `full_name`.
        QTest::newRow("server contact with name")
            << with({{"contact", QJsonObject{{"id", 7}, {"name", "Ann"}, {"full_name", "Ann Lee"}}}}) << false << "Ann"
            << "Ann Lee" << true << qint64(7);
        // The id alone makes it a contact: the badge and id 7 stay, while the title falls back to
        // the caller name.
        QTest::newRow("server contact without name")
            << with({{"contact", QJsonObject{{"id", 7}}}}) << false << "Caller ID" << "Caller ID" << true << qint64(7);
        // The number also matches Dana (id 3), but the server's contact 7 is kept. It has no
        // `full_name`, so the screen uses `name` as well.
        QTest::newRow("server contact wins over ours")
            << with({{"contact", QJsonObject{{"id", 7}, {"name", "Ann"}}}}) << true << "Ann" << "Ann" << true
            << qint64(7);
        // A match among our contacts supplies the title, ahead of the caller name the call came
        // with.
        QTest::newRow("ours by number, server has none") << caller << true << "Dana Whitfield" << "Dana Whitfield"
                                                         << true << qint64(3);
        QTest::newRow("ours by number with a country code")
            << QJsonObject{{"remote_number", "+1 (555) 010-0101"}} << true << "Dana Whitfield" << "Dana Whitfield"
            << true << qint64(3);
        QTest::newRow("no contact anywhere") << caller << false << "Caller ID" << "Caller ID" << false << qint64(-1);
        // The map's name still serves as the title, but without an id there is no badge and
        // nothing to open.
        QTest::newRow("a contact map without id is not a contact")
            << with({{"contact", QJsonObject{{"name", "Ghost"}}}}) << false << "Ghost" << "Ghost" << false
            << qint64(-1);
        // Our contact is present but has another number. The formatted number is there and empty,
        // and it is taken as it is: the title stays empty and does not fall back to the raw
        // number.
        QTest::newRow("empty formatted number, no names")
            << QJsonObject{{"remote_number", "5550199999"}, {"formatted_number", ""}} << true << "" << "" << false
            << qint64(-1);
    }
    void titles() {
        QFETCH(QJsonObject, fields);
        QFETCH(bool, ourContact);
        QFETCH(QString, compact);
        QFETCH(QString, screen);
        QFETCH(bool, badge);
        QFETCH(qint64, contactId);
        const ContactDirectory ours(ourContact ? QList<Contact>{contact(3, "Dana", "Whitfield", "(555) 010-0101")}
                                               : QList<Contact>{});
        const CallRecord r = record(fields);
        // The lookup is done once and handed to both title functions, which weigh it against the
        // contact in the record.
        const auto match = ours.match(CallRecordX::effectivePhoneNumber(r));
        const RowTitle c = compactTitle(r, match);
        const RowTitle s = screenTitle(r, match);
        QCOMPARE(c.title, compact);
        QCOMPARE(s.title, screen);
        QCOMPARE(c.isContact, badge);
        QCOMPARE(s.isContact, badge);
        QCOMPARE(c.contactId.value_or(-1), contactId);
        // The letter is taken from the title on show, so an empty title gives "?" and "Dana
        // Whitfield" gives "D".
        QCOMPARE(avatarLetter(c.title), compact.isEmpty() ? QStringLiteral("?") : compact.left(1).toUpper());
    }

    void numberMatching_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<qint64>("expected");  // -1: no match
        QTest::newRow("same digits") << "5550100101" << qint64(3);
        QTest::newRow("formatted") << "(555) 010-0101" << qint64(3);
        // The digits are 15550100101 against the stored 5550100101, so the leading 1 must not
        // prevent the match.
        QTest::newRow("with country code") << "+15550100101" << qint64(3);
        // A contact is found by its mobile number as well as its main one.
        QTest::newRow("mobile number") << "555-010-0202" << qint64(3);
        QTest::newRow("extension") << "1002" << qint64(4);
        // These are the last four digits of Dana's number. Short numbers must match in full, or
        // dialling an extension could show some outside contact's name.
        QTest::newRow("extension is not a suffix") << "0101" << qint64(-1);
        // Contacts 5 and 6 have the same digits in different formats; the one earlier in the list
        // is returned.
        QTest::newRow("first holder keeps a shared number") << "5550100303" << qint64(5);
        // Text without digits must find nobody, even though removing all but the digits leaves it
        // as empty as the row below.
        QTest::newRow("no digits") << "anonymous" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
    }
    void numberMatching() {
        QFETCH(QString, number);
        QFETCH(qint64, expected);
        // The stored numbers use brackets, dots, spaces and dashes on purpose, so matches depend
        // on the digits and not on the punctuation.
        const ContactDirectory ours({contact(3, "Dana", "Whitfield", "(555) 010-0101", "555.010.0202"),
                                     contact(4, "Ben", "Carter", "1002"),
                                     contact(5, "Office", "", "(555) 010-0303"),
                                     contact(6, "Desk", "", "555 010 0303")});
        const auto match = ours.match(number);
        QCOMPARE(match ? match->id : -1, expected);
    }

    void listViews_data() {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("filtered");
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<ListView>("expected");
        QTest::addColumn<bool>("loadMoreRow");
        // Before anything has been requested the list counts as empty, not as loading. More pages
        // are expected, but without rows there is no load-more row either.
        QTest::newRow("initial") << false << 0 << false << 0 << true << ListView::empty << false;
        QTest::newRow("first load") << true << 0 << false << 0 << true << ListView::skeleton << false;
        // Loading goes before the old error, so a retry shows the skeleton again.
        QTest::newRow("retrying after a failure") << true << 0 << true << 0 << true << ListView::skeleton << false;
        QTest::newRow("failed, nothing loaded") << false << 0 << true << 0 << true << ListView::error << false;
        // An error does not replace calls already on show, and the load-more row stays below them.
        QTest::newRow("failed with calls shown") << false << 5 << true << 5 << true << ListView::rows << true;
        QTest::newRow("rows, more pages") << false << 50 << false << 50 << true << ListView::rows << true;
        QTest::newRow("rows, last page") << false << 50 << false << 50 << false << ListView::rows << false;
        QTest::newRow("filter hides most") << false << 50 << false << 2 << true << ListView::rows << true;
        // The choice goes by the filtered count: 50 calls are loaded, but none passes the filter,
        // so the view is empty. The load-more row goes too, although more pages exist.
        QTest::newRow("filter hides all, more pages") << false << 50 << false << 0 << true << ListView::empty << false;
        // The skeleton is for loading with nothing loaded yet; fetching a further page keeps the
        // rows in place.
        QTest::newRow("loading the next page") << true << 50 << false << 3 << true << ListView::rows << true;
    }
    void listViews() {
        QFETCH(bool, loading);
        QFETCH(int, loaded);
        QFETCH(bool, failed);
        QFETCH(int, filtered);
        QFETCH(bool, hasMore);
        QFETCH(ListView, expected);
        QFETCH(bool, loadMoreRow);
        RecentCallsState state;
        state.isLoading = loading;
        // Only the number of calls matters here, so the records differ in nothing but their id.
        // The filtered count is passed separately, and no real filter runs.
        for (int i = 0; i < loaded; ++i)
            state.calls.append(record({{"id", i + 1}}));
        if (failed)
            state.error = QStringLiteral("AppException: Server error");
        state.hasMore = hasMore;
        // Compared as text, so a failing row names the views instead of printing bare enum values.
        QCOMPARE(toString(chooseListView(state, filtered)), toString(expected));
        QCOMPARE(hasLoadMoreRow(state, filtered), loadMoreRow);
    }

    void emptyTexts_data() {
        QTest::addColumn<MobileCallFilter>("filter");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("panel");
        QTest::newRow("all") << MobileCallFilter::all << "No recent calls" << "Your call history will appear here"
                             << "No calls yet";
        QTest::newRow("missed") << MobileCallFilter::missed << "No missed calls" << "Missed calls will appear here"
                                << "No missed calls";
        // The empty panel text marks a filter for which the panel is not checked; the slot below
        // skips that comparison.
        QTest::newRow("incoming") << MobileCallFilter::incoming << "No incoming calls"
                                  << "Incoming calls will appear here" << QString();
        QTest::newRow("outgoing") << MobileCallFilter::outgoing << "No outgoing calls"
                                  << "Outgoing calls will appear here" << QString();
    }
    void emptyTexts() {
        QFETCH(MobileCallFilter, filter);
        QFETCH(QString, title);
        QFETCH(QString, line);
        QFETCH(QString, panel);
        QCOMPARE(screenEmptyTexts(filter).title, title);
        QCOMPARE(screenEmptyTexts(filter).line, line);
        // Translates the screen's filter into the panel's own type; only `all` and `missed` reach
        // this line.
        if (!panel.isEmpty())
            QCOMPARE(panelEmptyText(filter == MobileCallFilter::missed ? CallFilter::missed : CallFilter::all), panel);
    }

    // Direction words: an inbound missed call reads "Incoming" in its row
    // and "Missed Call" in its details.
    void directions_data() {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("line");
        QTest::newRow("inbound missed")
            << QJsonObject{{"direction", "inbound"}, {"disposition", "missed"}} << "missed" << "Incoming" << "Missed Call";
        // 75 seconds are written as 1m 15s. The row above has no duration, and its summary has no
        // separator either.
        QTest::newRow("inbound answered")
            << QJsonObject{{"direction", "inbound"}, {"disposition", "answered"}, {"duration", 75}} << "inbound"
            << "Incoming · 1m 15s" << "Incoming Call";
        // An unanswered call counts as missed only when it came in; an outbound one keeps its
        // direction as its kind.
        QTest::newRow("outbound no answer is not missed")
            << QJsonObject{{"direction", "outbound"}, {"disposition", "no_answer"}} << "outbound" << "Outgoing"
            << "Outgoing Call";
        // Any direction other than inbound falls on the outgoing side. The server's ready-made
        // duration text is shown as it is, with no number of seconds needed.
        QTest::newRow("unknown direction reads outgoing")
            << QJsonObject{{"direction", "internal"}, {"duration_formatted", "42s"}} << "outbound" << "Outgoing · 42s"
            << "Outgoing Call";
    }
    void directions() {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, kind);
        QFETCH(QString, summary);
        QFETCH(QString, line);
        const CallRecord r = record(fields);
        QCOMPARE(directionKind(r), kind);
        QCOMPARE(directionSummary(r), summary);
        QCOMPARE(directionLine(r), line);
    }

    void detailsAndForm() {
        // The server's formatted number is preferred; the raw one, unformatted, is used when that
        // key is missing.
        QCOMPARE(detailNumber(record({{"remote_number", "5550100101"}, {"formatted_number", "(555) 010-0101"}})),
                 QStringLiteral("(555) 010-0101"));
        QCOMPARE(detailNumber(record({{"remote_number", "5550100101"}})), QStringLiteral("5550100101"));
        // Upper-casing has to work beyond ASCII, so an accented first letter keeps its accent.
        QCOMPARE(avatarLetter(QStringLiteral("émile")), QStringLiteral("É"));
        QCOMPARE(avatarLetter(QString()), QStringLiteral("?"));
        // Nothing is trimmed: a space is an answer.
        QCOMPARE(requiredError(QString()), QStringLiteral("Required"));
        QCOMPARE(requiredError(QStringLiteral(" ")), QString());
        QCOMPARE(requiredError(QStringLiteral("Ann")), QString());
    }
};

// Runs with a QCoreApplication and no display. The moc file is included below because the Q_OBJECT
// class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHistoryRules)
#include "tst_history_rules.moc"
