// The rows of the list panes and of the global search, built from loaded
// state: what each row shows, which rows a search keeps, and the rail's dot.

#include "features/calls/data/CallRecord.h"
#include "features/contacts/data/Contact.h"
#include "features/messaging/domain/Conversation.h"
#include "features/voicemail/data/Voicemail.h"
#include "features/workspace/domain/WorkspaceRows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace corvane;

namespace {

// A fixed noon in place of the real clock, passed wherever a row needs the current time, so that
// relative texts such as "3h ago" come out the same on each run.
const QDateTime kNow(QDate(2025, 1, 8), QTime(12, 0), QTimeZone::utc());  // a Wednesday

// Builds the record through the same JSON parsing the model offers, so absent keys are left to
// fromJson(). Malformed JSON does not fail here: it yields an empty object, and the mistake shows
// up later as a record without its fields.
CallRecord call(const QByteArray &json) { return CallRecord::fromJson(QJsonDocument::fromJson(json).object()); }

// The last message hangs on `at`, not on `text`: a text given without a valid time is dropped.
Conversation conversation(qint64 id, const QString &name, const QString &number, qint64 unread = 0,
                          const QString &text = {}, const QDateTime &at = {}) {
    Conversation c;
    c.id = id;
    c.name = name;
    c.externalNumber = number;
    c.unreadCount = unread;
    // A default-constructed QDateTime is invalid, so leaving out `at` gives a conversation with no
    // last message, as for Joanna Kim below.
    if (at.isValid()) {
        LastMessagePreview preview;
        // Derives a message id that differs between conversations: conversation 2 gets message 20.
        preview.id = id * 10;
        preview.content = text;
        preview.createdAt = at;
        preview.direction = QStringLiteral("inbound");
        c.lastMessage = preview;
        // The same time goes into the preview and the conversation, so the two cannot disagree
        // whichever one a row reads.
        c.lastMessageAt = at;
    }
    return c;
}

Contact contact(qint64 id, const QString &first, const QString &last, const QString &phone, bool favorite = false) {
    Contact c;
    c.id = id;
    c.firstName = first;
    c.lastName = last;
    c.phoneNumber = phone;
    c.isFavorite = favorite;
    return c;
}

// Keeps the order of the rows, so comparing the result checks their order as well as which rows
// are present.
QStringList titles(const QList<WorkspaceRow> &rows) {
    QStringList out;
    for (const WorkspaceRow &row : rows)
        out << row.title;
    return out;
}

// Puts the group before each title, as in "calls:Echo Bot", so one list comparison covers the
// order of the groups, the order within each and where each row landed.
QStringList groupsAndTitles(const QList<WorkspaceRow> &rows) {
    QStringList out;
    for (const WorkspaceRow &row : rows)
        out << row.group + QLatin1Char(':') + row.title;
    return out;
}

// The three differ on purpose-built points that the tests below count on: Anna is read, Bob has
// three unread, Joanna has no last message. "anna" also occurs inside "Joanna", and 555 occurs in
// the numbers of Anna and Joanna but not in Bob's. Changing a name or number here shifts the
// expected lists of both the filter and the global search.
const QList<Conversation> kConversations{
    conversation(1, QStringLiteral("Anna Berg"), QStringLiteral("+15550001111"), 0, QStringLiteral("See you at noon"),
                 QDateTime(QDate(2025, 1, 6), QTime(9, 0), QTimeZone::utc())),
    conversation(2, QStringLiteral("Bob Stone"), QStringLiteral("+14440002222"), 3, QStringLiteral("Invoice attached"),
                 QDateTime(QDate(2025, 1, 7), QTime(9, 0), QTimeZone::utc())),
    conversation(3, QStringLiteral("Joanna Kim"), QStringLiteral("+12125550199")),
};

// Each call covers another source for the title: contact_name for 15, remote_name for 16, and just
// the number for 17. Calls 15 and 17 contain 555 in their numbers while 16 does not, which the
// filter and the per-group cap rely on.
const QList<CallRecord> kCalls{
    call(R"({"id":15,"direction":"inbound","remote_number":"+15551234567","contact_name":"Carol Diaz","status":"answered"})"),
    call(R"({"id":16,"direction":"outbound","remote_number":"1999","remote_name":"Echo Bot"})"),
    call(R"({"id":17,"direction":"inbound","remote_number":"+18005550100","status":"missed"})"),
};

} // namespace

// Qt Test runs the private slots in order of declaration, after initTestCase(). A slot whose name
// ends in _data fills a table for the slot of the same name without the ending, which then runs
// once per row of that table.
class TestWorkspaceRows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Set before the first test so that formatting in local time gives UTC results on every
    // machine. In a zone ten hours behind UTC, Anna's message from Monday 09:00 would fall on
    // Sunday.
    void initTestCase() { qputenv("TZ", "UTC"); }

    void messagesFilter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("empty keeps all") << "" << QStringList{"Anna Berg", "Bob Stone", "Joanna Kim"};
        // Blankness is judged apart from matching: three spaces keep the whole list, although no
        // name or number contains them.
        QTest::newRow("blank keeps all") << "   " << QStringList{"Anna Berg", "Bob Stone", "Joanna Kim"};
        // Matching ignores case and accepts a hit in the middle of a word, which is how "ANN"
        // finds Joanna.
        QTest::newRow("ANN keeps Anna and Joanna") << "ANN" << QStringList{"Anna Berg", "Joanna Kim"};
        QTest::newRow("555 matches external numbers") << "555" << QStringList{"Anna Berg", "Joanna Kim"};
        // The trailing space takes part in the comparison. "Anna Berg" ends right after the g, so
        // "berg " does not occur in it; trimming the query in the filter would break this row.
        QTest::newRow("untrimmed query is used as typed") << "berg " << QStringList{};
        QTest::newRow("no match") << "zed" << QStringList{};
    }
    void messagesFilter() {
        QFETCH(QString, query);
        QTEST(titles(WorkspaceRows::conversations(kConversations, query)), "kept");
    }

    // Unread conversations show their count; read ones the weekday of the
    // last message; none without a last message.
    void conversationRows() {
        const QList<WorkspaceRow> rows = WorkspaceRows::conversations(kConversations, QString());
        // A failed QCOMPARE returns from the test, so the indexing below does not run on a shorter
        // list.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].trailing, QStringLiteral("Mon"));
        QCOMPARE(rows[0].badge, 0);
        QVERIFY(!rows[0].unread);
        QCOMPARE(rows[0].subtitle, QStringLiteral("See you at noon"));
        QCOMPARE(rows[0].location, QStringLiteral("/messages/timeline/1"));
        QCOMPARE(rows[1].badge, 3);
        QVERIFY(rows[1].unread);
        QCOMPARE(rows[1].trailing, QString());
        QCOMPARE(rows[2].subtitle, QStringLiteral("+12125550199"));  // no last message: the number
        QCOMPARE(rows[2].trailing, QString());
        QCOMPARE(rows[2].initials, QStringLiteral("JK"));

        // A picture without text, and a party known only by its number.
        Conversation photo = conversation(4, QStringLiteral("(555) 633-4143"), QStringLiteral("+15556334143"), 0,
                                          QString(), kNow);
        // The helper stored an empty text; reset() makes the content absent instead. There is a
        // lastMessage to change because kNow was passed as a valid time.
        photo.lastMessage->content.reset();
        photo.lastMessage->type = QStringLiteral("mms");
        // Kept as a copy, because the list returned by conversations() is gone at the end of this
        // statement.
        const WorkspaceRow row = WorkspaceRows::conversations({photo}, QString()).first();
        QCOMPARE(row.subtitle, QStringLiteral("Photo"));
        // The name splits at the space into "(555)" and "633-4143", whose first characters would
        // give "(6".
        QCOMPARE(row.initials, QString());  // "(6" is no initials: the view shows a person icon
    }

    void recentsFilter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("empty keeps all") << "" << QList<qint64>{15, 16, 17};
        QTest::newRow("name, any case") << "carol" << QList<qint64>{15};
        QTest::newRow("555 in the number") << "555" << QList<qint64>{15, 17};
        // The recents filter compares the query with the stored number character by character, so
        // parentheses find nothing in "+15551234567". The global search below differs: there
        // "(555) 123" does find this call.
        QTest::newRow("number as typed, punctuation kept") << "(555)" << QList<qint64>{};
        QTest::newRow("extension") << "1999" << QList<qint64>{16};
    }
    void recentsFilter() {
        QFETCH(QString, query);
        QList<qint64> ids;
        // Gathers ids in the order of the rows, so the comparison also fixes that order. One of
        // the calls has no name, and the id tells the rows apart without depending on how titles
        // are chosen.
        for (const WorkspaceRow &row : WorkspaceRows::calls(kCalls, query, kNow))
            ids << row.id;
        QTEST(ids, "ids");
    }

    void callAndVoicemailRows() {
        const QList<WorkspaceRow> calls = WorkspaceRows::calls(kCalls, QString(), kNow);
        QCOMPARE(calls[0].location, QStringLiteral("/recents/call/15"));
        QCOMPARE(calls[0].icon, QStringLiteral("call_received"));
        QCOMPARE(calls[1].icon, QStringLiteral("call_made"));
        // Call 17 is inbound like call 15, so the missed status has to win over the direction when
        // the icon is chosen.
        QCOMPARE(calls[2].icon, QStringLiteral("call_missed"));
        QCOMPARE(calls[0].subtitle, QStringLiteral("+15551234567"));
        QCOMPARE(calls[2].title, QStringLiteral("+18005550100"));
        QCOMPARE(calls[2].subtitle, QString());  // the number once, as the title

        // isRead is left at its default here, and the checks below expect that to mean unread.
        Voicemail unread;
        unread.id = 4;
        unread.callerName = QStringLiteral("Dana Fox");
        unread.duration = 75;
        unread.createdAt = kNow.addSecs(-3 * 3600);
        // Starts from a copy, so that the two voicemails share time and duration and differ in id,
        // read state and caller.
        Voicemail read = unread;
        read.id = 5;
        read.isRead = true;
        // Without a name the title has to fall back to the number set on the next line.
        read.callerName.reset();
        read.callerNumber = QStringLiteral("+15550002222");
        const QList<WorkspaceRow> rows = WorkspaceRows::voicemails({unread, read}, kNow);
        QCOMPARE(rows[0].title, QStringLiteral("Dana Fox"));
        QCOMPARE(rows[0].subtitle, QStringLiteral("3h ago"));
        QCOMPARE(rows[0].icon, QStringLiteral("voicemail_unread"));
        QVERIFY(rows[0].unread);
        QCOMPARE(rows[0].location, QStringLiteral("/voicemail/4"));
        QCOMPARE(rows[1].title, QStringLiteral("+15550002222"));
        QCOMPARE(rows[1].icon, QStringLiteral("voicemail"));
        QVERIFY(!rows[1].unread);
    }

    void contactRows() {
        const QList<WorkspaceRow> rows = WorkspaceRows::contacts(
            {contact(7, QStringLiteral("Erin"), QStringLiteral("Moss"), QStringLiteral("+15550007777"), true)});
        QCOMPARE(rows[0].title, QStringLiteral("Erin Moss"));
        QCOMPARE(rows[0].initials, QStringLiteral("EM"));
        QCOMPARE(rows[0].subtitle, QStringLiteral("+15550007777"));
        QVERIFY(rows[0].favorite);
        QCOMPARE(rows[0].location, QStringLiteral("/contacts/7"));
    }

    // The global search: contacts as the server found them, then calls and
    // conversations by name, number (punctuation ignored) or message text.
    void globalSearch_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("perGroup");
        QTest::addColumn<QStringList>("results");
        QTest::newRow("blank finds nothing") << "  " << 5 << QStringList{};
        // Erin Moss appears although "anna" is nowhere in her name or number: search() passes on
        // the contacts it is given without filtering them again. No call matches, so that group
        // adds no row.
        QTest::newRow("a name in every group")
            << "anna" << 5 << QStringList{"contacts:Erin Moss", "messages:Anna Berg", "messages:Joanna Kim"};
        QTest::newRow("calls by name") << "echo" << 5 << QStringList{"contacts:Erin Moss", "calls:Echo Bot"};
        // With the punctuation removed the query is 555123, which occurs in +15551234567 but not
        // in +18005550100 or in a conversation's number.
        QTest::newRow("number with punctuation")
            << "(555) 123" << 5 << QStringList{"contacts:Erin Moss", "calls:Carol Diaz"};
        QTest::newRow("message text") << "invoice" << 5 << QStringList{"contacts:Erin Moss", "messages:Bob Stone"};
        // Without the cap, 555 would match calls 15 and 17 and the conversations of Anna and
        // Joanna. With one row per group, the first match of each stays, and the groups keep the
        // order contacts, calls, messages.
        QTest::newRow("each group capped") << "555" << 1 << QStringList{"contacts:Erin Moss", "calls:Carol Diaz", "messages:Anna Berg"};
    }
    void globalSearch() {
        QFETCH(QString, query);
        QFETCH(int, perGroup);
        // The server's answer for the query stands in for the contacts search.
        const QList<Contact> found{contact(7, QStringLiteral("Erin"), QStringLiteral("Moss"), QStringLiteral("+15550007777"))};
        // For a blank query the contacts list is empty too, so that row checks that calls and
        // conversations add nothing, not that search() drops contacts.
        QTEST(groupsAndTitles(WorkspaceRows::search(query, query.trimmed().isEmpty() ? QList<Contact>{} : found, kCalls,
                                                    kConversations, kNow, perGroup)),
              "results");
    }

    void railDot_data() {
        QTest::addColumn<QList<qint64>>("unread");
        QTest::addColumn<bool>("dot");
        QTest::newRow("no numbers") << QList<qint64>{} << false;
        // One count above zero is enough, wherever it stands in the list; the last row has the
        // same counts in reverse order.
        QTest::newRow("0 and 3") << QList<qint64>{0, 3} << true;
        QTest::newRow("0 and 0") << QList<qint64>{0, 0} << false;
        QTest::newRow("3 and 0") << QList<qint64>{3, 0} << true;
    }
    void railDot() {
        QFETCH(QList<qint64>, unread);
        QTEST(WorkspaceRows::hasUnreadMessages(unread), "dot");
    }
};

// Creates a core application without a GUI, which is enough because the rows are plain data. The
// moc include after it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestWorkspaceRows)
#include "tst_workspace_rows.moc"
