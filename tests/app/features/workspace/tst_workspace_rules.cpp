// The desktop window's rules: what a location selects and shows, the panes'
// widths and identity, and the texts of the rail and top bar.

#include "features/auth/data/AuthModels.h"
#include "features/calls/data/CallRecord.h"
#include "features/messaging/domain/Conversation.h"
#include "features/workspace/domain/WorkspaceRules.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace corvane;

namespace {

using Ids = QList<qint64>;  // conversation, contact, call, voicemail; -1 when absent

// Flattens the four optional ids into one list, so that a single comparison shows which id is set
// and that the others are not. The order must match the one given at Ids, and -1 works as the
// absent mark because the table uses positive ids.
Ids ids(const WorkspaceSelection &s) {
    return {s.conversationId.value_or(-1), s.contactId.value_or(-1), s.callId.value_or(-1), s.voicemailId.value_or(-1)};
}

// Goes through the JSON parser, so a key left out of the text gives the record whatever fromJson()
// makes of a missing field.
CallRecord callRecord(const QByteArray &json) { return CallRecord::fromJson(QJsonDocument::fromJson(json).object()); }

} // namespace

// The table tests run once per row of their _data slot. The rules are called as static functions
// of a path, a width or a record, so no test depends on what another one left behind, apart from
// the time zone that callDetailTime() sets for the process.
class TestWorkspaceRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void locations_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("section");
        QTest::addColumn<Ids>("selected");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<bool>("routerScreen");
        const QVariantMap none;
        QTest::newRow("root") << "/" << none << "phone" << Ids{-1, -1, -1, -1} << "detail_phone_root" << false;
        // A path outside the known sections falls back to phone, and the 7 in it selects nothing.
        QTest::newRow("unknown path") << "/elsewhere/7" << none << "phone" << Ids{-1, -1, -1, -1} << "detail_phone_root" << false;
        QTest::newRow("recents") << "/recents" << none << "recents" << Ids{-1, -1, -1, -1} << "detail_recents_root" << false;
        QTest::newRow("call 15 from the path") << "/recents/call/15" << none << "recents" << Ids{-1, -1, 15, -1}
                                               << "detail_recents_15" << false;
        // When both are present the parameter wins over the path: 16 is selected, not 15, and the
        // identity follows the selected id.
        QTest::newRow("call from the parameter first") << "/recents/call/15" << QVariantMap{{"callId", "16"}} << "recents"
                                                       << Ids{-1, -1, 16, -1} << "detail_recents_16" << false;
        // A parameter that does not parse does not clear the selection; the id in the path is used
        // instead, here 15.
        QTest::newRow("non-integer parameter counts as absent")
            << "/recents/call/15" << QVariantMap{{"callId", "x1"}} << "recents" << Ids{-1, -1, 15, -1} << "detail_recents_15" << false;
        QTest::newRow("contact id not a number") << "/contacts/abc" << none << "contacts" << Ids{-1, -1, -1, -1}
                                                 << "detail_contacts_root" << false;
        // The whole segment has to be a number. Reading just the leading digits would wrongly
        // select contact 12.
        QTest::newRow("digits then letters") << "/contacts/12abc" << none << "contacts" << Ids{-1, -1, -1, -1}
                                             << "detail_contacts_root" << false;
        // The id is taken from its own segment and what follows is ignored, so the edit page has
        // the same pane identity as contact 12 itself.
        QTest::newRow("contact then sub-page") << "/contacts/12/edit" << none << "contacts" << Ids{-1, 12, -1, -1}
                                               << "detail_contacts_12" << false;
        // The value is above 9223372036854775807, the largest qint64. It has to count as absent
        // rather than wrap round or be cut to some other contact's id.
        QTest::newRow("id beyond 64 bits") << "/contacts/99999999999999999999" << none << "contacts" << Ids{-1, -1, -1, -1}
                                           << "detail_contacts_root" << false;
        QTest::newRow("timeline") << "/messages/timeline/4" << none << "messages" << Ids{4, -1, -1, -1}
                                  << "detail_messages_4" << true;
        // "new" is not an id, so this location has the same selection and identity as the plain
        // messages list below. The two differ just in whether the router's screen is shown.
        QTest::newRow("new message") << "/messages/new" << none << "messages" << Ids{-1, -1, -1, -1}
                                     << "detail_messages_root" << true;
        QTest::newRow("messages list") << "/messages" << none << "messages" << Ids{-1, -1, -1, -1}
                                       << "detail_messages_root" << false;
        QTest::newRow("voicemail 3") << "/voicemail/3" << none << "voicemail" << Ids{-1, -1, -1, 3} << "detail_voicemail_3" << false;
        // Settings has no id of its own, so a settings page keeps the root identity while the
        // router's screen fills the detail pane.
        QTest::newRow("settings page") << "/settings/audio" << none << "settings" << Ids{-1, -1, -1, -1}
                                       << "detail_settings_root" << true;
    }
    void locations() {
        QFETCH(QString, path);
        QFETCH(QVariantMap, params);
        // The section depends on the path alone, while the selection also looks at the parameters.
        // The identity is then built from these two results, so locations that agree in both share
        // one identity.
        const WorkspaceSection section = WorkspaceRules::sectionOf(path);
        const WorkspaceSelection selection = WorkspaceRules::selectionOf(path, params);
        QTEST(toString(section), "section");
        QTEST(ids(selection), "selected");
        QTEST(WorkspaceRules::detailPaneIdentity(section, selection), "identity");
        QTEST(WorkspaceRules::detailShowsRouterScreen(section, path), "routerScreen");
    }

    void paneWidthsAndEmptyStates() {
        // The contacts pane steps from 320 to 380 exactly at a window width of 1200, so the widths
        // on both sides of the step are checked. The phone pane stays at 340 whatever the window's
        // width.
        QCOMPARE(WorkspaceRules::listPaneWidth(WorkspaceSection::contacts, 1199), 320);
        QCOMPARE(WorkspaceRules::listPaneWidth(WorkspaceSection::contacts, 1200), 380);
        QCOMPARE(WorkspaceRules::listPaneWidth(WorkspaceSection::phone, 1199), 340);
        QCOMPARE(WorkspaceRules::listPaneWidth(WorkspaceSection::phone, 1600), 340);
        QCOMPARE(WorkspaceRules::emptyState(WorkspaceSection::recents)->title, QStringLiteral("Select a call"));
        // Phone and settings have no empty state at all, so a caller has to test the result before
        // reading its title.
        QVERIFY(!WorkspaceRules::emptyState(WorkspaceSection::phone));
        QVERIFY(!WorkspaceRules::emptyState(WorkspaceSection::settings));
    }

    void topBarTexts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blank") << "   " << "";
        QTest::newRow("one word") << "alice" << "A";
        QTest::newRow("two words") << "alice smith" << "AS";
        // Runs of spaces do not count as empty words, and the third word is ignored: "mary" and
        // "ann" give MA.
        QTest::newRow("extra spaces and words") << "  mary   ann  lee " << "MA";
    }
    void topBarTexts() {
        QFETCH(QString, name);
        QTEST(WorkspaceRules::initials(name), "initials");
    }

    void tenantFallsBackToTheProductName() {
        // The fallback applies at two levels: with no user at all, and with a user who has no
        // tenant. A tenant's own name replaces it once one is set.
        QCOMPARE(WorkspaceRules::tenantName(std::nullopt), QStringLiteral("Halvern"));
        User user;
        QCOMPARE(WorkspaceRules::tenantName(user), QStringLiteral("Halvern"));
        Tenant tenant;
        tenant.name = QStringLiteral("Northwind");
        user.tenant = tenant;
        QCOMPARE(WorkspaceRules::tenantName(user), QStringLiteral("Northwind"));
    }

    void filters() {
        // These conversations have no last message, so the matches below rest on the name and the
        // number.
        Conversation anna;
        anna.name = QStringLiteral("Anna Berg");
        anna.externalNumber = QStringLiteral("+15550001111");
        Conversation bob;
        bob.name = QStringLiteral("Bob");
        bob.externalNumber = QStringLiteral("+14440002222");
        QVERIFY(WorkspaceRules::conversationMatches(anna, QStringLiteral("ANN")));
        QVERIFY(!WorkspaceRules::conversationMatches(bob, QStringLiteral("ANN")));
        QVERIFY(WorkspaceRules::conversationMatches(anna, QStringLiteral("555")));
        QVERIFY(!WorkspaceRules::conversationMatches(bob, QStringLiteral("555")));
        // A blank query matches every conversation, so clearing the search box down to spaces does
        // not empty the list.
        QVERIFY(WorkspaceRules::conversationMatches(bob, QStringLiteral("  ")));

        const CallRecord call = callRecord(R"({"id":1,"direction":"inbound","remote_number":"+15551234567","contact_name":"Carol Diaz"})");
        QVERIFY(WorkspaceRules::callMatches(call, QString()));
        QVERIFY(WorkspaceRules::callMatches(call, QStringLiteral("CAROL")));
        // The digits may come from anywhere inside the number: 555123 sits after the leading +1 of
        // +15551234567.
        QVERIFY(WorkspaceRules::callMatches(call, QStringLiteral("555123")));
        QVERIFY(!WorkspaceRules::callMatches(call, QStringLiteral("999")));
    }

    void callDetailTime() {
        // The expected texts are UTC clock times; in another zone 15:07 would not read 3:07 PM.
        qputenv("TZ", "UTC");
        CallRecord call = callRecord(R"({"id":1,"direction":"inbound","created_at":"2025-01-05T15:07:00Z"})");
        QCOMPARE(WorkspaceRules::callDetailTime(call), QStringLiteral("Jan 5, 2025 3:07 PM"));
        // With both times present the start time is shown, so the text moves from Jan 5 to Jan 6.
        // The creation time is used when there is no start time, as in the first case.
        call = callRecord(R"({"id":1,"direction":"inbound","start_time":"2025-01-06T09:05:00Z","created_at":"2025-01-05T15:07:00Z"})");
        QCOMPARE(WorkspaceRules::callDetailTime(call), QStringLiteral("Jan 6, 2025 9:05 AM"));
        // With neither time the text is empty rather than a formatted invalid date.
        QCOMPARE(WorkspaceRules::callDetailTime(callRecord(R"({"id":1,"direction":"inbound"})")), QString());
    }
};

// No GUI application is needed, since the rules return plain values.
QTEST_GUILESS_MAIN(TestWorkspaceRules)
#include "tst_workspace_rules.moc"
