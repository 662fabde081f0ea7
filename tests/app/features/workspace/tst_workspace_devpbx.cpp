// The desktop workspace's state over the devpbx demo tenant: the section and
// selection of a location, the list panes' rows and searches, the details of
// the selected item, the dialer's seed, and the global search.

#include "../calls/DataTestSupport.h"
#include "../call_screens/FakeCallOperations.h"

#include "features/auth/presentation/AuthController.h"
#include "features/call_screens/CallScreensProviders.h"
#include "features/call_screens/presentation/CallScreens.h"
#include "features/calls/domain/RecentCallsNotifier.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/workspace/presentation/WorkspaceController.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {

/// A router that only records where it was sent.
class RecordingRouter : public Router {
public:
    // Grows in step with `extras`: entry n of both lists belongs to the same navigation.
    QStringList visited;
    QList<QVariant> extras;
    // The last place visited, or an empty string before the first one and after a test clears the
    // list.
    QString location() const override { return visited.isEmpty() ? QString() : visited.last(); }
    void go(const QString &location, const QVariant &extra) override {
        visited << location;
        extras << extra;
    }
    // Recorded just like go(), so the tests do not tell the two apart.
    void push(const QString &location, const QVariant &extra) override { go(location, extra); }
};

// Reads one role from every row, top to bottom. A position in the returned list is therefore also
// a row number in the model, which globalSearch() relies on.
QStringList column(const WorkspaceRowsModel &model, int role) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), role).toString();
    return out;
}

} // namespace

// All tests share one signed-in environment and one workspace, made in initTestCase(), and run in
// the order they are declared. A test that sets a list query therefore clears it again, and one
// that checks navigation clears the router's record first.
class TestWorkspaceDevpbx : public QObject {
    Q_OBJECT

    QString m_baseUrl;
    QString m_token;
    // Declared ahead of the workspace, which is built on this container, so that it is destroyed
    // after it.
    DataTestEnv m_env;
    // Held here and in the container alike, so the state set through this pointer is what the
    // workspace sees.
    std::shared_ptr<FakeCallOperations> m_calls = std::make_shared<FakeCallOperations>();
    // The workspace gets only a pointer to it, so it has to live at least as long as the
    // workspace.
    RecordingRouter m_router;
    std::unique_ptr<WorkspaceController> m_workspace;

    // Sets both parts of a place each time. Leaving out `params` clears those of the previous
    // call, which could otherwise override the id in the new path.
    void go(const QString &location, const QVariantMap &params = {}) {
        m_workspace->setLocation(location);
        m_workspace->setParams(params);
    }

private Q_SLOTS:
    void initTestCase() {
        m_baseUrl = devpbxBaseUrl();
        // Ends the setup with a clear message when there is no server to test against, instead of
        // letting each wait run out.
        QVERIFY2(!m_baseUrl.isEmpty(), "the devpbx fixture is not running");
        m_token = signIn(m_baseUrl, QStringLiteral("alice@northwind.test"));
        QVERIFY(!m_token.isEmpty());
        m_env = makeDataTestEnv(m_baseUrl, m_token);
        // Overridden before the workspace is made, so that it starts with the fake. The cast
        // matches the pointer type the provider holds.
        m_env.container->overrideValue(callOperationsProvider, std::static_pointer_cast<CallOperations>(m_calls));
        m_calls->current = test::registered();
        m_workspace = std::make_unique<WorkspaceController>(*m_env.container, nullptr);
        m_workspace->setRouter(&m_router);
        // The testers are attached before any rows are awaited, and watch each model for the rest
        // of the run: a wrong insert or remove signal fails whichever test causes it. Each belongs
        // to its model and goes with it.
        for (WorkspaceRowsModel *model : {m_workspace->conversations(), m_workspace->contacts(), m_workspace->recents(),
                                          m_workspace->voicemails(), m_workspace->search()->results()})
            new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest, model);
        // The workspace loads the recent calls and voicemail itself; the
        // messages pane loads the numbers when it first appears.
        m_workspace->messagesPaneShown();
        // The lists fill while the event loop runs, hence the waits. Later tests read the first
        // rows straight away and count on these having passed.
        QTRY_VERIFY_WITH_TIMEOUT(m_workspace->recents()->rowCount() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_workspace->voicemails()->rowCount() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_workspace->contacts()->rowCount() > 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_workspace->conversations()->rowCount() > 0, 10000);
    }
    // Deletes the workspace while the container and the router it uses still exist.
    void cleanupTestCase() { m_workspace.reset(); }

    void locations_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<bool>("routerScreen");
        QTest::addColumn<QString>("emptyTitle");
        QTest::addColumn<int>("listWidth");  // for a workspace 1199 wide
        // The phone section has a wider list pane (340) than the others (320) and no title for an
        // empty detail.
        QTest::newRow("phone") << "/phone" << QVariantMap{} << "phone" << "detail_phone_root" << false << "" << 340;
        QTest::newRow("recents") << "/recents" << QVariantMap{} << "recents" << "detail_recents_root" << false
                                 << "Select a call" << 320;
        // The identity is made of the section and the selected id, or "root" without one. The
        // empty title belongs to the section, so it is set even while a call is selected.
        QTest::newRow("call 15") << "/recents/call/15" << QVariantMap{} << "recents" << "detail_recents_15" << false
                                 << "Select a call" << 320;
        // An id that is not a number counts as no selection, not as an error.
        QTest::newRow("contact id not a number") << "/contacts/abc" << QVariantMap{} << "contacts"
                                                 << "detail_contacts_root" << false << "Select a contact" << 320;
        // The parameter wins over the path: contact 4 is selected although the path says 3.
        QTest::newRow("contact by parameter") << "/contacts/3" << QVariantMap{{"contactId", "4"}} << "contacts"
                                              << "detail_contacts_4" << false << "Select a contact" << 320;
        // The query after the question mark must not become part of the id, which stays 9.
        QTest::newRow("timeline with a query") << "/messages/timeline/9?from=push" << QVariantMap{} << "messages"
                                               << "detail_messages_9" << true << "Select a conversation" << 320;
        QTest::newRow("settings") << "/settings/profile" << QVariantMap{} << "settings" << "detail_settings_root"
                                  << true << "" << 320;
    }
    void locations() {
        QFETCH(QString, location);
        QFETCH(QVariantMap, params);
        go(location, params);
        QTEST(m_workspace->section(), "section");
        QTEST(m_workspace->detailIdentity(), "identity");
        QTEST(m_workspace->showsRouterScreen(), "routerScreen");
        QTEST(m_workspace->emptyTitle(), "emptyTitle");
        QTEST(m_workspace->listPaneWidth(1199), "listWidth");
    }

    // Choosing another contact replaces the detail with the other contact's.
    void contactDetailFollowsTheSelection() {
        const auto *contacts = m_workspace->contacts();
        // The test switches between two contacts, so the tenant must have at least that many.
        QVERIFY(contacts->rowCount() >= 2);
        const qint64 first = contacts->data(contacts->index(0), WorkspaceRowsModel::IdRole).toLongLong();
        const qint64 second = contacts->data(contacts->index(1), WorkspaceRowsModel::IdRole).toLongLong();
        const QString firstName = contacts->data(contacts->index(0), WorkspaceRowsModel::TitleRole).toString();
        const QString secondName = contacts->data(contacts->index(1), WorkspaceRowsModel::TitleRole).toString();

        go(QStringLiteral("/contacts/%1").arg(first));
        // The detail is fetched, so the name is waited for; it must match the title in the list
        // row.
        QTRY_COMPARE_WITH_TIMEOUT(m_workspace->contactDetail().value("name").toString(), firstName, 10000);
        QVERIFY(!m_workspace->contactDetail().value("phone").toString().isEmpty());
        const QString identity = m_workspace->detailIdentity();

        go(QStringLiteral("/contacts/%1").arg(second));
        // Checked right after the change, with no event loop run in between: the identity has to
        // differ at once, before the second contact has loaded.
        QVERIFY(m_workspace->detailIdentity() != identity);
        QVERIFY(m_workspace->contactDetail().value("name").toString() != firstName);  // not the old contact meanwhile
        QTRY_COMPARE_WITH_TIMEOUT(m_workspace->contactDetail().value("name").toString(), secondName, 10000);

        // An id nobody has must end in an error text for the pane, not in a detail that keeps
        // loading.
        go(QStringLiteral("/contacts/999999"));
        QTRY_VERIFY_WITH_TIMEOUT(m_workspace->contactDetail().value("error").toString().startsWith("Error: "), 10000);
    }

    void callAndVoicemailDetails() {
        const auto *recents = m_workspace->recents();
        const qint64 id = recents->data(recents->index(0), WorkspaceRowsModel::IdRole).toLongLong();
        go(QStringLiteral("/recents/call/%1").arg(id));
        // Read without waiting: the call is already in the loaded recents, and the detail has to
        // come from there.
        const QVariantMap call = m_workspace->callDetail();
        QVERIFY(call.value("found").toBool());
        QCOMPARE(call.value("name").toString(), recents->data(recents->index(0), WorkspaceRowsModel::TitleRole).toString());
        // Accepts forms such as "Jun 5, 2026 2:07 PM": a short month name, day and hour with or
        // without a second digit, and two digits for the minutes.
        static const QRegularExpression time(QStringLiteral("^[A-Z][a-z]{2} \\d{1,2}, \\d{4} \\d{1,2}:\\d\\d [AP]M$"));
        QVERIFY2(time.match(call.value("time").toString()).hasMatch(), qPrintable(call.value("time").toString()));
        // A call that is not in the list gives a detail marked as not found. The same holds for
        // voicemail further down.
        go(QStringLiteral("/recents/call/987654"));
        QVERIFY(!m_workspace->callDetail().value("found").toBool());

        const auto *voicemails = m_workspace->voicemails();
        const qint64 vm = voicemails->data(voicemails->index(0), WorkspaceRowsModel::IdRole).toLongLong();
        go(QStringLiteral("/voicemail/%1").arg(vm));
        QVERIFY(m_workspace->voicemailDetail().value("title").toString().startsWith("Voicemail from "));
        go(QStringLiteral("/voicemail/987654"));
        QVERIFY(!m_workspace->voicemailDetail().value("found").toBool());
    }

    void listSearches() {
        const QString name = column(*m_workspace->conversations(), WorkspaceRowsModel::TitleRole).first();
        // In capitals, so that the search must ignore case to keep the row it came from.
        const QString word = name.split(QLatin1Char(' ')).first().toUpper();
        m_workspace->setMessagesQuery(word);
        // Read at once, since this filter works on the conversations already loaded.
        const QStringList kept = column(*m_workspace->conversations(), WorkspaceRowsModel::TitleRole);
        QVERIFY(kept.contains(name));
        for (const QString &title : kept)
            QVERIFY2(title.contains(word, Qt::CaseInsensitive), qPrintable(title));
        // Cleared because the tests below use the full list again.
        m_workspace->setMessagesQuery(QString());

        // The contacts pane asks the server with the text as typed.
        const QString contact = column(*m_workspace->contacts(), WorkspaceRowsModel::TitleRole).first();
        m_workspace->setContactsQuery(contact.split(QLatin1Char(' ')).first());
        // The server does this search, so the rows are read only after loading has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!m_workspace->contactsLoading(), 10000);
        QVERIFY(column(*m_workspace->contacts(), WorkspaceRowsModel::TitleRole).contains(contact));
        m_workspace->setContactsQuery(QStringLiteral("zzqx-nobody"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_workspace->contactsLoading(), 10000);
        QCOMPARE(m_workspace->contacts()->rowCount(), 0);
        // The full list comes back later, not by the next line. The global search test therefore
        // waits for its rows itself.
        m_workspace->setContactsQuery(QString());

        // The recents are filtered in place like the conversations: the counts change without a
        // wait, and an empty query brings back every row.
        const int all = m_workspace->recents()->rowCount();
        m_workspace->setRecentsQuery(QStringLiteral("zzqx-nobody"));
        QCOMPARE(m_workspace->recents()->rowCount(), 0);
        m_workspace->setRecentsQuery(QString());
        QCOMPARE(m_workspace->recents()->rowCount(), all);
        QVERIFY(m_workspace->recentsSubtitle().endsWith(QStringLiteral(" calls")));
    }

    // The seed reaches a dialer when it starts, and each time a number is
    // chosen, also over a number the dialer already shows.
    void seedFillsTheDialer() {
        // The CallScreens object is a temporary; the dialer it returns goes on without it and is
        // deleted by hand further down.
        auto *dialer = CallScreens(*m_env.container, [this] { return &m_router; }).phone(this, nullptr);
        // The number is set before any dialer is known, so seedDialer() has to hand over the
        // stored one.
        m_workspace->setSeedNumber(QStringLiteral("5551234567"));
        m_workspace->seedDialer(dialer);
        QCOMPARE(dialer->text(), QStringLiteral("(555) 123-4567"));
        // Makes the dialer's text differ from the seed, so the next check shows that a new seed
        // replaces the text: "(100) 2", with nothing left of the old number.
        dialer->pressKey(QStringLiteral("9"));
        m_workspace->setSeedNumber(QStringLiteral("1002"));
        QCOMPARE(dialer->text(), QStringLiteral("(100) 2"));
        dialer->clear();
        // Setting an equal value must still count as a new choice. If the setter skipped it, the
        // dialer would stay empty after clear().
        m_workspace->setSeedNumber(QStringLiteral("1002"));  // the same number chosen again
        QCOMPARE(dialer->text(), QStringLiteral("(100) 2"));
        delete dialer;
        // Nothing is compared here. The workspace must have let go of the deleted dialer, or this
        // call would reach freed memory.
        m_workspace->setSeedNumber(QStringLiteral("1003"));  // a dialer gone is not called
    }

    // The top bar's search waits for a pause in typing, then groups what it
    // finds; each result opens its item's location.
    void globalSearch_data() {
        QTest::addColumn<QString>("group");
        QTest::newRow("a contact") << "contacts";
        QTest::newRow("a call") << "calls";
        QTest::newRow("a message") << "messages";
    }
    void globalSearch() {
        QFETCH(QString, group);
        // The wanted result is taken from the pane that already shows such an item, so the test
        // knows its title and location beforehand.
        const WorkspaceRowsModel *source = group == "contacts" ? m_workspace->contacts()
                                         : group == "calls"    ? m_workspace->recents()
                                                               : m_workspace->conversations();
        QTRY_VERIFY_WITH_TIMEOUT(source->rowCount() > 0, 10000);
        // A row whose name has letters (a call from an unknown number has none).
        int row = 0;
        // A title such as "(555) 123-4567" starts with a bracket and is passed over; the check
        // below fails if no row has a name.
        while (row < source->rowCount()
               && !source->data(source->index(row), WorkspaceRowsModel::TitleRole).toString().front().isLetter())
            ++row;
        QVERIFY(row < source->rowCount());
        const QString title = source->data(source->index(row), WorkspaceRowsModel::TitleRole).toString();
        const QString location = source->data(source->index(row), WorkspaceRowsModel::LocationRole).toString();

        GlobalSearch *search = m_workspace->search();
        // Drops what the row before left, so that the zero results checked below belong to this
        // search.
        search->clear();
        // Types the title one letter at a time: "D", "Da", "Dan" and so on. The event loop does
        // not run in between, so the pause that starts the search cannot pass yet.
        for (int typed = 1; typed <= title.size(); ++typed)
            search->setQuery(title.left(typed));
        // The search already counts as running during the pause, so the view can show that it is
        // busy.
        QVERIFY(search->isSearching());
        QCOMPARE(search->results()->rowCount(), 0);  // nothing ran while typing
        QTRY_VERIFY_WITH_TIMEOUT(!search->isSearching(), 10000);
        QVERIFY(!search->hasNoResults());
        // Both lists come from the same rows, so the position of a location in one finds its group
        // in the other.
        const QStringList groups = column(*search->results(), WorkspaceRowsModel::GroupRole);
        const QStringList locations = column(*search->results(), WorkspaceRowsModel::LocationRole);
        QVERIFY2(locations.contains(location), qPrintable(locations.join(", ")));
        QCOMPARE(groups.at(locations.indexOf(location)), group);
        // Groups come in order: contacts, calls, messages.
        QStringList order = groups;
        // Keeps the first of each group, which leaves the order in which the groups appear.
        order.removeDuplicates();
        QStringList expected;
        // Only the groups that were found are expected. With contacts and messages but no calls,
        // the expected order is just those two.
        for (const QString &g : {QStringLiteral("contacts"), QStringLiteral("calls"), QStringLiteral("messages")})
            if (order.contains(g))
                expected << g;
        QCOMPARE(order, expected);

        // Emptied so that the comparison below proves exactly one navigation, to exactly this
        // place.
        m_router.visited.clear();
        m_workspace->open(search->results()->locationAt(int(locations.indexOf(location))));
        QCOMPARE(m_router.visited, QStringList{location});
        // Clearing must empty the results at once, without waiting for the pause.
        search->clear();
        QCOMPARE(search->results()->rowCount(), 0);
    }

    void searchWithoutResults() {
        GlobalSearch *search = m_workspace->search();
        search->setQuery(QStringLiteral("zzqx nobody"));
        // During the pause an empty list means "not known yet", so the view must not claim there
        // are no results.
        QVERIFY(!search->hasNoResults());  // not before the search ran
        QTRY_VERIFY_WITH_TIMEOUT(search->hasNoResults(), 10000);
        // Blanks alone count as no query: the search turns inactive and the earlier "no results"
        // state goes with it, both without a wait.
        search->setQuery(QStringLiteral("   "));
        QVERIFY(!search->isActive());
        QVERIFY(!search->hasNoResults());
    }

    void newMessageGoesToTheComposer() {
        // Earlier tests left entries in both lists, and the checks below look at the first one.
        m_router.visited.clear();
        m_router.extras.clear();
        m_workspace->newMessage();
        QCOMPARE(m_router.visited, QStringList{QStringLiteral("/messages/new")});
        const auto selected = m_env.container->read(conversationsProvider)->state().selectedPhoneNumberId;
        // The composer is given the phone number selected in the conversations. With none selected
        // the extra must convert to 0. The comparison above has already made sure that there is an
        // entry to read.
        QCOMPARE(m_router.extras.first().toLongLong(), selected.value_or(0));
    }
};

QTEST_MAIN(TestWorkspaceDevpbx)
#include "tst_workspace_devpbx.moc"
