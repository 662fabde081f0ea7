// Contacts against the devpbx demo tenant: a contact created, changed,
// favoured and deleted through the form while the screens' queries watch,
// and the colleagues' presence.

#include "../calls/DataTestSupport.h"

#include "features/contacts/domain/ContactFormNotifier.h"
#include "features/contacts/domain/ContactQueries.h"

#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {
// Signs in to a running devpbx server, builds a container with the token and keeps queries alive
// in Watched objects while the form changes a contact on that server. watch() ties a Watched
// object to a provider, and the tests then poll value() until the change has come through. The
// steps of the contact test form a chain: the later ones use the id that the create step saved,
// and the last ones delete the contact again. The presence test only reads.
template <class T>
struct Watched {
    // Replaced by the listener when the container reports another query, so value() reads from the
    // latest one.
    std::shared_ptr<AsyncQuery<T>> query;
    // Keeps the query watched. Once it is gone the container may discard the query and its result.
    Subscription subscription;
    // Reads the live state, not a copy, and needs watch() to have set the query first.
    const AsyncValue<T> &value() const { return query->state(); }
};

template <class T>
void watch(Container &container, Watched<T> &w, const Provider<AsyncQuery<T>> &provider) {
    // The listener keeps a reference to w, so w must stay in place for as long as it is
    // subscribed.
    w.subscription = container.listen(provider, [&w](const std::shared_ptr<AsyncQuery<T>> &query) { w.query = query; });
    // Sets the query before watch() returns, so value() can be used without waiting for a first
    // notification.
    w.query = container.read(provider);
}

// Also false when there is no value yet, so a negative answer means "not in the list" only once
// loading has ended without an error. The callers check that first.
bool holds(const AsyncValue<PaginatedContacts> &list, const QString &firstName) {
    if (!list.value)
        return false;
    return std::any_of(list.value->data.begin(), list.value->data.end(),
                       [&](const Contact &c) { return c.firstName == firstName; });
}
} // namespace

class TestContactsDevpbx : public QObject {
    Q_OBJECT

    QString m_baseUrl;

private Q_SLOTS:
    void initTestCase() {
        m_baseUrl = devpbxBaseUrl();
        // A failure here makes QTest skip the test slots, so they can rely on a base URL being
        // set.
        QVERIFY2(!m_baseUrl.isEmpty(), "the devpbx fixture is not running");
    }

    void formChangesShowInWatchedQueries() {
        const QString token = signIn(m_baseUrl, QStringLiteral("ben@northwind.test"));
        QVERIFY(!token.isEmpty());
        DataTestEnv env = makeDataTestEnv(m_baseUrl, token);
        Container &container = *env.container;
        // The last five digits of the clock in milliseconds, so 1700000012345 gives Zelda12345.
        // This keeps the contact apart from one that an earlier run may have left on the server.
        const QString name = QStringLiteral("Zelda%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);

        Watched<PaginatedContacts> search;
        Watched<QuickAccessContacts> quick;
        // Searches for the very name about to be created: the list starts without it, and the new
        // contact cannot be hidden on a later page.
        watch(container, search, contactsListProvider(ContactsListParams{name, 50}));
        watch(container, quick, quickAccessContactsProvider);
        QTRY_VERIFY(!search.value().isLoading() && !quick.value().isLoading());
        QVERIFY2(!search.value().hasError(), qPrintable(search.value().error));
        QVERIFY(!holds(search.value(), name));

        auto form = container.read(contactFormProvider);
        CreateContactInput create(ContactType::personal);
        create.firstName = name;
        create.lastName = QStringLiteral("Data");
        create.phoneNumber = QStringLiteral("+15550142424");
        QVERIFY(awaitSync(form->createContact(create)));
        // A copy, because the operations that follow replace the form's state while the id is
        // needed to the end.
        const Contact saved = *form->state().savedContact;
        QCOMPARE(saved.computedDisplayName(), name + QStringLiteral(" Data"));
        QVERIFY(!saved.company);
        QTRY_VERIFY(holds(search.value(), name));

        Watched<Contact> one;
        watch(container, one, contactByIdProvider(saved.id));
        QTRY_VERIFY(!one.value().isLoading());
        QCOMPARE(one.value().value->phoneNumber, QStringLiteral("+15550142424"));

        UpdateContactInput update;
        update.firstName = name;
        // Name and number are given together with the company because an update replaces the whole
        // contact; what is left out is cleared, as lastName shows below.
        update.phoneNumber = QStringLiteral("+15550142425");
        update.company = QStringLiteral("Acme");
        QVERIFY(awaitSync(form->updateContact(saved.id, update)));
        // During the refetch there may be no value, and the macro evaluates this again and again;
        // the empty contact stands in until one arrives. After it passes, the next lines can
        // dereference the value directly.
        QTRY_COMPARE(one.value().value.value_or(Contact()).phoneNumber, QStringLiteral("+15550142425"));
        QCOMPARE(one.value().value->company.value_or(QString()), QStringLiteral("Acme"));
        QVERIFY(!one.value().value->lastName);  // absent in the update: cleared

        QVERIFY(awaitSync(form->toggleFavorite(saved.id)));
        QTRY_VERIFY(quick.value().value
                    && std::any_of(quick.value().value->favorites.begin(), quick.value().value->favorites.end(),
                                   [&](const Contact &c) { return c.id == saved.id; }));
        QTRY_VERIFY(one.value().value && one.value().value->isFavorite);

        QVERIFY(awaitSync(form->deleteContact(saved.id)));
        // Waiting for the end of loading matters here: without a value holds() is false as well
        // and would pass before the new list is in.
        QTRY_VERIFY(!search.value().isLoading() && !holds(search.value(), name));

        // A second delete is refused by the server.
        QVERIFY(!awaitSync(form->deleteContact(saved.id)));
        QCOMPARE(form->state().error.value_or("<none>"), QStringLiteral("AppException(NOT_FOUND): Contact not found"));
    }

    void teamPresence() {
        const QString token = signIn(m_baseUrl, QStringLiteral("chloe@northwind.test"));
        QVERIFY(!token.isEmpty());
        DataTestEnv env = makeDataTestEnv(m_baseUrl, token);
        Watched<TeamPresenceResponse> team;
        watch(*env.container, team, teamPresenceProvider);
        QTRY_VERIFY(!team.value().isLoading());
        QVERIFY2(!team.value().hasError(), qPrintable(team.value().error));
        const QList<TeamMember> users = team.value().value->users;
        // A lower bound, so colleagues added to the tenant do not break the test.
        QVERIFY(users.size() >= 9);
        const auto member = [&](const QString &extension) {
            // The extension has to belong to one of the users, because the result of the search is
            // dereferenced at once.
            return *std::find_if(users.begin(), users.end(), [&](const TeamMember &m) { return m.extension == extension; });
        };
        QCOMPARE(member(QStringLiteral("1001")).initials(), QStringLiteral("AM"));
        // The list leaves out the user who is signed in.
        QVERIFY(std::none_of(users.begin(), users.end(), [](const TeamMember &m) { return m.name == QLatin1String("Chloe Nguyen"); }));
    }
};

// Needs an event loop for the network but no window, so a core application is enough.
QTEST_GUILESS_MAIN(TestContactsDevpbx)
#include "tst_contacts_devpbx.moc"
