// The contacts views' state against a loopback server: the list loads page
// after page as it scrolls and starts over for a search; the team's presence
// is fetched again while it is on screen and not while it is hidden; the
// forms check, save, keep what was typed on a failure and show the server's
// message; delete and the call and message actions report what happened.

#include "../calls/DataTestSupport.h"
#include "../call_screens/FakeCallOperations.h"

#include "features/call_screens/CallScreensProviders.h"
#include "features/contact_screens/presentation/ContactsController.h"
#include "features/contact_screens/presentation/ContactScreens.h"
#include "shared/widgets/MessageBarController.h"

#include <QHttpServerResponse>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using namespace corvane::test;

namespace {
// Drives a ContactsController, its forms and the contact actions through real HTTP requests to a
// loopback server whose handlers answer from the test object's own fields. A test changes fields
// such as m_presence or m_saveStatus, acts, and then compares the exposed state, the message bar's
// text and the server's request log. The routes are registered once, while init() puts the fields,
// the log, the container and the fakes back before each test. Replies come in through the event
// loop, so the tests wait with the QTRY macros or awaitSync before they compare a result.
QJsonObject contactJson(qint64 id, const QString &first) {
    return {{"id", id}, {"type", "personal"}, {"first_name", first}, {"phone_number", QStringLiteral("555%1").arg(id)}};
}
} // namespace

// QTest runs the whole set on one object: initTestCase once, then init, a test slot and cleanup
// for each test. A field that init() does not reset therefore carries its value into the next
// test.
class TestContactScreens : public QObject {
    Q_OBJECT

    LoopbackServer m_server;
    // Holds the container that the controllers, ContactScreens and ContactActions are built on.
    // The tests keep those as locals, so they are gone before cleanup() drops the container.
    DataTestEnv m_env;
    // The same object is put into the container by init(), so a test can publish SIP states
    // through this pointer and read in its log what the code under test asked for.
    std::shared_ptr<FakeCallOperations> m_calls;
    // Controllers and forms get a raw pointer to it, so it has to outlive them; it is released
    // only after the test slot and its locals are finished.
    std::unique_ptr<MessageBarController> m_bar;
    // Read by the list handler on each request. A change made before controller() is part of the
    // first page; a later one shows only when the list is fetched again.
    QList<QJsonObject> m_contacts;
    // Ben's status in the presence reply, read when the request is handled, so a new value shows
    // with the next fetch.
    QString m_presence = QStringLiteral("available");
    // Looked at for POST only: 201 accepts, and another value is sent back as the status together
    // with the refusal message. An update by PUT does not depend on it.
    int m_saveStatus = 201;
    // 200 accepts a delete; another value becomes the status of the "Contact is locked" reply.
    int m_deleteStatus = 200;
    // The JSON of the latest create or update, kept for refused creates too, so a test can check
    // what was sent in both cases.
    QJsonObject m_savedBody;

    // The default interval of a minute keeps periodic presence fetches out of tests that finish
    // well before it; the presence test passes a short one instead. The caller owns the controller
    // and must let go of it before cleanup() runs.
    std::unique_ptr<ContactsController> controller(int presenceRefreshMs = 60000) {
        ContactsController::Options options;
        options.presenceRefreshMs = presenceRefreshMs;
        auto c = std::make_unique<ContactsController>(*m_env.container, [] { return nullptr; }, nullptr, options);
        c->setMessageBar(m_bar.get());
        return c;
    }

private Q_SLOTS:
    // The handlers capture this object and read its fields anew for each request, which is why one
    // registration serves all the tests and a field set in mid-test takes effect at once.
    void initTestCase() {
        auto &server = m_server.server;
        // Listing and creating share this path and both are recorded, so count() adds them up. The
        // 4 at the end of formSaveAndFailure is the first list, the refused POST, the accepted
        // POST and the list fetched again.
        server.route(ApiEndpoints::contacts, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            if (request.method() == QHttpServerRequest::Method::Post) {
                // Stored ahead of the status check, so that the body of a refused save can be
                // inspected as well.
                m_savedBody = QJsonDocument::fromJson(request.body()).object();
                if (m_saveStatus != 201)
                    return QHttpServerResponse(QJsonObject{{"message", "The phone number has already been taken."}},
                                               QHttpServerResponder::StatusCode(m_saveStatus));
                // The reply has id 500 and the name "Saved" whatever was sent, and m_contacts
                // stays as it was. A test can thus tell the server's id from anything the form
                // held.
                return QHttpServerResponse(QJsonObject{{"data", contactJson(500, "Saved")}},
                                           QHttpServerResponder::StatusCode::Created);
            }
            const QUrlQuery query(request.url());
            const int perPage = query.queryItemValue("per_page").toInt();
            // A missing page reads as 0 and is raised to 1, so a request without the parameter
            // gets the first slice.
            const int page = std::max(1, query.queryItemValue("page").toInt());
            const QString search = query.queryItemValue("search");
            QJsonArray matching;
            // Filters on the first name alone, ignoring case, and keeps the order of m_contacts;
            // an empty search matches all contacts.
            for (const QJsonObject &c : std::as_const(m_contacts)) {
                if (search.isEmpty() || c.value("first_name").toString().contains(search, Qt::CaseInsensitive))
                    matching.append(c);
            }
            QJsonArray data;
            // The upper bound is cut to the number of matches: page 3 of 120 with 50 a page runs
            // from 100 to 119, not to 149. A page past the end gives an empty array.
            for (int i = (page - 1) * perPage; i < std::min<int>(page * perPage, matching.size()); ++i)
                data.append(matching.at(i));
            // Division rounded up: 120 matches give (120 + 49) / 50 = 3 pages and 10 give 1. No
            // match would give 0 and is raised to 1, so the reply still names a valid page. The
            // division needs a per_page above zero; the list sends 50.
            const int lastPage = std::max<int>(1, (matching.size() + perPage - 1) / perPage);
            return QHttpServerResponse(QJsonObject{{"data", data}, {"current_page", page}, {"last_page", lastPage},
                                                   {"per_page", perPage}, {"total", matching.size()}});
        });
        server.route(ApiEndpoints::contactsQuickAccess, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            return QHttpServerResponse(QJsonObject{{"favorites", QJsonArray{contactJson(1, "Ann")}}});
        });
        // The router takes the pattern for <arg> from the handler's qint64 parameter, so only a
        // whole number matches in that place.
        server.route(QStringLiteral("/api/v1/mobile/contacts/<arg>"), [this](qint64 id, const QHttpServerRequest &request) {
            m_server.record(request);
            if (request.method() == QHttpServerRequest::Method::Delete) {
                if (m_deleteStatus != 200)
                    return QHttpServerResponse(QJsonObject{{"message", "Contact is locked"}},
                                               QHttpServerResponder::StatusCode(m_deleteStatus));
                return QHttpServerResponse(QJsonObject{{"message", "Contact deleted"}});
            }
            // Only a PUT replaces m_savedBody. A GET gets the same reply, with the name "Changed"
            // and no email or company.
            if (request.method() == QHttpServerRequest::Method::Put)
                m_savedBody = QJsonDocument::fromJson(request.body()).object();
            return QHttpServerResponse(QJsonObject{{"data", contactJson(id, "Changed")}});
        });
        // Ben's status follows m_presence, Cy has neither extension nor presence, and the two
        // totals are fixed. The header therefore reads "1 of 2 online" even after Ben's status
        // changes.
        server.route(ApiEndpoints::teamPresence, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            return QHttpServerResponse(QJsonObject{
                {"users", QJsonArray{QJsonObject{{"id", 2}, {"name", "Ben"}, {"extension", "1002"},
                                                 {"presence", QJsonObject{{"status", m_presence}}}},
                                     QJsonObject{{"id", 3}, {"name", "Cy"}}}},
                {"total_users", 2},
                {"online_count", 1}});
        });
        // No numbers at all, which is the case the message action has to report in
        // callAndMessageActions.
        server.route(ApiEndpoints::smsPhoneNumbers, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            return QHttpServerResponse(QJsonObject{{"data", QJsonArray{}}});
        });
        QVERIFY(m_server.listen());
    }

    // Clears the log so that the counts in a test start from zero, and builds a new container so
    // that no query cached by the previous test answers in place of the server.
    void init() {
        m_server.requests.clear();
        m_contacts.clear();
        // Three digits with leading zeros give Person001 to Person120. With them "person11"
        // matches just 110 to 119; without them Person11 would match too and make eleven. At 50 a
        // page the list splits into 50, 50 and 20.
        for (int i = 1; i <= 120; ++i)
            m_contacts << contactJson(i, QStringLiteral("Person%1").arg(i, 3, 10, QLatin1Char('0')));
        m_presence = QStringLiteral("available");
        m_saveStatus = 201;
        m_deleteStatus = 200;
        m_savedBody = {};
        m_env = makeDataTestEnv(m_server.baseUrl(), QStringLiteral("token"));
        m_calls = std::make_shared<FakeCallOperations>();
        // Has to come before a controller is built on the container, so that the fake is in place
        // when the provider is first read. The conversion gives the provider its interface type,
        // while m_calls keeps access to the fake's own members.
        m_env.container->overrideValue(callOperationsProvider, std::shared_ptr<CallOperations>(m_calls));
        m_bar = std::make_unique<MessageBarController>();
    }

    // Runs after the test slot has returned, when the controllers and forms that pointed to the
    // bar and the container no longer exist.
    void cleanup() {
        m_bar.reset();
        m_env = {};
    }

    // Page 1 shows 50; rows near the end bring the next page, until the
    // last; a search starts again at page 1 of the matches.
    void pagesFollowTheScroll() {
        auto c = controller();
        // No call asks for the first page: making the controller is enough to load it.
        QTRY_COMPARE(c->contacts()->rowCount(), 50);
        QCOMPARE(c->views().value("all").toMap().value("view").toString(), QStringLiteral("rows"));
        QVERIFY(c->hasMore());
        c->rowShown(10);  // far from the end: nothing more
        // A request sent by mistake would reach the server only through the event loop, so the
        // wait gives it time to be counted. Comparing at once would pass either way.
        QTest::qWait(50);
        QCOMPARE(m_server.count(ApiEndpoints::contacts), 1);
        c->rowShown(45);
        QTRY_COMPARE(c->contacts()->rowCount(), 100);
        c->rowShown(99);
        QTRY_COMPARE(c->contacts()->rowCount(), 120);
        QVERIFY(!c->hasMore());
        // Rows count from 0, so row 119 is the 120th contact. Its title shows that the pages were
        // appended in order, with none repeated or left out.
        QCOMPARE(c->contacts()->data(c->contacts()->index(119), ContactRowsModel::TitleRole).toString(),
                 QStringLiteral("Person120"));
        // The last row of a finished list asks for nothing more: the count stays at 3, one request
        // for each page.
        c->rowShown(119);
        QTest::qWait(50);
        QCOMPARE(m_server.count(ApiEndpoints::contacts), 3);
        // The log keeps the query string, which count() leaves out of its comparison. The exact
        // text also shows that an empty search adds no search parameter.
        QVERIFY(m_server.requests.contains(ApiEndpoints::contacts + QStringLiteral("?per_page=50&page=3")));

        // The spaces around the text are dropped before it is stored and sent. The lower case
        // still matches because the handler ignores case.
        c->submitSearch(QStringLiteral(" person11 "), QStringLiteral("button"));
        QCOMPARE(c->searchText(), QStringLiteral("person11"));
        QTRY_COMPARE(c->contacts()->rowCount(), 10);  // Person110..119
        QVERIFY(!c->hasMore());
        c->submitSearch(QStringLiteral("nobody"), QStringLiteral("enter"));
        QTRY_COMPARE(c->views().value("all").toMap().value("view").toString(), QStringLiteral("empty"));
        QCOMPARE(c->views().value("all").toMap().value("emptyLine").toString(), QStringLiteral("No contacts match your search"));
        // The "clear" trigger wins over the text passed with it: "nobody" is dropped and the first
        // 50 of the unfiltered list return.
        c->submitSearch(QStringLiteral("nobody"), QStringLiteral("clear"));
        QTRY_COMPARE(c->contacts()->rowCount(), 50);
    }

    // While the team is on screen its presence is fetched again and a
    // change shows without touching the rows around it; hidden, no more
    // requests go out.
    void presenceRefreshesWhileShown() {
        // An interval of 50 ms lets several refreshes fit into the short waits below.
        auto c = controller(50);
        QTRY_COMPARE(c->team()->rowCount(), 2);
        QCOMPARE(c->onlineHeader(), QStringLiteral("1 of 2 online"));
        QCOMPARE(c->team()->data(c->team()->index(0), TeamMembersModel::PresenceLabelRole).toString(),
                 QStringLiteral("Available"));
        // Shown but on another tab: no polling.
        c->setVisible(true);
        // Four intervals pass without a second request, so being visible is not enough; the
        // extensions tab has to be the current one too.
        QTest::qWait(200);
        QCOMPARE(m_server.count(ApiEndpoints::teamPresence), 1);

        c->setTab(QStringLiteral("extensions"));
        // The handler reads this when a request arrives, so the new label can only come from a
        // fetch made after the first one.
        m_presence = QStringLiteral("on_call");
        QTRY_COMPARE(c->team()->data(c->team()->index(0), TeamMembersModel::PresenceLabelRole).toString(),
                     QStringLiteral("On a Call"));
        // The rows stay while it refetches.
        QCOMPARE(c->views().value("extensions").toMap().value("view").toString(), QStringLiteral("rows"));

        c->setVisible(false);
        // Lets a request that was already under way when the view was hidden arrive before the
        // count is taken. The 300 ms that follow cover six intervals, and one more request in that
        // time would fail the test.
        QTest::qWait(100);
        const int asked = m_server.count(ApiEndpoints::teamPresence);
        QTest::qWait(300);
        QCOMPARE(m_server.count(ApiEndpoints::teamPresence), asked);
    }

    // The full form checks on saving, sends trimmed values, and on a refusal
    // keeps every field and shows the server's message; the next save goes.
    void formSaveAndFailure() {
        auto c = controller();
        QTRY_COMPARE(c->contacts()->rowCount(), 50);
        // The id -1 stands for no contact and gives an empty form in create mode; an existing id
        // gives one in edit mode, as in editAndQuickForms.
        ContactFormController *form = c->form(c.get(), -1);
        QCOMPARE(form->mode(), QStringLiteral("create"));
        QCOMPARE(form->saveLabel(), QStringLiteral("Create Contact"));
        // Spaces alone count as empty. The phone number was never set, and both errors come from
        // the same submit, so the check does not stop at the first field.
        form->setField("firstName", QStringLiteral("   "));
        QVERIFY(!awaitSync(form->submit()));
        QCOMPARE(form->errors().value("firstName").toString(), QStringLiteral("Required"));
        QCOMPARE(form->errors().value("phoneNumber").toString(), QStringLiteral("Required"));
        QCOMPARE(m_server.count(ApiEndpoints::contacts), 1);  // only the list

        form->setField("firstName", QStringLiteral(" Dana "));
        form->setField("phoneNumber", QStringLiteral("555 0199"));
        form->setField("notes", QStringLiteral("Met at the fair"));
        form->setField("isFavorite", true);
        form->setField("type", QStringLiteral("shared"));
        form->setField("type", QStringLiteral("bogus"));  // ignored
        m_saveStatus = 422;
        // Set up before the refused save, so that a signal sent by mistake on failure would be
        // counted as well.
        QSignalSpy saved(form, &ContactFormController::saved);
        QVERIFY(!awaitSync(form->submit()));
        QCOMPARE(form->errorText(), QStringLiteral("The phone number has already been taken."));
        // The field still has the spaces that were typed, while the body checked below has "Dana":
        // trimming applies to what is sent, not to the form's own fields.
        QCOMPARE(form->fields().value("firstName").toString(), QStringLiteral(" Dana "));
        QCOMPARE(form->fields().value("notes").toString(), QStringLiteral("Met at the fair"));
        QVERIFY(!form->saving());
        QCOMPARE(saved.size(), 0);
        QCOMPARE(m_savedBody.value("first_name").toString(), QStringLiteral("Dana"));
        // Still the value set before "bogus", so an unknown type leaves the earlier choice in
        // place.
        QCOMPARE(m_savedBody.value("type").toString(), QStringLiteral("shared"));
        QCOMPARE(m_savedBody.value("is_favorite").toBool(), true);

        m_saveStatus = 201;
        // No field is set again between the two saves, so the values kept after the refusal are
        // enough for this one to pass.
        QVERIFY(awaitSync(form->submit()));
        QCOMPARE(saved.size(), 1);
        // The signal carries the id from the server's reply.
        QCOMPARE(saved.first().first().toLongLong(), 500);
        QCOMPARE(form->errorText(), QString());
        QCOMPARE(m_bar->text(), QStringLiteral("Contact created"));
        // The lists are fetched again after the change.
        QTRY_COMPARE(m_server.count(ApiEndpoints::contacts), 4);
    }

    // Editing a listed contact pre-fills it and sends every field, a cleared
    // one as null; the quick form splits the name and leaves out the
    // details.
    void editAndQuickForms() {
        // Has to happen before controller(), so that the first list reply includes both values.
        // Index 0 is the contact with id 1.
        m_contacts[0].insert("email", "ann@example.test");
        m_contacts[0].insert("company", "Acme");
        auto c = controller();
        QTRY_COMPARE(c->contacts()->rowCount(), 50);
        ContactFormController *edit = c->form(c.get(), 1);
        QCOMPARE(edit->mode(), QStringLiteral("edit"));
        QCOMPARE(edit->title(), QStringLiteral("Edit Contact"));
        // The handler for a single contact never sends an email, so this value can only have come
        // from the loaded list. That is why the test waits for the rows before it opens the form.
        QCOMPARE(edit->fields().value("email").toString(), QStringLiteral("ann@example.test"));
        edit->setField("email", QString());
        QVERIFY(awaitSync(edit->submit()));
        QVERIFY(m_server.requests.contains(QStringLiteral("/api/v1/mobile/contacts/1")));
        QVERIFY(m_savedBody.contains("email") && m_savedBody.value("email").isNull());
        // A field that was not touched is sent along with its old value.
        QCOMPARE(m_savedBody.value("company").toString(), QStringLiteral("Acme"));
        QCOMPARE(m_bar->text(), QStringLiteral("Contact updated"));

        ContactScreens screens(*m_env.container, [] { return nullptr; }, [] { return nullptr; });
        // The name is split at the first space: "Mary" becomes the first name and all the rest,
        // "Ann Smith", the last name.
        ContactFormController *quick = screens.quickForm(&screens, QStringLiteral("Mary Ann Smith"),
                                                         QStringLiteral("5550100"), m_bar.get());
        QCOMPARE(quick->saveLabel(), QStringLiteral("Save Contact"));
        QCOMPARE(quick->fields().value("firstName").toString(), QStringLiteral("Mary"));
        QCOMPARE(quick->fields().value("lastName").toString(), QStringLiteral("Ann Smith"));
        quick->setField("title", QStringLiteral("not on this form"));
        QVERIFY(awaitSync(quick->submit()));
        // isNull() is false for a missing key, so this shows two things: title is part of the
        // body, and the value set on the quick form was not taken over.
        QVERIFY(m_savedBody.value("title").isNull());
        QCOMPARE(m_savedBody.value("last_name").toString(), QStringLiteral("Ann Smith"));
        QCOMPARE(m_bar->text(), QStringLiteral("Contact created"));
    }

    // A refused delete says why and keeps the contact; an accepted one
    // reports it and the list is fetched again.
    void deleteReportsTheOutcome() {
        auto c = controller();
        QTRY_COMPARE(c->contacts()->rowCount(), 50);
        QSignalSpy deleted(c.get(), &ContactsController::deleted);
        m_deleteStatus = 422;
        // The same contact is used for both tries, so the refusal must not block a later delete.
        // The handler leaves m_contacts alone, which is why the outcome is read from the signal
        // and the bar and not from the rows.
        QVERIFY(!awaitSync(c->removeContact(7)));
        QCOMPARE(m_bar->text(), QStringLiteral("Contact is locked"));
        QVERIFY(m_bar->isError());
        QCOMPARE(deleted.size(), 0);
        m_deleteStatus = 200;
        QVERIFY(awaitSync(c->removeContact(7)));
        QCOMPARE(deleted.size(), 1);
        QCOMPARE(m_bar->text(), QStringLiteral("Contact deleted"));
    }

    // Calls wait for registration; a failure names its reason. Without a
    // messaging number the message action says so.
    void callAndMessageActions() {
        auto c = controller();
        // No SIP state has been published yet, so the call has to stop before it reaches the fake;
        // the empty log below confirms it.
        awaitSync(ContactActions(*m_env.container, {}).call(QStringLiteral("1002"), m_bar.get(), c.get()));
        QCOMPARE(m_bar->text(), QStringLiteral("SIP not connected"));
        QVERIFY(m_calls->log.isEmpty());

        SipState registered;
        registered.status = SipConnectionStatus::registered;
        // Reaches the actions through the container, which holds this same fake.
        m_calls->publish(registered);
        QVERIFY(awaitSync(ContactActions(*m_env.container, {}).call(QStringLiteral("1002"), m_bar.get(), c.get())));
        // A single entry: the attempt made before registration was not kept and dialled later.
        QCOMPARE(m_calls->log, QStringList{QStringLiteral("makeCall 1002")});
        m_calls->makeCallError = QStringLiteral("Busy Here");
        QVERIFY(!awaitSync(ContactActions(*m_env.container, {}).call(QStringLiteral("1002"), m_bar.get(), c.get())));
        QCOMPARE(m_bar->text(), QStringLiteral("Call failed: Busy Here"));

        // The number list comes back empty, so the action ends with a message. The count below
        // shows that it asked the server once and that the calls before it did not ask.
        QVERIFY(!awaitSync(ContactActions(*m_env.container, {}).message(QStringLiteral("1002"), m_bar.get())));
        QCOMPARE(m_bar->text(), QStringLiteral("No phone number configured for messaging"));
        QCOMPARE(m_server.count(ApiEndpoints::smsPhoneNumbers), 1);
    }
};

// Creates a GUI or widgets application, depending on the Qt modules linked, where the other two
// tests use the GUI-less macro.
QTEST_MAIN(TestContactScreens)
#include "tst_contact_screens.moc"
