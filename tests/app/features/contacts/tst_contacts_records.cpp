// Contact records: readers over their edge cases, the derived names and
// initials, the form bodies, presence parsing and the query key.

#include "core/utils/JsonReader.h"
#include "features/contacts/data/Contact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace corvane;

namespace {
// A document that fails to parse gives an empty object here, so a typo in a row's JSON shows up as
// missing keys and not as a parse error.
QJsonObject parse(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// Turns a throwing reader into a yes or no. Only JsonReadError counts as a refusal; another
// exception type passes through and fails the test run. The return value of `read` is dropped, so
// callers that need the record assign it inside their lambda.
template <class F>
bool reads(F read) {
    try {
        read();
        return true;
    } catch (const JsonReadError &) {
        return false;
    }
}
} // namespace

// Qt Test runs each private slot as a test. A slot named with the suffix _data fills the table for
// the slot of the same name, which then runs once per row and fetches the columns by name and
// type, so addColumn and QFETCH must agree.
class TestContactsRecords : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each refused row differs from an acceptable contact in one respect, which keeps the cause of
    // a failure plain. The type column is not looked at for refused rows, hence their empty text.
    void contactReader_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("type");  // when valid
        QTest::newRow("required keys") << QByteArray(R"({"id":1,"first_name":"Ann","phone_number":"1"})") << true << "personal";
        // A whole number written as 12.0 is still an integer to the reader, and a null type gives
        // the same default as an absent one.
        QTest::newRow("id 12.0, type null")
            << QByteArray(R"({"id":12.0,"type":null,"first_name":"Ann","phone_number":"1"})") << true << "personal";
        QTest::newRow("shared") << QByteArray(R"({"id":1,"type":"shared","first_name":"A","phone_number":"1"})") << true << "shared";
        QTest::newRow("unknown type") << QByteArray(R"({"id":1,"type":"business","first_name":"A","phone_number":"1"})") << false << "";
        QTest::newRow("type case matters") << QByteArray(R"({"id":1,"type":"Shared","first_name":"A","phone_number":"1"})") << false << "";
        QTest::newRow("missing first name") << QByteArray(R"({"id":1,"phone_number":"1"})") << false << "";
        QTest::newRow("null phone") << QByteArray(R"({"id":1,"first_name":"A","phone_number":null})") << false << "";
        QTest::newRow("number as phone") << QByteArray(R"({"id":1,"first_name":"A","phone_number":5550100})") << false << "";
        QTest::newRow("custom fields a list")
            << QByteArray(R"({"id":1,"first_name":"A","phone_number":"1","custom_fields":[]})") << false << "";
        QTest::newRow("user id as text") << QByteArray(R"({"id":1,"first_name":"A","phone_number":"1","user_id":"3"})") << false << "";
        // Month 13 does not exist. The bad date refuses the whole contact; it is not read as an
        // absent date.
        QTest::newRow("bad date") << QByteArray(R"({"id":1,"first_name":"A","phone_number":"1","updated_at":"2026-13-45"})") << false << "";
    }
    void contactReader() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QString, type);
        Contact contact;
        // The assignment happens only if the reader returns, so after a refusal `contact` is still
        // the default one and its type says nothing about the row.
        QCOMPARE(reads([&] { contact = Contact::fromJson(parse(json)); }), valid);
        if (valid)
            QCOMPARE(toString(contact.type), type);
    }

    void contactWritesAllKeysAndReadsBack() {
        const Contact c = Contact::fromJson(parse(R"({"id":3,"type":"shared","first_name":"Ann","last_name":"Lee",
            "phone_number":"+1555","is_favorite":true,"custom_fields":{"vip":true},"tenant_id":1.0,
            "created_at":"2026-01-02T03:04:05Z"})"));
        const QJsonObject json = c.toJson();
        // Only nine keys went in, so the other 13 must be written for fields without a value too.
        // A key added to or removed from toJson changes this count.
        QCOMPARE(json.size(), 22);
        QCOMPARE(json.value("type").toString(), QStringLiteral("shared"));
        QVERIFY(json.value("email").isNull());
        // Reading back also proves that the reader accepts the nulls which toJson writes for unset
        // fields.
        QVERIFY(Contact::fromJson(json) == c);
        QVERIFY(!Contact::fromJson(parse(R"({"id":1,"first_name":"A","phone_number":"1","is_favorite":null})")).isFavorite);
    }

    // Rows leave out the id, first name and phone number, which the test adds. The added first
    // name is the lower-case "ann", so expected initials such as "AL" show that initials are
    // upper-cased while the display name "ann lee" keeps its case.
    void computedNames_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("initials");
        QTest::newRow("server texts") << QByteArray(R"({"display_name":"Dr Ann","full_name":"Ann Lee","initials":"DA"})")
                                      << "Dr Ann" << "DA";
        // An empty display_name counts as absent: the full name is used next, ahead of joining
        // first and last name.
        QTest::newRow("empty display name") << QByteArray(R"({"display_name":"","full_name":"Ann Lee","last_name":"lee"})")
                                            << "Ann Lee" << "AL";
        QTest::newRow("first name only, null last") << QByteArray(R"({"last_name":null})") << "ann" << "A";
        // Empty initials from the server are replaced by computed ones, and an empty last name
        // leaves no trailing blank after "ann".
        QTest::newRow("empty last name") << QByteArray(R"({"last_name":"","initials":""})") << "ann" << "A";
        QTest::newRow("first and last") << QByteArray(R"({"last_name":"lee"})") << "ann lee" << "AL";
    }
    void computedNames() {
        QFETCH(QByteArray, json);
        QFETCH(QString, displayName);
        QFETCH(QString, initials);
        QJsonObject o = parse(json);
        // These keys have to be in the object before fromJson, which refuses a contact without a
        // first name or phone number.
        o.insert("id", 1);
        o.insert("first_name", "ann");
        o.insert("phone_number", "1");
        const Contact c = Contact::fromJson(o);
        QCOMPARE(c.computedDisplayName(), displayName);
        QCOMPARE(c.computedInitials(), initials);
    }

    // Fills the record directly, without the reader, to reach the fallbacks for an empty first
    // name: the last name stands alone with no leading blank, and with neither name both results
    // are empty.
    void computedNamesWithEmptyFirstName() {
        Contact c;
        c.lastName = QStringLiteral("lee");
        QCOMPARE(c.computedDisplayName(), QStringLiteral("lee"));
        QCOMPARE(c.computedInitials(), QStringLiteral("L"));
        c.lastName.reset();
        QCOMPARE(c.computedDisplayName(), QString());
        QCOMPARE(c.computedInitials(), QString());
    }

    void inputBodiesWriteEveryKey() {
        CreateContactInput create(ContactType::shared);
        create.firstName = QStringLiteral("Ann");
        create.phoneNumber = QStringLiteral("+1555");
        const QJsonObject body = create.toJson();
        // QJsonObject returns its keys sorted, so this list must stay in alphabetical order. Of
        // the 11 keys, three have values here and the remaining eight are checked for null below.
        QCOMPARE(body.keys(), (QStringList{"address", "company", "email", "first_name", "is_favorite", "last_name",
                                           "mobile_number", "notes", "phone_number", "title", "type"}));
        QCOMPARE(body.value("type").toString(), QStringLiteral("shared"));
        // A missing key yields an undefined value, for which isNull() is false. The loop therefore
        // tells a key written as null from one left out.
        for (const QString key : {"address", "company", "email", "is_favorite", "last_name", "mobile_number", "notes", "title"})
            QVERIFY2(body.value(key).isNull(), qPrintable(key));

        UpdateContactInput update;
        update.firstName = QStringLiteral("Ann");
        update.phoneNumber = QStringLiteral("+1555");
        update.isFavorite = false;
        QVERIFY(update.toJson().value("type").isNull());
        // An explicit false must reach the body as false and not be mistaken for an unset flag,
        // which would be written as null.
        QCOMPARE(update.toJson().value("is_favorite"), QJsonValue(false));
    }

    void pages_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        // The total of 60 beside an empty list is accepted: the reader does not compare the counts
        // with the data.
        QTest::newRow("complete") << QByteArray(R"({"data":[],"current_page":1.0,"last_page":2,"per_page":50,"total":60})") << true;
        QTest::newRow("missing total") << QByteArray(R"({"data":[],"current_page":1,"last_page":2,"per_page":50})") << false;
        QTest::newRow("missing data") << QByteArray(R"({"current_page":1,"last_page":2,"per_page":50,"total":0})") << false;
        QTest::newRow("page as text") << QByteArray(R"({"data":[],"current_page":"1","last_page":2,"per_page":50,"total":0})") << false;
        // The contact lacks its phone number. One bad entry refuses the whole page; it is not
        // skipped.
        QTest::newRow("bad contact fails the list")
            << QByteArray(R"({"data":[{"id":1,"first_name":"A"}],"current_page":1,"last_page":1,"per_page":50,"total":1})") << false;
    }
    void pages() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QCOMPARE(reads([&] { PaginatedContacts::fromJson(parse(json)); }), valid);
    }

    // A list that is null (recent) or absent (frequent) reads as empty, but a listed contact with
    // missing keys still makes the read throw.
    void quickAccess() {
        const auto q = QuickAccessContacts::fromJson(
            parse(R"({"favorites":[{"id":1,"first_name":"A","phone_number":"1"}],"recent":null})"));
        QCOMPARE(q.favorites.size(), 1);
        QVERIFY(q.recent.isEmpty() && q.frequent.isEmpty());
        QVERIFY(!reads([] { QuickAccessContacts::fromJson(parse(R"({"frequent":[{"id":1}]})")); }));
        QVERIFY(QuickAccessContacts::fromJson(q.toJson()) == q);
    }

    void teamMembers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QString>("status");
        // Initials take the first and the last word, so "Mary Ann Smith" gives "MS" and the middle
        // name is passed over.
        QTest::newRow("three names") << QByteArray(R"({"id":1,"name":"Mary Ann Smith","presence":{"status":"on_call"}})")
                                     << true << "Mary Ann Smith" << "MS" << "on_call";
        QTest::newRow("one name") << QByteArray(R"({"id":1,"name":"bob","presence":{"status":"dnd"}})") << true << "bob" << "B" << "dnd";
        // An empty name stays empty and gets "?" as initials, whereas the null name in the next
        // row becomes "Unknown" and so gets "U".
        QTest::newRow("empty name") << QByteArray(R"({"id":1,"name":"","presence":{}})") << true << "" << "?" << "offline";
        QTest::newRow("null name, no presence") << QByteArray(R"({"id":1,"name":null})") << true << "Unknown" << "U" << "offline";
        // A status outside the known set falls back to offline without refusing the member. A
        // presence of the wrong JSON type, as in the last row, does refuse it.
        QTest::newRow("unlisted status") << QByteArray(R"({"id":1,"name":"A B","presence":{"status":"lunch"}})")
                                         << true << "A B" << "AB" << "offline";
        QTest::newRow("status case matters") << QByteArray(R"({"id":1,"name":"A","presence":{"status":"Busy"}})")
                                             << true << "A" << "A" << "offline";
        // The name is kept with its blanks as sent; only the initials ignore leading, trailing and
        // repeated ones.
        QTest::newRow("extra blanks") << QByteArray(R"({"id":1,"name":"  ann   lee ","presence":{"status":"away"}})")
                                      << true << "  ann   lee " << "AL" << "away";
        QTest::newRow("id 3.5") << QByteArray(R"({"id":3.5,"name":"A"})") << false << "" << "" << "";
        QTest::newRow("id as text") << QByteArray(R"({"id":"3","name":"A"})") << false << "" << "" << "";
        QTest::newRow("presence a text") << QByteArray(R"({"id":3,"presence":"available"})") << false << "" << "" << "";
    }
    void teamMembers() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QFETCH(QString, status);
        TeamMember member;
        QCOMPARE(reads([&] { member = TeamMember::fromJson(parse(json)); }), valid);
        if (!valid)
            return;
        QCOMPARE(member.name, name);
        QCOMPARE(member.initials(), initials);
        QCOMPARE(toString(member.status), status);
    }

    void teamPresence_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("users");
        QTest::newRow("counts as integers") << QByteArray(R"({"users":[{"id":2}],"total_users":1,"online_count":0})") << true << 1;
        QTest::newRow("null counts, no users") << QByteArray(R"({"total_users":null})") << true << 0;
        QTest::newRow("count as text") << QByteArray(R"({"users":[],"total_users":"1"})") << false << 0;
        QTest::newRow("count not whole") << QByteArray(R"({"users":[],"online_count":1.5})") << false << 0;
    }
    void teamPresence() {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QFETCH(int, users);
        TeamPresenceResponse response;
        QCOMPARE(reads([&] { response = TeamPresenceResponse::fromJson(parse(json)); }), valid);
        // Compared for refused rows as well: the failed read leaves the default response, whose
        // user list is empty, so those rows expect 0.
        QCOMPARE(response.users.size(), users);
    }

    void listParamsKeys() {
        const ContactsListParams a{QStringLiteral("an"), 50};
        QVERIFY(a == (ContactsListParams{QStringLiteral("an"), 50}));
        QCOMPARE(a.familyKey(), (ContactsListParams{QStringLiteral("an"), 50}.familyKey()));
        // These five differ in the text or the number alone. An absent text and an empty one must
        // not share a key, and neither may the punctuation "|~" collide with another entry.
        const QStringList keys{a.familyKey(), ContactsListParams{QStringLiteral("an"), 20}.familyKey(),
                               ContactsListParams{std::nullopt, 50}.familyKey(), ContactsListParams{QString(""), 50}.familyKey(),
                               ContactsListParams{QStringLiteral("|~"), 50}.familyKey()};
        // A set merges equal strings, so its size falls below five as soon as two keys collide.
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    }
};

QTEST_GUILESS_MAIN(TestContactsRecords)
#include "tst_contacts_records.moc"
