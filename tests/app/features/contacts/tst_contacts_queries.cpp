// The cached contact queries and the contact form against a loopback server:
// one request per key however many watch it, discarding when unwatched,
// refetching on invalidation, error states, and the form's invalidations.

#include "../calls/DataTestSupport.h"

#include "features/contacts/domain/ContactFormNotifier.h"
#include "features/contacts/domain/ContactQueries.h"

#include <QHttpServerResponse>
#include <QJsonArray>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {
// Watches cached queries on a container and compares the states they pass through with the
// requests a loopback server has logged. Seen collects the states and watch() connects it to a
// provider; the form is read from the same container, so its changes reach the watched queries
// there. Fields of the test object steer the handlers, and init() resets those fields, the log and
// the container before each test. Several tests clear the log once the first loads have ended, so
// that the counts after it belong to the operation alone.
QJsonObject contactJson(qint64 id, const QString &first) {
    return {{"id", id}, {"type", "personal"}, {"first_name", first}, {"phone_number", "+1555000"}};
}

// One page holding all the data, with the total taken from its size, so a caller cannot make the
// two disagree.
QJsonObject page(const QJsonArray &data) {
    return {{"data", data}, {"current_page", 1}, {"last_page", 1}, {"per_page", 50}, {"total", data.size()}};
}

// Collects the values a listener sees.
template <class T>
struct Seen {
    // One entry for the state at the time of watch() and one for each notification after it, the
    // latest at the end.
    QList<AsyncValue<T>> values;
    // Declared after values and so destroyed before it: the listener is disconnected while the
    // list it appends to still exists.
    Subscription subscription;
    // Needs at least one entry, which watch() adds before it returns.
    const AsyncValue<T> &last() const { return values.last(); }
};
} // namespace

class TestContactsQueries : public QObject {
    Q_OBJECT

    LoopbackServer m_server;
    // Replaced in init(), which drops the earlier container together with the queries cached in
    // it.
    DataTestEnv m_env;
    // Applies to listing only; the handler deals with a POST before it looks at this.
    int m_listStatus = 200;
    // Chooses whether a single contact is sent inside a "data" object or as the whole body.
    bool m_wrapContact = true;
    // The body of the latest request to the contacts path, a GET included. A list fetched after a
    // create would overwrite it, so it is read only where no refetch follows.
    QByteArray m_lastBody;

    // Subscribes first and reads afterwards, so no change can fall between the two. The listener
    // keeps a reference to seen, which must stay in place while subscribed.
    template <class T>
    void watch(Seen<T> &seen, const Provider<AsyncQuery<T>> &provider) {
        seen.subscription = m_env.container->listen(provider, [&seen](const std::shared_ptr<AsyncQuery<T>> &query) {
            seen.values << query->state();
        });
        // Records the state at the start, normally loading, so that last() works before the first
        // notification.
        seen.values << m_env.container->read(provider)->state();
    }

private Q_SLOTS:
    void initTestCase() {
        auto &server = m_server.server;
        server.route(ApiEndpoints::contacts, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            m_lastBody = request.body();
            if (request.method() == QHttpServerRequest::Method::Post) {
                // A missing or null first name reads as an empty string and is refused. This reply
                // has its text under "error", while the failing list below uses "message"; the
                // tests expect both to end up in the error shown.
                if (QJsonDocument::fromJson(request.body()).object().value("first_name").toString().isEmpty())
                    return QHttpServerResponse(QJsonObject{{"error", "The first name field is required."}},
                                               QHttpServerResponder::StatusCode(422));
                return QHttpServerResponse(QJsonObject{{"data", contactJson(9, "New")}},
                                           QHttpServerResponder::StatusCode::Created);
            }
            if (m_listStatus != 200)
                return QHttpServerResponse(QJsonObject{{"message", "Contacts"}}, QHttpServerResponder::StatusCode(m_listStatus));
            // The same two contacts whatever the search, since the tests compare requests and
            // states and not the filtering.
            return QHttpServerResponse(page({contactJson(1, "Ann"), contactJson(2, "Bob")}));
        });
        server.route(ApiEndpoints::contactsQuickAccess, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            return QHttpServerResponse(QJsonObject{{"favorites", QJsonArray{contactJson(1, "Ann")}}});
        });
        server.route(QStringLiteral("/api/v1/mobile/contacts/<arg>"), [this](qint64 id, const QHttpServerRequest &request) {
            m_server.record(request);
            if (request.method() == QHttpServerRequest::Method::Delete)
                return QHttpServerResponse(QJsonObject{{"message", "Contact deleted"}});
            // Only an update answers with "Changed", so the name tells its reply from that of a
            // fetch.
            const QJsonObject contact = contactJson(id, request.method() == QHttpServerRequest::Method::Put ? "Changed" : "Ann");
            return QHttpServerResponse(m_wrapContact ? QJsonObject{{"data", contact}} : contact);
        });
        // Recorded under its own path, so a toggle does not add to the count of /contacts/<id>.
        server.route(QStringLiteral("/api/v1/mobile/contacts/<arg>/favorite"), [this](qint64 id, const QHttpServerRequest &request) {
            m_server.record(request);
            return QHttpServerResponse(QJsonObject{{"data", QJsonObject{{"id", id}, {"is_favorite", true}}}});
        });
        QVERIFY(m_server.listen());
    }

    void init() {
        m_server.requests.clear();
        m_listStatus = 200;
        m_wrapContact = true;
        m_env = makeDataTestEnv(m_server.baseUrl(), QStringLiteral("token"));
    }

    void watchersOfOneKeyShareOneRequest() {
        const auto key = contactsListProvider(ContactsListParams{QStringLiteral("an"), 50});
        Seen<PaginatedContacts> first, second, other;
        watch(first, key);
        // Built anew from equal parameters and not from the variable above: keys are compared by
        // value, so both watchers get the same query.
        watch(second, contactsListProvider(ContactsListParams{QStringLiteral("an"), 50}));
        QVERIFY(first.last().isLoading());
        QTRY_VERIFY(!first.last().isLoading());
        QTRY_VERIFY(!second.last().isLoading());
        // Checked after both have finished loading, when a second request would have been logged.
        QCOMPARE(m_server.count(ApiEndpoints::contacts), 1);
        QCOMPARE(m_server.requests.first(), ApiEndpoints::contacts + QStringLiteral("?search=an&per_page=50"));
        QCOMPARE(first.last().value->data.size(), 2);
        QVERIFY(first.last() == second.last());

        // Another key is another query.
        watch(other, contactsListProvider(ContactsListParams{std::nullopt, 50}));
        QTRY_VERIFY(!other.last().isLoading());
        QCOMPARE(m_server.count(ApiEndpoints::contacts), 2);
        QCOMPARE(m_server.requests.last(), ApiEndpoints::contacts + QStringLiteral("?per_page=50"));
    }

    void unwatchedQueriesAreDiscardedAndFetchAgain() {
        const auto key = contactsListProvider(ContactsListParams{std::nullopt, 20});
        {
            // The inner block ends the only subscription when seen is destroyed.
            Seen<PaginatedContacts> seen;
            watch(seen, key);
            QTRY_VERIFY(!seen.last().isLoading());
        }
        // Waited for, because the query need not be gone at the moment the last watcher leaves.
        QTRY_VERIFY(!m_env.container->exists(key));
        Seen<PaginatedContacts> again;
        watch(again, key);
        // Loading again, not the earlier result, shows that nothing was kept; the second request
        // confirms it.
        QVERIFY(again.last().isLoading());
        QTRY_VERIFY(!again.last().isLoading());
        QCOMPARE(m_server.count(ApiEndpoints::contacts), 2);
    }

    void queryDiscardedWhileFetching() {
        const auto key = contactByIdProvider(5);
        // The shared pointer from read() ends with this statement. The QPointer does not keep the
        // query alive and turns null when it is deleted, which makes the discarding visible.
        QPointer<ContactQuery> query = m_env.container->read(key).get();  // nothing watches it
        QTRY_VERIFY(query.isNull());
        // The request still reaches the server although its query is gone, so its answer has
        // nobody to go to.
        QTRY_COMPARE(m_server.count(QStringLiteral("/api/v1/mobile/contacts/5")), 1);
        // The late answer finds no query; the next watcher starts afresh.
        Seen<Contact> seen;
        watch(seen, key);
        QTRY_VERIFY(!seen.last().isLoading());
        QCOMPARE(seen.last().value->id, 5);
    }

    void errorsAndRetry() {
        // Set before watch(), which starts the first fetch.
        m_listStatus = 500;
        Seen<PaginatedContacts> seen;
        watch(seen, contactsListProvider(ContactsListParams{std::nullopt, 50}));
        QTRY_VERIFY(seen.last().hasError());
        QCOMPARE(seen.last().error, QStringLiteral("AppException(SERVER_ERROR): Contacts"));

        // Retry is an invalidation: the watched query fetches again.
        m_listStatus = 200;
        // Given without parameters, the invalidation covers the list queries of whatever key; the
        // one watched here was made with a limit of 50.
        m_env.container->invalidate(contactsListProvider);
        // Checked without waiting: the state goes back to loading within the invalidate() call
        // itself.
        QVERIFY(seen.last().isLoading());
        QTRY_VERIFY(!seen.last().isLoading());
        QVERIFY(!seen.last().hasError());
        QCOMPARE(m_server.count(ApiEndpoints::contacts), 2);
    }

    void contactBodyWrappedOrBare_data() {
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("under data") << true;
        QTest::newRow("bare") << false;
    }
    void contactBodyWrappedOrBare() {
        QFETCH(bool, wrapped);
        // Has to be set before the query is watched, because the handler reads it when the request
        // arrives.
        m_wrapContact = wrapped;
        Seen<Contact> seen;
        watch(seen, contactByIdProvider(7));
        QTRY_VERIFY(!seen.last().isLoading());
        QVERIFY2(!seen.last().hasError(), qPrintable(seen.last().error));
        QCOMPARE(seen.last().value->id, 7);
        QCOMPARE(seen.last().value->firstName, QStringLiteral("Ann"));
    }

    // The second column says whether the query for contact 1 is fetched again. It is false for
    // delete, as that contact no longer exists, and for create, which concerns another one.
    void formChangesRefetchWatchedQueries_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("contactRefetched");
        QTest::newRow("create") << "create" << false;
        QTest::newRow("update") << "update" << true;
        QTest::newRow("delete") << "delete" << false;
        QTest::newRow("favorite") << "favorite" << true;
    }
    void formChangesRefetchWatchedQueries() {
        QFETCH(QString, operation);
        QFETCH(bool, contactRefetched);
        // Two list keys, so one change brings two list requests. A create adds its own POST on the
        // same path and makes three.
        Seen<PaginatedContacts> list, search;
        Seen<QuickAccessContacts> quick;
        Seen<Contact> one, unrelated;
        watch(list, contactsListProvider(ContactsListParams{std::nullopt, 50}));
        watch(search, contactsListProvider(ContactsListParams{QStringLiteral("b"), 50}));
        watch(quick, quickAccessContactsProvider);
        watch(one, contactByIdProvider(1));
        watch(unrelated, contactByIdProvider(2));
        // All five must have finished before the log is cleared, or a late first load would be
        // counted as a refetch.
        QTRY_VERIFY(!list.last().isLoading() && !search.last().isLoading() && !quick.last().isLoading()
                    && !one.last().isLoading() && !unrelated.last().isLoading());
        m_server.requests.clear();

        auto form = m_env.container->read(contactFormProvider);
        bool ok = false;
        if (operation == QLatin1String("create")) {
            CreateContactInput input;
            input.firstName = QStringLiteral("New");
            input.phoneNumber = QStringLiteral("+1555");
            ok = awaitSync(form->createContact(input));
            QCOMPARE(form->state().savedContact->id, 9);
        } else if (operation == QLatin1String("update")) {
            UpdateContactInput input;
            input.firstName = QStringLiteral("Changed");
            input.phoneNumber = QStringLiteral("+1555");
            ok = awaitSync(form->updateContact(1, input));
            QCOMPARE(form->state().savedContact->firstName, QStringLiteral("Changed"));
        } else if (operation == QLatin1String("delete")) {
            ok = awaitSync(form->deleteContact(1));
        } else {
            ok = awaitSync(form->toggleFavorite(1));
        }
        QVERIFY(ok);
        QVERIFY(!form->state().isLoading);
        QVERIFY(!form->state().error);

        // Both lists and the quick-access lists fetch again; the contact
        // query only for update and favourite; other contacts never.
        QTRY_COMPARE(m_server.count(ApiEndpoints::contacts), 2 + (operation == QLatin1String("create") ? 1 : 0));
        QTRY_COMPARE(m_server.count(ApiEndpoints::contactsQuickAccess), 1);
        // Lets a refetch of contact 1 finish, so that the count below includes it.
        QTRY_VERIFY(!list.last().isLoading() && !quick.last().isLoading() && !one.last().isLoading());
        // Adds the refetch to the operation's own request: create 0, update 2 (the PUT and the
        // fetch), delete 1 (the DELETE), favourite 1 (the fetch, as the toggle has its own path).
        QCOMPARE(m_server.count(QStringLiteral("/api/v1/mobile/contacts/1")),
                 (contactRefetched ? 1 : 0) + (operation == QLatin1String("update") || operation == QLatin1String("delete") ? 1 : 0));
        QCOMPARE(m_server.count(QStringLiteral("/api/v1/mobile/contacts/2")), 0);
    }

    void formFailureKeepsErrorAndCaches() {
        Seen<PaginatedContacts> list;
        watch(list, contactsListProvider(ContactsListParams{std::nullopt, 50}));
        QTRY_VERIFY(!list.last().isLoading());
        m_server.requests.clear();

        auto form = m_env.container->read(contactFormProvider);
        CreateContactInput input;  // no first name: the server refuses
        input.phoneNumber = QStringLiteral("+1555");
        QVERIFY(!awaitSync(form->createContact(input)));
        // The code is null here, where the 500 in errorsAndRetry gave SERVER_ERROR; the text still
        // comes from the reply.
        QCOMPARE(form->state().error.value_or("<none>"), QStringLiteral("AppException(null): The first name field is required."));
        QVERIFY(!form->state().isLoading);
        QVERIFY(!form->state().savedContact);
        // Looks at the whole log, not one path, so a refetch of whatever query would show.
        QCOMPARE(m_server.requests.size(), 1);  // nothing refetched

        // The body carried all eleven keys, unused ones as null.
        const QJsonObject body = QJsonDocument::fromJson(m_lastBody).object();
        QCOMPARE(body.size(), 11);
        // isNull() is false for a missing key, so this also proves that company was sent.
        QVERIFY(body.value("company").isNull());

        // The next operation starts without the old error.
        input.firstName = QStringLiteral("New");
        // The same input with only the name added, so the refusal left nothing behind in the form
        // that blocks the next try.
        QVERIFY(awaitSync(form->createContact(input)));
        QVERIFY(!form->state().error);
    }
};

// These tests need an event loop but no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestContactsQueries)
#include "tst_contacts_queries.moc"
