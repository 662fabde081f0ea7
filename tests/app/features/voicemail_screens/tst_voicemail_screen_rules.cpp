// The voicemail views' rules: which view the list shows, the empty texts,
// when the next page is asked for, a tile's menu, the marks and deletes shown
// before the server answers, and the player's clock, speed and slider.

#include "features/voicemail_screens/domain/VoicemailListRules.h"

#include <QTest>

using namespace corvane;
using namespace corvane::VoicemailListRules;

// Lets a PendingChanges travel in a QVariant, which the test table needs to store it in a column
// and fetch it again.
Q_DECLARE_METATYPE(PendingChanges)

namespace {
// Builds a voicemail with only the fields the rules look at. Passing std::nullopt gives one
// without a caller number, which takes "callBack" off its menu.
Voicemail vm(qint64 id, bool read, std::optional<QString> number = QStringLiteral("+15550100")) {
    Voicemail v;
    v.id = id;
    v.isRead = read;
    v.callerNumber = std::move(number);
    v.duration = 30;
    return v;
}

// The unread count is given apart from the list, as the server reports it, so a test can make the
// two disagree.
VoicemailsState stateOf(QList<Voicemail> list, int unread) {
    VoicemailsState s;
    s.voicemails = std::move(list);
    s.unreadCount = unread;
    return s;
}

// Turns actions into their names, so a failed comparison prints readable text and also checks the
// order.
QStringList names(const QList<TileAction> &actions) {
    QStringList out;
    for (TileAction a : actions)
        out << toString(a);
    return out;
}
} // namespace

// Checks the rules as plain functions: each test builds a state or takes numbers from its table,
// calls one rule and compares the result. No server, controller or event loop is involved, so the
// results depend on the arguments alone. The tables put their cases right at the limits, where a
// changed comparison would show.
class TestVoicemailScreenRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listView_data() {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("view");
        QTest::newRow("first load") << true << false << 0 << "spinner";
        // Rows win over both the spinner and the error; those two appear only when there is
        // nothing to show.
        QTest::newRow("refresh over rows") << true << false << 3 << "rows";
        QTest::newRow("failed first page") << false << true << 0 << "error";
        QTest::newRow("failed refresh keeps rows") << false << true << 2 << "rows";
        QTest::newRow("empty box") << false << false << 0 << "empty";
    }
    void listView() {
        QFETCH(bool, loading);
        QFETCH(bool, error);
        QFETCH(int, shown);
        QFETCH(QString, view);
        VoicemailsState state;
        state.isLoading = loading;
        if (error)
            state.error = QStringLiteral("Failed to load voicemails");
        // The number of shown rows is an argument of its own. The state's list stays empty here,
        // so the choice has to follow that number.
        QCOMPARE(toString(chooseListView(state, shown)), view);
    }

    void emptyTextsFollowTheFilter() {
        QCOMPARE(emptyTexts(VoicemailFilter::unread).title, QStringLiteral("No unread voicemails"));
        QCOMPARE(emptyTexts(VoicemailFilter::unread).text, QStringLiteral("All voicemails have been listened to"));
        QCOMPARE(emptyTexts(VoicemailFilter::all).title, QStringLiteral("No voicemails yet"));
        QCOMPARE(emptyTexts(VoicemailFilter::all).text,
                 QStringLiteral("When someone leaves you a voicemail, it will appear here"));
    }

    void loadMore_data() {
        QTest::addColumn<bool>("hasMore");
        QTest::addColumn<bool>("loadingMore");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<double>("contentY");
        QTest::addColumn<bool>("expected");
        // A 2 000 px list seen through 500 px: the end is at contentY 1 500.
        QTest::newRow("far from the end") << true << false << false << 1000.0 << false;
        QTest::newRow("201 px before the end") << true << false << false << 1299.0 << false;
        // What is left below the view is 2000 - 500 - 1300 = 200, and the limit itself counts as
        // near the end. At 1299 it is 201, one too many.
        QTest::newRow("200 px before the end") << true << false << false << 1300.0 << true;
        QTest::newRow("at the end") << true << false << false << 1500.0 << true;
        // This row and the next two are all at the end of the list, and each has a single flag
        // that blocks the request.
        QTest::newRow("last page loaded") << false << false << false << 1500.0 << false;
        QTest::newRow("a page on its way") << true << true << false << 1500.0 << false;
        QTest::newRow("first page loading") << true << false << true << 1500.0 << false;
    }
    void loadMore() {
        QFETCH(bool, hasMore);
        QFETCH(bool, loadingMore);
        QFETCH(bool, loading);
        QFETCH(double, contentY);
        QFETCH(bool, expected);
        // Needs at least one voicemail, because an empty list would hide the effect of the flags.
        VoicemailsState state = stateOf({vm(1, false)}, 1);
        state.hasMore = hasMore;
        state.isLoadingMore = loadingMore;
        state.isLoading = loading;
        QCOMPARE(shouldLoadMore(state, contentY, 500, 2000), expected);
        // An empty list never pages.
        state.voicemails.clear();
        QVERIFY(!shouldLoadMore(state, contentY, 500, 2000));
    }

    void menus_data() {
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("withNumber");
        QTest::addColumn<QStringList>("actions");
        // The order is part of the rule: calling back first, deleting last. Of the two marks only
        // the one that would change the voicemail is offered.
        QTest::newRow("unread with a number") << false << true << QStringList{"callBack", "markAsRead", "delete"};
        QTest::newRow("read with a number") << true << true << QStringList{"callBack", "markAsUnread", "delete"};
        QTest::newRow("unread, no number") << false << false << QStringList{"markAsRead", "delete"};
        QTest::newRow("read, no number") << true << false << QStringList{"markAsUnread", "delete"};
    }
    void menus() {
        QFETCH(bool, read);
        QFETCH(bool, withNumber);
        QFETCH(QStringList, actions);
        const Voicemail v = vm(7, read, withNumber ? std::optional<QString>(QStringLiteral("1999")) : std::nullopt);
        QCOMPARE(names(menuActions(v)), actions);
        QCOMPARE(menuLabel(TileAction::remove), QStringLiteral("Delete"));
        QCOMPARE(menuLabel(TileAction::callBack), QStringLiteral("Call back"));
        // Each name on a menu has to be readable back into an action, since the controller's
        // trigger takes names. The enumerator remove goes by the name "delete".
        for (const QString &name : actions)
            QCOMPARE(tileActionFromString(name).has_value(), true);
        // An unknown name gives no value and is not mapped to some default action.
        QVERIFY(!tileActionFromString(QStringLiteral("archive")));
    }

    void pending_data() {
        QTest::addColumn<PendingChanges>("pending");
        QTest::addColumn<QList<qint64>>("shownIds");
        QTest::addColumn<QList<bool>>("shownRead");
        QTest::addColumn<int>("unread");
        // The state: 1 unread, 2 read, 3 unread; the server counts 2 unread.
        QTest::newRow("nothing pending") << PendingChanges{} << QList<qint64>{1, 2, 3} << QList<bool>{false, true, false} << 2;
        // The first braces hold the marks, from id to the wanted read state, and the second the
        // ids to delete. Marking the unread voicemail 1 as read lowers the count from 2 to 1.
        QTest::newRow("read mark on an unread one")
            << PendingChanges{{{1, true}}, {}} << QList<qint64>{1, 2, 3} << QList<bool>{true, true, false} << 1;
        QTest::newRow("unread mark on a read one")
            << PendingChanges{{{2, false}}, {}} << QList<qint64>{1, 2, 3} << QList<bool>{false, false, false} << 3;
        // A mark moves the count only when it differs from the voicemail's own state; otherwise 2
        // would wrongly become 1.
        QTest::newRow("read mark on a read one changes nothing")
            << PendingChanges{{{2, true}}, {}} << QList<qint64>{1, 2, 3} << QList<bool>{false, true, false} << 2;
        QTest::newRow("delete of an unread one")
            << PendingChanges{{}, {3}} << QList<qint64>{1, 2} << QList<bool>{false, true} << 1;
        QTest::newRow("delete of a read one") << PendingChanges{{}, {2}} << QList<qint64>{1, 3} << QList<bool>{false, false} << 2;
        // Marking 1 and 3 as read takes 2 off the count, and deleting 2, already read, takes off
        // nothing: 2 - 2 = 0.
        QTest::newRow("marks and deletes together")
            << PendingChanges{{{1, true}, {3, true}}, {2}} << QList<qint64>{1, 3} << QList<bool>{true, true} << 0;
        // Neither the mark nor the delete of an unknown id may touch the rows or the count.
        QTest::newRow("an id the list does not hold") << PendingChanges{{{9, true}}, {9}} << QList<qint64>{1, 2, 3}
                                                       << QList<bool>{false, true, false} << 2;
    }
    void pending() {
        QFETCH(PendingChanges, pending);
        QFETCH(QList<qint64>, shownIds);
        QFETCH(QList<bool>, shownRead);
        QFETCH(int, unread);
        // The same three voicemails serve each row of the table, so differences come from the
        // pending changes alone.
        const ShownList shown = applyPending(stateOf({vm(1, false), vm(2, true), vm(3, false)}, 2), pending);
        QList<qint64> ids;
        QList<bool> read;
        for (const Voicemail &v : shown.voicemails) {
            ids << v.id;
            read << v.isRead;
        }
        QCOMPARE(ids, shownIds);
        QCOMPARE(read, shownRead);
        QCOMPARE(shown.unreadCount, unread);
    }

    void countNeverBelowZero() {
        // The server's count lags behind the list: nothing goes negative.
        PendingChanges pending;
        // Two unread voicemails go while the server counts one: 1 - 2 would be -1, and the result
        // is held at 0.
        pending.deletes = {1, 3};
        QCOMPARE(applyPending(stateOf({vm(1, false), vm(3, false)}, 1), pending).unreadCount, 0);
    }

    void clock_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "00:00";
        QTest::newRow("under a second") << qint64(999) << "00:00";
        // Part seconds are dropped, not rounded: 59999 ms is still 59 seconds.
        QTest::newRow("59 s") << qint64(59'999) << "00:59";
        QTest::newRow("a minute") << qint64(60'000) << "01:00";
        // 3725 seconds are 62 minutes and 5 seconds; the minutes run on past 59 and no hours are
        // shown.
        QTest::newRow("past an hour, minutes not capped") << qint64(3'725'000) << "62:05";
        QTest::newRow("negative") << qint64(-5'000) << "00:00";
    }
    void clock() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(clockText(ms), text);
    }

    void speeds() {
        // The order matters, because the texts below are built by going through this list.
        QCOMPARE(playbackSpeeds(), (QList<double>{0.5, 0.75, 1.0, 1.25, 1.5, 2.0}));
        QStringList button, menu;
        for (double s : playbackSpeeds()) {
            button << speedButtonText(s);
            menu << speedMenuText(s);
        }
        QCOMPARE(button, (QStringList{"0.5x", "0.75x", "1.0x", "1.25x", "1.5x", "2.0x"}));
        // The menu drops the decimals of a whole number, while the button always keeps at least
        // one: "2x" against "2.0x".
        QCOMPARE(menu, (QStringList{"0.5x", "0.75x", "1x", "1.25x", "1.5x", "2x"}));
    }

    void slider_data() {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<double>("value");
        // A duration of 0 means it is not known yet; the rule answers 0 where a plain division
        // would have no usable result.
        QTest::newRow("unknown duration") << qint64(500) << qint64(0) << 0.0;
        QTest::newRow("half way") << qint64(4000) << qint64(8000) << 0.5;
        // 9000 / 8000 would be 1.125, and the slider ends at 1.
        QTest::newRow("position past the duration") << qint64(9000) << qint64(8000) << 1.0;
    }
    void slider() {
        QFETCH(qint64, position);
        QFETCH(qint64, duration);
        QFETCH(double, value);
        QCOMPARE(sliderValue(position, duration), value);
    }

    void seek_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("target");
        QTest::newRow("rounded to whole ms") << 0.3333 << qint64(1000) << qint64(333);
        // 1.7 times 8000 would be 13600 ms, which is cut to the duration.
        QTest::newRow("past the end stops at the end") << 1.7 << qint64(8000) << qint64(8000);
        QTest::newRow("before the start") << -0.2 << qint64(8000) << qint64(0);
        QTest::newRow("no duration") << 0.5 << qint64(0) << qint64(0);
        // Every ordered comparison with NaN is false, so limiting the value to a range does not
        // reliably catch it; the expected target is the start.
        QTest::newRow("not a number") << qQNaN() << qint64(8000) << qint64(0);
    }
    void seek() {
        QFETCH(double, value);
        QFETCH(qint64, duration);
        QFETCH(qint64, target);
        QCOMPARE(seekTarget(value, duration), target);
    }
};

// The rules need no window or speakers, so the program runs on a plain QCoreApplication and works
// without a display.
QTEST_GUILESS_MAIN(TestVoicemailScreenRules)
#include "tst_voicemail_screen_rules.moc"
