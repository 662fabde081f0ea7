// The rules of the contacts views: presence styles, the team list's order
// and header, the empty texts, the search sheet's hand-over, the forms'
// pre-fills, checks and bodies, the addresses the detail sheet opens, and the
// names and initials the rows show for awkward contacts.

#include "features/contact_screens/domain/ContactRules.h"
#include "features/contact_screens/presentation/ContactRowsModels.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using namespace corvane::ContactRules;

namespace {
// The extension defaults to "1" for tests that do not care about it; passing std::nullopt makes a
// member without one.
TeamMember member(qint64 id, const QString &name, PresenceStatus status, std::optional<QString> ext = QStringLiteral("1")) {
    TeamMember m;
    m.id = id;
    m.name = name;
    m.status = status;
    m.extension = std::move(ext);
    return m;
}

// Keeps the order of the members, so one comparison with a string list checks both who is shown
// and in what order.
QStringList names(const QList<TeamMember> &members) {
    QStringList out;
    for (const TeamMember &m : members)
        out << m.name;
    return out;
}

// Lays the given keys over a minimal contact with id 1, an empty first name and the number "555".
// insert replaces a key that is already there, so a test names only what it is about. The "555"
// expected in the row line tests comes from here.
Contact contact(const QJsonObject &json) {
    QJsonObject full{{"id", 1}, {"first_name", ""}, {"phone_number", "555"}};
    for (auto it = json.begin(); it != json.end(); ++it)
        full.insert(it.key(), it.value());
    return Contact::fromJson(full);
}
} // namespace

// Qt Test runs each private slot as a test, and a slot with a partner ending in _data once for
// each of its rows. The name and type in QFETCH must match the addColumn call; a mismatch shows
// only when the test runs, not when it is compiled.
class TestContactRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void presenceStyles_data() {
        QTest::addColumn<PresenceStatus>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<quint32>("rgba");
        // Colours are written as alpha, red, green and blue, so the leading FF means fully opaque.
        // The u suffix keeps the value unsigned, as the quint32 column needs.
        QTest::newRow("available") << PresenceStatus::available << "Available" << 0xFF34C759u;
        QTest::newRow("busy") << PresenceStatus::busy << "Busy" << 0xFFFF3B30u;
        QTest::newRow("away") << PresenceStatus::away << "Away" << 0xFFFFCC00u;
        QTest::newRow("dnd") << PresenceStatus::dnd << "Do Not Disturb" << 0xFFAF52DEu;
        QTest::newRow("on call") << PresenceStatus::onCall << "On a Call" << 0xFF007AFFu;
        QTest::newRow("offline") << PresenceStatus::offline << "Offline" << 0xFF8E8E93u;
    }
    void presenceStyles() {
        QFETCH(PresenceStatus, status);
        QFETCH(QString, label);
        QFETCH(quint32, rgba);
        const PresenceStyle style = presenceStyle(status);
        QCOMPARE(style.label, label);
        QCOMPARE(style.color.rgba(), rgba);
        // Only asks that there is an icon, so an icon can be swapped without touching this test,
        // while a label or colour cannot.
        QVERIFY(!style.icon.isEmpty());
    }

    // Online first, then offline; each by name with upper case before lower
    // case; the signed-in user left out and not counted.
    void teamOrderAndHeader() {
        const QList<TeamMember> team{member(1, "bob", PresenceStatus::available),
                                     member(2, "Aaron", PresenceStatus::offline),
                                     member(3, "Alice", PresenceStatus::available),
                                     member(4, "Me", PresenceStatus::busy),
                                     member(5, "Zed", PresenceStatus::onCall),
                                     member(6, "Ben", PresenceStatus::offline, std::nullopt)};
        // Id 4 drops "Me". Of the rest, Alice, Zed and bob are online, since being on a call
        // counts as online, and "Zed" comes before "bob" because the code of Z (90) is below that
        // of b (98). Aaron would lead by name but is offline, so he follows them.
        const QList<TeamMember> shown = teamList(team, 4);
        QCOMPARE(names(shown), (QStringList{"Alice", "Zed", "bob", "Aaron", "Ben"}));
        // The header counts the list it is given, so it must get the result of teamList and not
        // the raw team: "Me" is then missing from both the 3 and the 5.
        QCOMPARE(onlineHeader(shown), QStringLiteral("3 of 5 online"));
        // Without a signed-in id nobody is left out, so all six remain.
        QCOMPARE(teamList(team, std::nullopt).size(), 6);
        // A team of only the signed-in user becomes an empty list, and the header still reads as a
        // full sentence with zeros.
        QCOMPARE(onlineHeader(teamList({member(4, "Me", PresenceStatus::available)}, 4)), QStringLiteral("0 of 0 online"));
    }

    void emptyTexts_data() {
        QTest::addColumn<ContactsTab>("tab");
        QTest::addColumn<bool>("searching");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::newRow("all") << ContactsTab::all << false << "No contacts" << "Add your first contact";
        // A search changes only the second line; the title stays the same. Searching is tried for
        // this tab alone.
        QTest::newRow("all, searching") << ContactsTab::all << true << "No contacts" << "No contacts match your search";
        QTest::newRow("extensions") << ContactsTab::extensions << false << "No extensions"
                                    << "No other team members found in your company";
        QTest::newRow("favorites") << ContactsTab::favorites << false << "No favorites" << "Star contacts for quick access";
        QTest::newRow("recent") << ContactsTab::recent << false << "No recent contacts"
                                << "Contacts you interact with will appear here";
    }
    void emptyTexts() {
        QFETCH(ContactsTab, tab);
        QFETCH(bool, searching);
        QFETCH(QString, title);
        QFETCH(QString, line);
        // The namespace is spelled out because this slot has the same name as the function and
        // would hide it.
        const EmptyTexts texts = ContactRules::emptyTexts(tab, searching);
        QCOMPARE(texts.title, title);
        QCOMPARE(texts.line, line);
    }

    // The button trims, Enter keeps spaces (a search of spaces still goes
    // out), Clear empties; an empty search lists everyone.
    void searchHandOver_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<SearchSubmit>("how");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("hasKey");
        QTest::newRow("button trims") << " chl " << SearchSubmit::button << "chl" << true;
        // The pair of "spaces only" rows shows where the two ways part: the button trims three
        // spaces to nothing, which gives no key, while Enter keeps them and they count as a real
        // search.
        QTest::newRow("button, spaces only") << "   " << SearchSubmit::button << "" << false;
        QTest::newRow("enter keeps") << " chl " << SearchSubmit::enterKey << " chl " << true;
        QTest::newRow("enter, spaces only") << "   " << SearchSubmit::enterKey << "   " << true;
        QTest::newRow("clear") << "chl" << SearchSubmit::clear << "" << false;
    }
    void searchHandOver() {
        QFETCH(QString, typed);
        QFETCH(SearchSubmit, how);
        QFETCH(QString, search);
        QFETCH(bool, hasKey);
        const QString submitted = submittedSearch(typed, how);
        QCOMPARE(submitted, search);
        // The key is made from the submitted text, not the typed one. An empty text must give no
        // value at all, so that a cleared search and one never made are the same.
        QCOMPARE(searchKey(submitted).has_value(), hasKey);
    }

    void quickFormPrefill_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // The split is at the first space only: "Mary" becomes the first name and all that
        // follows, "Ann Smith", the last name.
        QTest::newRow("three words") << std::optional<QString>("Mary Ann Smith") << "Mary" << "Ann Smith";
        QTest::newRow("one word") << std::optional<QString>("Cher") << "Cher" << "";
        // The blanks around the name have to go before the split; otherwise the first space would
        // be the leading one and the first name would come out empty.
        QTest::newRow("surrounding blanks") << std::optional<QString>("  Bo Li  ") << "Bo" << "Li";
        QTest::newRow("no name") << std::optional<QString>() << "" << "";
        QTest::newRow("blank name") << std::optional<QString>("   ") << "" << "";
    }
    void quickFormPrefill() {
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const FormFields fields = quickFields(name, QStringLiteral("+1 555 0100"));
        QCOMPARE(fields.firstName, first);
        QCOMPARE(fields.lastName, last);
        // The number is taken over as it is, with its plus sign and spaces. The type and favorite
        // flag checked below are what a quick form starts with, since the call passes neither.
        QCOMPARE(fields.phoneNumber, QStringLiteral("+1 555 0100"));
        QVERIFY(fields.type == ContactType::personal);
        QVERIFY(!fields.isFavorite);
    }

    // Both forms answer "Required" for a first name or number of only
    // blanks (the quick form too: a contact without a name is no use).
    void requiredFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // An empty error means the text is accepted, so " Ann " passes although it has blanks
        // around it.
        QTest::newRow("empty") << "" << "Required";
        QTest::newRow("blanks") << "   " << "Required";
        QTest::newRow("text") << " Ann " << "";
    }
    void requiredFields() {
        QFETCH(QString, text);
        QFETCH(QString, error);
        QCOMPARE(requiredError(text), error);
    }

    // What a save sends: every key, texts trimmed, empty ones null (an edit
    // clears them that way); the quick form has no title, address or notes.
    void saveBodies_data() {
        QTest::addColumn<bool>("quick");
        QTest::addColumn<QJsonObject>("expected");
        // QJsonValue() is a JSON null, and an object with a null key is not equal to one without
        // that key. Leaving a key out of the body would therefore fail the comparison.
        QTest::newRow("full form") << false
                                   << QJsonObject{{"type", "shared"},     {"first_name", "Ann"},
                                                  {"last_name", QJsonValue()}, {"company", "Acme"},
                                                  {"title", "Lead"},      {"phone_number", "555 0100"},
                                                  {"mobile_number", QJsonValue()}, {"email", QJsonValue()},
                                                  {"address", "1 Main St\nSpringfield"}, {"notes", QJsonValue()},
                                                  {"is_favorite", true}};
        // The slot fills in the same fields for both rows, with "Lead" as title and an address.
        // Here they must still go out as null, so the values are dropped by the choice of form and
        // not because they were empty.
        QTest::newRow("quick form") << true
                                    << QJsonObject{{"type", "shared"},     {"first_name", "Ann"},
                                                   {"last_name", QJsonValue()}, {"company", "Acme"},
                                                   {"title", QJsonValue()}, {"phone_number", "555 0100"},
                                                   {"mobile_number", QJsonValue()}, {"email", QJsonValue()},
                                                   {"address", QJsonValue()}, {"notes", QJsonValue()},
                                                   {"is_favorite", true}};
    }
    void saveBodies() {
        QFETCH(bool, quick);
        QFETCH(QJsonObject, expected);
        FormFields fields;
        fields.type = ContactType::shared;
        fields.firstName = QStringLiteral("  Ann ");
        fields.lastName = QStringLiteral("   ");
        fields.phoneNumber = QStringLiteral(" 555 0100 ");
        fields.email = QString();
        fields.company = QStringLiteral("Acme ");
        fields.title = QStringLiteral("Lead");
        // Only the ends are trimmed: the line break between street and town has to survive, as the
        // expected address shows.
        fields.address = QStringLiteral(" 1 Main St\nSpringfield ");
        // A lone line break counts as blank, so the notes become null just like the last name of
        // three spaces.
        fields.notes = QStringLiteral("\n");
        fields.isFavorite = true;
        // The second argument is true for the full form, hence the negation.
        QCOMPARE(createInput(fields, !quick).toJson(), expected);
    }

    // Editing a contact and clearing its e-mail sends null for it; the type
    // goes as chosen.
    void editClearsAField() {
        const Contact original = contact({{"first_name", "Ann"}, {"email", "ann@example.test"}, {"type", "shared"},
                                          {"is_favorite", true}, {"notes", "VIP"}});
        // Filling the form from a contact and sending it back must lose nothing, because an update
        // carries the whole set of fields: a value dropped here would be cleared by the save. The
        // notes, which this test never touches, are checked for that below.
        FormFields fields = fieldsOf(original);
        QCOMPARE(fields.email, QStringLiteral("ann@example.test"));
        QVERIFY(fields.type == ContactType::shared);
        QVERIFY(fields.isFavorite);
        fields.email.clear();
        const QJsonObject body = updateInput(fields).toJson();
        // A missing key would read as undefined, for which isNull is false, so this also proves
        // that the key is sent.
        QVERIFY(body.value("email").isNull());
        QCOMPARE(body.value("notes").toString(), QStringLiteral("VIP"));
        QCOMPARE(body.value("type").toString(), QStringLiteral("shared"));
        // Eleven is the number of keys in the full body of saveBodies; an update sends them all,
        // changed or not.
        QCOMPARE(body.size(), 11);
    }

    void rowLines_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("titleLine");
        // The subtitle is the company, or the phone number when there is none; the title line
        // joins both parts with "at" and shrinks to the one that is there.
        QTest::newRow("company and title") << QJsonObject{{"company", "Acme"}, {"title", "Sales Manager"}} << "Acme"
                                           << "Sales Manager at Acme";
        QTest::newRow("company only") << QJsonObject{{"company", "Acme"}} << "Acme" << "Acme";
        QTest::newRow("title only") << QJsonObject{{"title", "CEO"}} << "555" << "CEO";
        // Empty strings must act like absent keys: the subtitle falls back to "555", and the title
        // line is empty, without a stray "at".
        QTest::newRow("empty company") << QJsonObject{{"company", ""}, {"title", ""}} << "555" << "";
    }
    void rowLines() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, subtitle);
        QFETCH(QString, titleLine);
        const Contact c = contact(json);
        QCOMPARE(rowSubtitle(c), subtitle);
        // Qualified because the fetched titleLine variable hides the function of that name.
        QCOMPARE(ContactRules::titleLine(c), titleLine);
    }

    // The names and initials rows show, including contacts that are hard to
    // draw: no name at all, a very long one, emoji and right-to-left text.
    void rowNames_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("initials");
        // What the server sends wins: "Ann L." and "XY" are shown although the first name alone
        // would give "ann" and "A".
        QTest::newRow("server's names") << QJsonObject{{"first_name", "ann"}, {"display_name", "Ann L."}, {"initials", "XY"}}
                                        << "Ann L." << "XY";
        // An empty display name counts as missing, so the full name is next in line. The initials
        // still come from the first and last name fields: with only "ann" there, the result is "A"
        // and not the "AL" that "Ann Lee" would suggest.
        QTest::newRow("full name fallback") << QJsonObject{{"first_name", "ann"}, {"display_name", ""}, {"full_name", "Ann Lee"}}
                                            << "Ann Lee" << "A";
        // The title keeps the letter case as stored, while the initials are put in upper case.
        QTest::newRow("first and last") << QJsonObject{{"first_name", "ann"}, {"last_name", "lee"}} << "ann lee" << "AL";
        QTest::newRow("first only") << QJsonObject{{"first_name", "Ann"}, {"last_name", QJsonValue()}} << "Ann" << "A";
        QTest::newRow("no name") << QJsonObject{} << "" << "";
        // The model does not shorten the title; fitting it into the row is left to the view.
        QTest::newRow("500 characters") << QJsonObject{{"first_name", QString(500, QLatin1Char('w'))}}
                                        << QString(500, QLatin1Char('w')) << "W";
        // Both strings are in reading order, first name before last name; turning them round for
        // display is the text layout's work.
        QTest::newRow("right to left") << QJsonObject{{"first_name", "שרה"}, {"last_name", "כהן"}} << "שרה כהן" << "שכ";
    }
    void rowNames() {
        QFETCH(QJsonObject, json);
        QFETCH(QString, title);
        QFETCH(QString, initials);
        ContactRowsModel model;
        // The tester checks the model's signals and row counts as they happen, so it has to be
        // attached before the rows are set.
        QAbstractItemModelTester tester(&model);
        model.setContacts({contact(json)});
        const QModelIndex row = model.index(0);
        QCOMPARE(model.data(row, ContactRowsModel::TitleRole).toString(), title);
        QCOMPARE(model.data(row, ContactRowsModel::InitialsRole).toString(), initials);
    }

    // Emoji: the initial is the whole character, never half of its pair of
    // surrogates (which draws as a broken glyph); the row keeps the name.
    void emojiNames() {
        ContactRowsModel model;
        model.setContacts({contact({{"first_name", "😀 Smile"}, {"last_name", "🎉x"}})});
        QCOMPARE(model.data(model.index(0), ContactRowsModel::TitleRole).toString(), QStringLiteral("😀 Smile 🎉x"));
        // Each emoji takes two UTF-16 units, so the two initials are four units long; taking one
        // QChar per name would give two broken halves.
        QCOMPARE(model.data(model.index(0), ContactRowsModel::InitialsRole).toString(), QStringLiteral("😀🎉"));
        // Team members work out their initials on their own, so the same rule is checked for them
        // too.
        TeamMember m;
        m.name = QStringLiteral("😀");
        QCOMPARE(m.initials(), QStringLiteral("😀"));
    }

    // A further page adds rows at the end; anything else resets the list;
    // a presence change touches only its member's row.
    void modelsChangeInPlace() {
        ContactRowsModel contacts;
        QAbstractItemModelTester contactsTester(&contacts);
        const Contact a = contact({{"id", 1}, {"first_name", "A"}});
        const Contact b = contact({{"id", 2}, {"first_name", "B"}});
        contacts.setContacts({a});
        // The spies start after the first fill, so whatever signals that one sends are not
        // counted.
        QSignalSpy inserted(&contacts, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&contacts, &QAbstractItemModel::modelReset);
        // The old list is the start of the new one, so only b is inserted, in one step. A reset
        // here would make a view lose its scroll position whenever a page is added.
        contacts.setContacts({a, b});
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(reset.size(), 0);
        // The list no longer starts with a, so it cannot be a further page and must be reset.
        contacts.setContacts({b});
        QCOMPARE(reset.size(), 1);

        TeamMembersModel team;
        QAbstractItemModelTester teamTester(&team);
        team.setMembers({member(1, "Ann", PresenceStatus::available), member(2, "Bo", PresenceStatus::busy)});
        QSignalSpy changed(&team, &QAbstractItemModel::dataChanged);
        QSignalSpy teamReset(&team, &QAbstractItemModel::modelReset);
        // Same ids in the same order, and only Bo goes from busy to away: no reset, and one
        // dataChanged for row 1. Ann's unchanged row must not be reported.
        team.setMembers({member(1, "Ann", PresenceStatus::available), member(2, "Bo", PresenceStatus::away)});
        QCOMPARE(teamReset.size(), 0);
        QCOMPARE(changed.size(), 1);
        // The first argument of dataChanged is the top left index, which names the changed row.
        QCOMPARE(changed.first().first().toModelIndex().row(), 1);
        QCOMPARE(team.data(team.index(1), TeamMembersModel::PresenceLabelRole).toString(), QStringLiteral("Away"));
        // The other roles of the row must still answer after the change; "1" is the default
        // extension from member().
        QCOMPARE(team.data(team.index(1), TeamMembersModel::ExtensionRole).toString(), QStringLiteral("1"));
    }

    void userMessages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The wrapper is removed up to and including the colon and space, whatever stands in the
        // brackets, even "null".
        QTest::newRow("with code") << "AppException(VALIDATION_ERROR): Taken." << "Taken.";
        QTest::newRow("without code") << "AppException(null): The first name field is required."
                                      << "The first name field is required.";
        QTest::newRow("plain") << "Connection refused" << "Connection refused";
        // Only a wrapper at the very start is removed; further in, it is part of the message and
        // stays.
        QTest::newRow("inside") << "Failed: AppException(x): y" << "Failed: AppException(x): y";
    }
    void userMessages() {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(userMessage(text), message);
    }

    void openAddresses() {
        QCOMPARE(mailUrl(QStringLiteral("ann@example.test")).toString(), QStringLiteral("mailto:ann@example.test"));
        // The characters are chosen to break an address that is put together without escaping: "#"
        // would start a fragment, "&" a second parameter, and the line break does not belong in a
        // URL at all.
        const QUrl maps = mapsUrl(QStringLiteral("1 Main St, Apt #4 & Co\nSpringfield"));
        QCOMPARE(maps.scheme(), QStringLiteral("https"));
        // Full decoding is needed to compare with the original text, as the default form leaves
        // the line break escaped.
        QCOMPARE(QUrlQuery(maps).queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
                 QStringLiteral("1 Main St, Apt #4 & Co\nSpringfield"));
        // Nothing of the address leaks into the path or a second parameter.
        QCOMPARE(QUrlQuery(maps).queryItems().size(), 1);
        // In the encoded form a literal "#" could only be the start of a fragment; the one in "Apt
        // #4" has to appear as %23.
        QVERIFY(!maps.toString(QUrl::FullyEncoded).contains(QLatin1Char('#')));
    }
};

// The class is declared in a .cpp, so moc's output for it has to be included below, after the
// class; without it the build lacks the meta object that the test runner finds the slots by.
QTEST_MAIN(TestContactRules)
#include "tst_contact_rules.moc"
