// The signed-in desktop window, used as a person would against devpbx with
// its SIP proxy and bot (1999): every rail item with its list and empty
// state, a contact's detail rebuilt for another contact, the user menu, the
// bot called from the quick-dial pop-up and from the compact view, and the
// global search finding a contact, a call and a message and opening each.
// CORVANE_SCREENSHOT_DIR=dir keeps pictures of each step in both themes.

#include "SignedInRun.h"

#include "features/workspace/presentation/WorkspaceController.h"
#include "shared/widgets/MessageBarController.h"

#include <QAccessible>
#include <QDir>
#include <QPointer>

using namespace corvane;
using ::test::ClientRun;

namespace {
// Upper limit for a single wait on the server, the SIP side or the interface. The waits return as
// soon as their condition holds, so the size of the value costs time only when a step fails.
constexpr int kWaitMs = 20000;
} // namespace

// Drives one signed-in client window with mouse clicks and key presses, finding items by
// objectName and checking the outcome through the location, the workspace controller's models and
// item properties. initTestCase starts the server side and the client once, and the test functions
// share that session in the order of their declaration. A function therefore begins in the section
// where the one before it ended, which is why most of them click a rail item first. No step may
// sign the user out, or the functions after it have no window to work on.
class TestE2eWorkspace : public QObject {
    Q_OBJECT
    ::test::SignedInRun m_e2e;
    // These references are short names for members of m_e2e and must stay below it, because
    // members are initialised in the order of declaration. Resetting m_run empties m_e2e.run
    // itself.
    corvane::test::DevPbxProcess &m_devpbx = m_e2e.devpbx;
    std::unique_ptr<DevPbxClient> &m_dev = m_e2e.dev;
    std::unique_ptr<ClientRun> &m_run = m_e2e.run;

    // Looks at the item tree once, without waiting. A null result is also how the tests check that
    // something has gone, such as the quick-dial pop-up after a call.
    QQuickItem *item(const QString &name) { return ::test::findVisible(m_run->window()->contentItem(), name); }
    // Repeats item() while events are processed, and the condition stores its last result, so the
    // pointer returned is the one that ended the wait. After kWaitMs it is null and the caller has
    // to check it.
    QQuickItem *waitFor(const QString &name) {
        QQuickItem *found = nullptr;
        if (!QTest::qWaitFor([&] { return (found = item(name)) != nullptr; }, kWaitMs))
            qWarning() << "not shown:" << name;
        return found;
    }
    // By default a failed check returns from this helper alone: the test is marked as failed, but
    // the caller runs on to its next line.
    void click(const QString &name) {
        QQuickItem *target = waitFor(name);
        QVERIFY2(target, qPrintable(name));
        m_run->clickItem(target);
    }
    // A missing item and an empty text both give an empty string, so this can be polled while a
    // pane is being replaced.
    QString textOf(const QString &name) {
        QQuickItem *found = item(name);
        return found ? found->property("text").toString() : QString();
    }
    // The controller is read from the frame's property on each call. It is null when the frame is
    // not in view or the property holds another type.
    WorkspaceController *workspace() {
        QQuickItem *frame = item(QStringLiteral("appShellFrame"));
        return frame ? frame->property("workspace").value<WorkspaceController *>() : nullptr;
    }
    // Depth-first search that skips hidden branches. The result is the first match in child order,
    // which need not be the topmost row on the screen.
    static QQuickItem *firstRow(QQuickItem *root) {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->objectName().startsWith(QLatin1String("row_"))
            || root->objectName().startsWith(QLatin1String("conversation_")))
            return root;
        for (QQuickItem *child : root->childItems()) {
            if (QQuickItem *found = firstRow(child))
                return found;
        }
        return nullptr;
    }
    // Asks Qt's accessibility layer for the name, as a screen reader would. An item without an
    // interface and one without a name both give an empty string, and tabWalksThePanes reports
    // both as unnamed.
    static QString accessibleName(QQuickItem *item) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item);
        return iface ? iface->text(QAccessible::Name) : QString();
    }
    // The keys go to the window and so to whatever item holds the focus, which must be set
    // beforehand. The text has to stay within Latin-1, since toLatin1() turns other characters
    // into 0.
    void typeKeys(const QString &text) {
        for (const QChar c : text)
            QTest::keyClick(m_run->window(), c.toLatin1());
    }
    // Without the environment variable this returns at once, so a normal run does not pay for the
    // theme switches. With it, "user_menu" is saved as user_menu_light.png and user_menu_dark.png,
    // and the light theme is restored for the steps that follow.
    void shot(const QString &name) {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        for (const char *mode : {"light", "dark"}) {
            m_run->app->setThemeMode(QLatin1String(mode));
            QTest::qWait(400);  // the animated switch
            m_run->window()->grabWindow().save(QDir(dir).filePath(name + QLatin1Char('_') + QLatin1String(mode) + ".png"));
        }
        m_run->app->setThemeMode(QStringLiteral("light"));
        QTest::qWait(400);
    }
    /// Dials the bot on the pad in view, calls, sees the call screen and hangs up.
    void callTheBot() {
        // The keys are found by name and every pad uses the same names, so the caller must have
        // just one pad in view. The pad's number must be empty too, because these four presses are
        // meant to be the whole of 1999.
        for (const char *key : {"dialKey_1", "dialKey_9", "dialKey_9", "dialKey_9"})
            click(QLatin1String(key));
        click(QStringLiteral("callButton"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        click(QStringLiteral("hangupButton"));
        // Hanging up leads to /phone wherever the call began; quickDialCallsTheBot starts it from
        // /contacts.
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
    }

private Q_SLOTS:
    void initTestCase() {
        QString why;
        // If this fails, Qt Test skips the test functions, so they can rely on a running client.
        QVERIFY2(m_e2e.start(&why), qPrintable(why));
        // The full layout opens at its own size once the compact flag is read.
        QTRY_COMPARE_WITH_TIMEOUT(m_run->window()->size(), QSize(1100, 780), kWaitMs);
        QVERIFY(workspace());
        // Registered: the dialer's call button is enabled.
        QQuickItem *call = waitFor(QStringLiteral("callButton"));
        QVERIFY(call);
        // Waiting here spares the tests that call the bot from waiting for the registration
        // themselves.
        QTRY_VERIFY_WITH_TIMEOUT(call->isEnabled(), kWaitMs);
    }
    // Ends the client while the other members of m_e2e still exist; those go later, with the test
    // object.
    void cleanupTestCase() { m_run.reset(); }

    // The frame takes the keyboard: Tab walks the rail, then the top bar;
    // Ctrl+K jumps to the search field from anywhere.
    void keyboard() {
        QQuickItem *frame = item(QStringLiteral("appShellFrame"));
        QVERIFY(frame);
        QTRY_VERIFY(m_run->window()->activeFocusItem());
        // The focus may be on the frame itself or on an item inside it; isAncestorOf() does not
        // count the frame as its own ancestor.
        QVERIFY(frame->isAncestorOf(m_run->window()->activeFocusItem()) || frame->hasActiveFocus());
        QStringList reached;
        // A fixed number of presses, enough to pass the rail and reach the search field. Items
        // without a name are recorded as empty strings, which keeps the order intact.
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(m_run->window(), Qt::Key_Tab);
            if (QQuickItem *focused = m_run->window()->activeFocusItem())
                reached << focused->objectName();
        }
        // indexOf() gives the first visit, or -1 for an item that was not reached. Once rail_phone
        // is known to be at 0 or later, a missing rail_settings fails the next comparison as well,
        // because -1 is not greater than 0.
        const qsizetype firstRail = reached.indexOf(QStringLiteral("rail_phone"));
        QVERIFY2(firstRail >= 0, qPrintable(reached.join(", ")));
        QVERIFY2(reached.indexOf(QStringLiteral("rail_settings")) > firstRail, qPrintable(reached.join(", ")));
        QVERIFY2(reached.indexOf(QStringLiteral("desktopGlobalSearch")) > reached.indexOf(QStringLiteral("rail_settings")),
                 qPrintable(reached.join(", ")));
        // A click elsewhere comes first, so that the shortcut has to move the focus into the
        // search field.
        click(QStringLiteral("rail_contacts"));
        QTest::keyClick(m_run->window(), Qt::Key_K, Qt::ControlModifier);
        QTRY_COMPARE(m_run->window()->activeFocusItem()->objectName(), QStringLiteral("desktopGlobalSearch"));
        QTest::keyClick(m_run->window(), Qt::Key_Escape);
        click(QStringLiteral("rail_phone"));
    }

    // Tab goes on from the top bar into the section's list pane, then into
    // its detail pane, and comes round to the rail again: no pane traps the
    // keyboard or is left out, a list is one stop (its rows are reached with
    // the arrows), and everything Tab reaches has an accessible name.
    void tabWalksThePanes_data() {
        QTest::addColumn<QString>("rail");
        QTest::addColumn<bool>("openFirstRow");  // the first row's detail first
        // The phone section shows its dialer without a choice from the list, so no row is opened
        // for it.
        QTest::newRow("phone: column, dialer") << QStringLiteral("rail_phone") << false;
        QTest::newRow("contacts: list, a contact") << QStringLiteral("rail_contacts") << true;
        QTest::newRow("messages: list, a conversation") << QStringLiteral("rail_messages") << true;
        QTest::newRow("voicemail: list, a message") << QStringLiteral("rail_voicemail") << true;
    }
    void tabWalksThePanes() {
        QFETCH(QString, rail);
        QFETCH(bool, openFirstRow);
        click(rail);
        WorkspaceController *ws = workspace();
        QVERIFY(ws);
        const QString section = ws->property("section").toString();
        QQuickItem *list = waitFor(QStringLiteral("listPane_") + section);
        QVERIFY(list);
        if (openFirstRow) {
            QQuickItem *row = nullptr;
            // The rows may arrive after the pane, so the search is repeated until it finds one.
            QTRY_VERIFY_WITH_TIMEOUT((row = firstRow(list)) != nullptr, kWaitMs);
            m_run->clickItem(row);
            // An identity ending in "_root" means that no item is open, as in
            // detail_contacts_root. The wait matters because the identity is used below as the
            // name of the detail pane.
            QTRY_VERIFY_WITH_TIMEOUT(!ws->property("detailIdentity").toString().endsWith(QLatin1String("_root")),
                                     kWaitMs);
        }
        // Lets the panes settle before their pointers are kept for the whole walk.
        QTest::qWait(500);
        QQuickItem *detail = waitFor(ws->property("detailIdentity").toString());
        QVERIFY(detail);

        QStringList reached, unnamed;
        // Apart from listStops, each number is a position in reached, with -1 for not seen yet.
        // The chain below fills them strictly in turn: a list stop counts for inList only after
        // the search field, a detail stop only after the list, a rail stop only after the detail.
        // Stops before the search field are ignored, so the walk may start anywhere. With the
        // search field at 7, the list at 8 and 9, the detail at 10 to 13 and the rail at 14, the
        // result is 7, 8, 10 and 14.
        int search = -1, inList = -1, inDetail = -1, railAgain = -1, listStops = 0;
        // Ends at the first rail item after the detail pane. The limit of 80 presses stops a walk
        // that is caught in one pane, and railAgain then stays -1.
        for (int i = 0; i < 80 && railAgain < 0; ++i) {
            QTest::keyClick(m_run->window(), Qt::Key_Tab);
            QQuickItem *focused = m_run->window()->activeFocusItem();
            if (!focused)
                continue;
            // Taken before the append, so it is the index that this stop gets in reached.
            const int at = int(reached.size());
            const bool ofList = list->isAncestorOf(focused), ofDetail = detail->isAncestorOf(focused);
            const QString name = accessibleName(focused);
            reached << (name.isEmpty() ? focused->objectName() : name) +
                           QLatin1String(ofList ? "@list" : ofDetail ? "@detail" : "");
            // An item without an accessible name is listed with its class too, since its
            // objectName may be empty as well.
            if (name.isEmpty())
                unnamed << focused->objectName() + QLatin1Char('/') + QLatin1String(focused->metaObject()->className());
            if (ofList)
                ++listStops;
            if (focused->objectName() == QLatin1String("desktopGlobalSearch") && search < 0)
                search = at;
            else if (search >= 0 && inList < 0 && ofList)
                inList = at;
            else if (inList >= 0 && inDetail < 0 && ofDetail)
                inDetail = at;
            else if (inDetail >= 0 && focused->objectName().startsWith(QLatin1String("rail_")))
                railAgain = at;
        }
        // The whole path is the failure message, with each stop marked by its pane, so a failed
        // check shows where the keyboard went.
        const QByteArray walk = reached.join(QStringLiteral(", ")).toUtf8();
        QVERIFY2(search >= 0 && inList > search, walk.constData());
        QVERIFY2(inDetail > inList, walk.constData());
        QVERIFY2(railAgain > inDetail, walk.constData());
        // The limit leaves room for the pane's own controls, while a long list with a stop for
        // every row would exceed it.
        QVERIFY2(listStops <= 8, walk.constData());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    void everyRailItem_data() {
        QTest::addColumn<QString>("rail");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("emptyTitle");  // "" where the section has no empty detail
        QTest::newRow("messages") << "rail_messages" << "/messages" << "Select a conversation";
        QTest::newRow("contacts") << "rail_contacts" << "/contacts" << "Select a contact";
        QTest::newRow("recents") << "rail_recents" << "/recents" << "Select a call";
        QTest::newRow("voicemail") << "rail_voicemail" << "/voicemail" << "Select a voicemail";
        QTest::newRow("settings") << "rail_settings" << "/settings" << "";
        QTest::newRow("phone") << "rail_phone" << "/phone" << "";
    }
    void everyRailItem() {
        QFETCH(QString, rail);
        QFETCH(QString, location);
        QFETCH(QString, emptyTitle);
        click(rail);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), location, kWaitMs);
        // Drops the leading slash: "/contacts" gives "contacts", from which the names of the list
        // pane and the root detail are built.
        const QString section = location.mid(1);
        QVERIFY(waitFor(QStringLiteral("listPane_") + section));
        QVERIFY(item(QStringLiteral("detail_%1_root").arg(section)));
        if (!emptyTitle.isEmpty()) {
            QQuickItem *empty = waitFor(QStringLiteral("emptyDetail"));
            QVERIFY(empty);
            QCOMPARE(empty->property("title").toString(), emptyTitle);
        }
        // The list is looked up afresh on each poll, and the first half of the condition keeps the
        // second from reading a property of a null item.
        if (section != QLatin1String("phone") && section != QLatin1String("settings")) {
            // The list shows the demo user's items.
            QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("workspaceList"))
                                         && item(QStringLiteral("workspaceList"))->property("count").toInt() > 0,
                                     kWaitMs);
        }
        if (section == QLatin1String("phone"))
            QVERIFY(item(QStringLiteral("phoneScreen")));
        QTest::qWait(300);
        shot(QStringLiteral("section_") + section);
    }

    // Choosing a contact shows its detail; another contact builds a new pane.
    void contactDetailIsRebuilt() {
        click(QStringLiteral("rail_contacts"));
        WorkspaceController *ws = workspace();
        // Two contacts are needed, because the rebuild shows only when a second one replaces the
        // first. Ids and names come from the model, so the test does not depend on particular demo
        // data.
        QTRY_VERIFY_WITH_TIMEOUT(ws->contacts()->rowCount() >= 2, kWaitMs);
        const qint64 first = ws->contacts()->data(ws->contacts()->index(0), WorkspaceRowsModel::IdRole).toLongLong();
        const qint64 second = ws->contacts()->data(ws->contacts()->index(1), WorkspaceRowsModel::IdRole).toLongLong();
        const QString secondName = ws->contacts()->data(ws->contacts()->index(1), WorkspaceRowsModel::TitleRole).toString();

        click(QStringLiteral("row_%1").arg(first));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/contacts/%1").arg(first), kWaitMs);
        QQuickItem *detail = waitFor(QStringLiteral("detail_contacts_%1").arg(first));
        QVERIFY(detail);
        // A QPointer turns null when its object is destroyed, which is how the check below can
        // tell a destroyed pane from a reused one.
        QPointer<QQuickItem> pane = detail->property("item").value<QQuickItem *>();  // what the detail pane shows
        QVERIFY(pane);
        QVERIFY(waitFor(QStringLiteral("contactDetailName")));
        QTest::qWait(300);
        shot(QStringLiteral("contact_detail"));

        click(QStringLiteral("row_%1").arg(second));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("detail_contacts_%1").arg(second)), kWaitMs);
        // Polled, because the old pane may be destroyed a little after the new detail appears.
        QTRY_VERIFY(pane.isNull());  // the first contact's pane is gone, not reused
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("contactDetailName")), secondName, kWaitMs);
    }

    // Opens the first row of each list by its model id. An id of 9 means a click on row_9 and then
    // the location /recents/call/9 for a call, but /voicemail/9 for a voicemail, without a middle
    // part.
    void callAndVoicemailDetails() {
        click(QStringLiteral("rail_recents"));
        WorkspaceController *ws = workspace();
        QTRY_VERIFY_WITH_TIMEOUT(ws->recents()->rowCount() > 0, kWaitMs);
        const qint64 call = ws->recents()->data(ws->recents()->index(0), WorkspaceRowsModel::IdRole).toLongLong();
        click(QStringLiteral("row_%1").arg(call));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/recents/call/%1").arg(call), kWaitMs);
        QVERIFY(waitFor(QStringLiteral("callDetailName")));
        QTest::qWait(300);
        shot(QStringLiteral("call_detail"));

        click(QStringLiteral("rail_voicemail"));
        QTRY_VERIFY_WITH_TIMEOUT(ws->voicemails()->rowCount() > 0, kWaitMs);
        const qint64 vm = ws->voicemails()->data(ws->voicemails()->index(0), WorkspaceRowsModel::IdRole).toLongLong();
        click(QStringLiteral("row_%1").arg(vm));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/voicemail/%1").arg(vm), kWaitMs);
        QVERIFY(waitFor(QStringLiteral("voicemailDetailTitle")));
        QTest::qWait(300);
        shot(QStringLiteral("voicemail_detail"));
    }

    void userMenu() {
        click(QStringLiteral("rail_phone"));
        click(QStringLiteral("userMenuButton"));
        // The sign-out entry is only looked for; a click on it would end the session that the
        // later tests share.
        QVERIFY(waitFor(QStringLiteral("menuSignOut")));
        QTest::qWait(300);
        shot(QStringLiteral("user_menu"));
        click(QStringLiteral("menuSettings"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/settings"), kWaitMs);
    }

    // The quick dial stays open when the call is refused for want of a
    // number, and places the call to the bot.
    void quickDialCallsTheBot() {
        click(QStringLiteral("rail_contacts"));  // no other pad in view
        click(QStringLiteral("quickDialButton"));
        QVERIFY(waitFor(QStringLiteral("quickDialClose")));
        QTest::qWait(300);
        shot(QStringLiteral("quick_dial"));
        auto *bar = m_run->window()->property("messageBar").value<MessageBarController *>();
        QVERIFY(bar);
        // Pressed with no digits entered, to provoke the refusal.
        click(QStringLiteral("callButton"));
        QTRY_COMPARE(bar->text(), QStringLiteral("Please enter a number"));
        QVERIFY(item(QStringLiteral("quickDialClose")));  // still open
        QCOMPARE(m_run->location(), QStringLiteral("/contacts"));
        // Uses the pop-up that is still open, so this also shows that the refusal left it in
        // working order.
        callTheBot();
        QVERIFY(!item(QStringLiteral("quickDialClose")));
    }

    // The compact view: 500 x 480, a call to the bot from it, and back.
    void compactViewCallsTheBot() {
        click(QStringLiteral("compactToggle"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->window()->size(), QSize(500, 480), kWaitMs);
        QVERIFY(waitFor(QStringLiteral("compactDialView")));
        QTest::qWait(300);
        shot(QStringLiteral("compact_view"));
        callTheBot();
        QVERIFY(waitFor(QStringLiteral("compactDialView")));  // still compact after the call
        click(QStringLiteral("expandButton"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->window()->size(), QSize(1100, 780), kWaitMs);
        // The minimum size has to come back along with the size, since 500 x 480 lies below it.
        QCOMPARE(m_run->window()->minimumSize(), QSize(800, 600));
        // Reads the client's preferences file through a store of its own. Comparing with an
        // optional tells a stored false from a missing key.
        QCOMPARE(PreferencesStore(m_e2e.dir.filePath(QStringLiteral("prefs.ini"))).getBool(PreferencesStore::compactViewKey),
                 std::optional<bool>(false));
    }

    void globalSearch_data() {
        QTest::addColumn<QString>("group");
        QTest::newRow("a demo contact") << "contacts";
        QTest::newRow("a call") << "calls";
        QTest::newRow("a message") << "messages";
    }
    void globalSearch() {
        QFETCH(QString, group);
        WorkspaceController *ws = workspace();
        // The group picks the model from which the expected title and location are taken; a name
        // other than the first two falls through to the conversations.
        const WorkspaceRowsModel *source = group == "contacts" ? ws->contacts()
                                         : group == "calls"    ? ws->recents()
                                                               : ws->conversations();
        if (group == "messages") {
            click(QStringLiteral("rail_messages"));  // loads the conversations
        }
        QTRY_VERIFY_WITH_TIMEOUT(source->rowCount() > 0, kWaitMs);
        // Takes the first row whose title begins with a letter, so rows titled with a bare phone
        // number are passed over. front() requires every title it looks at to be non-empty.
        int row = 0;
        while (row < source->rowCount()
               && !source->data(source->index(row), WorkspaceRowsModel::TitleRole).toString().front().isLetter())
            ++row;
        QVERIFY(row < source->rowCount());
        const QString title = source->data(source->index(row), WorkspaceRowsModel::TitleRole).toString();
        const QString location = source->data(source->index(row), WorkspaceRowsModel::LocationRole).toString();
        // Leaves the section of the expected item, so that the location checked at the end can
        // only come from opening the result.
        click(QStringLiteral("rail_phone"));

        QTest::keyClick(m_run->window(), Qt::Key_K, Qt::ControlModifier);
        QTRY_COMPARE(m_run->window()->activeFocusItem()->objectName(), QStringLiteral("desktopGlobalSearch"));
        typeKeys(title);
        QCOMPARE(ws->search()->query(), title);  // every key reached the field
        QQuickItem *list = waitFor(QStringLiteral("searchResultsList"));
        QVERIFY(list);
        // Results are read only once the search has finished, so that their positions no longer
        // shift under the arrow keys.
        QTRY_VERIFY_WITH_TIMEOUT(!ws->search()->isSearching(), kWaitMs);
        QTRY_VERIFY(list->property("count").toInt() > 0);
        if (group == "contacts") {
            QTest::qWait(300);
            shot(QStringLiteral("search_results"));
        }
        int index = -1;
        // Matches by location rather than title, since several results can carry the same title.
        for (int i = 0; i < ws->search()->results()->rowCount(); ++i)
            if (ws->search()->results()->locationAt(i) == location)
                index = i;
        QVERIFY2(index >= 0, qPrintable(title));
        // The first result is current from the start, so a result at index 2 takes two presses of
        // Down. The comparison after the loop confirms it before Return opens anything.
        for (int i = 0; i < index; ++i)
            QTest::keyClick(m_run->window(), Qt::Key_Down);
        QCOMPARE(list->property("currentIndex").toInt(), index);
        QTest::keyClick(m_run->window(), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), location, kWaitMs);
        QVERIFY(!item(QStringLiteral("searchResultsList")));
        // Opening a result also clears the query, which leaves an empty field for the next row of
        // data.
        QCOMPARE(ws->search()->query(), QString());
    }

    void searchWithoutResultsAndEscape() {
        WorkspaceController *ws = workspace();
        QTest::keyClick(m_run->window(), Qt::Key_K, Qt::ControlModifier);
        // The text is chosen to match nothing among the demo data and is repeated word for word in
        // the message checked below.
        typeKeys(QStringLiteral("zzqx"));
        QTRY_VERIFY_WITH_TIMEOUT(ws->search()->hasNoResults(), kWaitMs);
        QQuickItem *noResults = waitFor(QStringLiteral("searchNoResults"));
        QVERIFY(noResults);
        QCOMPARE(noResults->property("text").toString(), QStringLiteral("No results for \"zzqx\""));
        QTest::keyClick(m_run->window(), Qt::Key_Escape);
        QCOMPARE(ws->search()->query(), QString());
    }
};

// The test needs a window, so this main creates a GUI application, unlike the guiless one of the
// tests without an interface.
QTEST_MAIN(TestE2eWorkspace)
#include "tst_e2e_workspace.moc"
