// The call history views of the real client against devpbx with its SIP
// proxy and bot extension (1999, "Echo Bot"): the recent-calls column lists
// Alice's calls and "Missed" filters them; a declined call from the bot shows
// at the top, and a click on it calls the bot back; the add-contact sheet
// saves a contact that devpbx then lists, and the history shows that name.

#include "SignedInRun.h"
#include "SipAgentProcess.h"

#include "core/network/ApiEndpoints.h"
#include "features/call_history/presentation/CallHistoryController.h"
#include "shared/widgets/MessageBarController.h"

#include <QDir>
#include <QJsonArray>

using namespace corvane;
using ::test::ClientRun;

namespace {

constexpr int kWaitMs = 20000;
const QString kBot = QStringLiteral("1999");


} // namespace

class TestE2eHistory : public QObject {
    Q_OBJECT
    ::test::SignedInRun m_e2e;
    corvane::test::DevPbxProcess &m_devpbx = m_e2e.devpbx;
    std::unique_ptr<DevPbxClient> &m_dev = m_e2e.dev;
    std::unique_ptr<ClientRun> &m_run = m_e2e.run;
    MessageBarController *m_bar = nullptr;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!SipAgentProcess::program().isEmpty(), "corvane-sipcli is needed");
        if (!SipAgentProcess::hasMedia())
            QSKIP("corvane-sipcli was built without the media engine");
        QString why;
        QVERIFY2(m_e2e.start(&why), qPrintable(why));
        QVERIFY2(m_e2e.signInRest(&why), qPrintable(why));
        m_run->window()->resize(1280, 800);
        m_bar = m_run->window()->property("messageBar").value<MessageBarController *>();
        QVERIFY(m_bar);
        QTRY_VERIFY_WITH_TIMEOUT(canCall(), kWaitMs);
    }

    void cleanupTestCase() { m_run.reset(); }

    // The column lists the first page of Alice's history as the server has
    // it, newest first; "Missed" keeps only her missed calls.
    void columnListsAndFilters() {
        m_run->app->router()->go(QStringLiteral("/phone"));
        QTRY_VERIFY_WITH_TIMEOUT(panel() && panelController()->listView() == QLatin1String("rows"), kWaitMs);
        const QJsonArray page = m_dev->get(ApiEndpoints::recentCalls + QStringLiteral("?page=1&per_page=50"))
                                    [QStringLiteral("data")].toArray();
        QCOMPARE(page.size(), 50);
        QAbstractItemModel *rows = panelController()->model();
        QCOMPARE(rows->rowCount(), 50);
        for (int i : {0, 1, 49}) {
            const QJsonObject call = page.at(i).toObject();
            QCOMPARE(rows->data(rows->index(i, 0), CallHistoryListModel::IdRole).toLongLong(),
                     qint64(call.value(QStringLiteral("id")).toDouble()));
        }
        saveShot("history-column");

        clickIn(panel(), "filterChip_missed");
        QTRY_COMPARE(panelController()->filter(), QStringLiteral("missed"));
        int missedOnPage = 0;
        for (const QJsonValue &v : page) {
            const QJsonObject call = v.toObject();
            const QString disposition = call.value(QStringLiteral("disposition")).toString();
            missedOnPage += call.value(QStringLiteral("direction")).toString() == QLatin1String("inbound")
                            && (disposition == QLatin1String("missed") || disposition == QLatin1String("no_answer")
                                || disposition == QLatin1String("cancelled"));
        }
        QVERIFY(missedOnPage > 0);
        QCOMPARE(rows->rowCount(), missedOnPage);
        for (int i = 0; i < rows->rowCount(); ++i)
            QVERIFY(rows->data(rows->index(i, 0), CallHistoryListModel::IsMissedRole).toBool());
        clickIn(panel(), "filterChip_all");
        QTRY_COMPARE(rows->rowCount(), 50);
    }

    // The bot's declined call heads the column after a refresh; clicking the
    // row puts its number in the dialer card beside it, and the card's call
    // reaches the bot.
    void clickCallsTheBot() {
        const qint64 declined = botCallsAlice();
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/incoming-call"), kWaitMs);
        click("declineButton");
        QTRY_VERIFY_WITH_TIMEOUT(botHasCall(declined, QStringLiteral("failed")), kWaitMs);
        m_run->app->router()->go(QStringLiteral("/phone"));
        QTRY_VERIFY_WITH_TIMEOUT(panel(), kWaitMs);
        // Each time the column is shown it loads page 1 again.
        QTRY_COMPARE_WITH_TIMEOUT(rowValue(0, CallHistoryListModel::PhoneNumberRole).toString(), kBot,
                                  kWaitMs);
        QCOMPARE(rowValue(0, CallHistoryListModel::TitleRole).toString(), QStringLiteral("Echo Bot"));
        QVERIFY(rowValue(0, CallHistoryListModel::IsMissedRole).toBool());

        const qint64 after = lastSeq();
        clickIn(panel(), "compactCallRow_0");
        QQuickItem *dialer = item("phoneScreen");
        QVERIFY(dialer);
        QObject *phone = dialer->property("controller").value<QObject *>();
        QVERIFY(phone);
        // The card shows the seed formatted as a phone number.
        QTRY_COMPARE(phone->property("text").toString().remove(QRegularExpression(QStringLiteral("\\D"))), kBot);
        QTRY_VERIFY_WITH_TIMEOUT(phone->property("canCall").toBool(), kWaitMs);
        clickIn(dialer, "callButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(botHasCall(after, QStringLiteral("confirmed")), kWaitMs);
        click("hangupButton");
        QTRY_VERIFY_WITH_TIMEOUT(m_run->location() != QLatin1String("/call"), kWaitMs);
    }

    // The options of the bot's row, "Add to Contacts", the form: devpbx
    // lists the saved contact and the row takes its name.
    void addContactFromARow() {
        m_run->app->router()->go(QStringLiteral("/phone"));
        QTRY_VERIFY_WITH_TIMEOUT(panel() && panelController()->listView() == QLatin1String("rows"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rowValue(0, CallHistoryListModel::PhoneNumberRole).toString(), kBot,
                                  kWaitMs);
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = ::test::findVisible(panel(), QStringLiteral("compactCallRow_0"))) != nullptr);
        // The options open from the keyboard (the menu key on the list's
        // current row), as a long press opens them with the mouse.
        QQuickItem *list = ::test::findVisible(panel(), QStringLiteral("panelCallList"));
        QVERIFY(list);
        list->forceActiveFocus(Qt::TabFocusReason);
        list->setProperty("currentIndex", 0);
        QTest::keyClick(m_run->window(), Qt::Key_Menu);
        QTRY_VERIFY(item("optionsName"));  // the options sheet is up
        QCOMPARE(itemProperty("optionsName", "text").toString(), QStringLiteral("Echo Bot"));
        click("optionsEntry_add");
        QTRY_VERIFY(item("saveContactButton"));  // the add-contact sheet is up
        QTRY_VERIFY(!item("optionsName"));
        QCOMPARE(fieldText("phoneNumberField"), kBot);

        // Both starred fields are required.
        typeInto("firstNameField", QString());
        click("saveContactButton");
        QTRY_COMPARE(itemProperty("firstNameField", "errorText").toString(), QStringLiteral("Required"));
        saveShot("history-add-contact");

        typeInto("firstNameField", QStringLiteral("Echo"));
        typeInto("lastNameField", QStringLiteral("Tester"));
        click("saveContactButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_bar->text(), QStringLiteral("Contact added successfully"), kWaitMs);
        QTRY_VERIFY(!item("saveContactButton"));

        const QJsonArray found = m_dev->get(ApiEndpoints::contacts + QStringLiteral("?search=Tester"))
                                     [QStringLiteral("data")].toArray();
        QCOMPARE(found.size(), 1);
        const QJsonObject contact = found.first().toObject();
        QCOMPARE(contact.value(QStringLiteral("first_name")).toString(), QStringLiteral("Echo"));
        QCOMPARE(contact.value(QStringLiteral("phone_number")).toString(), kBot);
        QCOMPARE(contact.value(QStringLiteral("type")).toString(), QStringLiteral("personal"));

        // The refreshed history reads the bot's calls with the contact's name.
        QTRY_COMPARE_WITH_TIMEOUT(rowValue(0, CallHistoryListModel::TitleRole).toString(),
                                  QStringLiteral("Echo Tester"), kWaitMs);
        QVERIFY(rowValue(0, CallHistoryListModel::IsContactRole).toBool());
        saveShot("history-after-save");
    }

private:
    QQuickItem *item(const char *name) { return ::test::findVisible(m_run->window()->contentItem(), QLatin1String(name)); }
    QQuickItem *panel() { return item("callHistoryPanel"); }
    /// A role of a row of the column; nothing while the row is not there.
    QVariant rowValue(int row, int role) {
        CallHistoryController *c = panelController();
        QAbstractItemModel *m = c ? c->model() : nullptr;
        return m && row < m->rowCount() ? m->data(m->index(row, 0), role) : QVariant();
    }
    CallHistoryController *panelController() {
        QQuickItem *p = panel();
        return p ? p->property("controller").value<CallHistoryController *>() : nullptr;
    }
    bool canCall() {
        QQuickItem *screen = item("phoneScreen");
        QObject *controller = screen ? screen->property("controller").value<QObject *>() : nullptr;
        return controller && controller->property("canCall").toBool();
    }
    void click(const char *name) {
        QQuickItem *target = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((target = item(name)) != nullptr, kWaitMs);
        m_run->clickItem(target);
    }
    void clickIn(QQuickItem *root, const char *name) {
        QQuickItem *target = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((target = ::test::findVisible(root, QLatin1String(name))) != nullptr, kWaitMs);
        m_run->clickItem(target);
    }
    void typeInto(const char *fieldName, const QString &text) {
        QQuickItem *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = item(fieldName)) != nullptr, kWaitMs);
        QQuickItem *input = field->property("inputItem").value<QQuickItem *>();
        QVERIFY(input);
        input->forceActiveFocus();
        QTest::keyClick(m_run->window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_run->window(), Qt::Key_Backspace);
        for (const QChar c : text)
            QTest::keyClick(m_run->window(), c.toLatin1());
    }
    QString fieldText(const char *fieldName) { return itemProperty(fieldName, "text").toString(); }
    QVariant itemProperty(const char *name, const char *property) {
        QQuickItem *found = item(name);
        return found ? found->property(property) : QVariant();
    }
    /// CORVANE_SCREENSHOT_DIR=dir: a picture of the window, to look at.
    void saveShot(const char *name) {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_run->window()->grabWindow().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png")));
    }
    qint64 botCallsAlice() {
        const ApiReply r = m_dev->post(QStringLiteral("/dev/bot/call"),
                                       {{QStringLiteral("email"), QStringLiteral("alice@northwind.test")}});
        if (r.status != 202)
            qWarning() << "bot call refused:" << r.status << r.body;
        return qint64(r[QStringLiteral("after_seq")].toDouble());
    }
    qint64 lastSeq() {
        const QJsonArray all = m_dev->get(QStringLiteral("/dev/bot/events"))[QStringLiteral("data")].toArray();
        return all.isEmpty() ? 0 : qint64(all.last().toObject().value(QStringLiteral("seq")).toDouble());
    }
    bool botHasCall(qint64 after, const QString &type) {
        const QJsonArray events = m_dev->get(QStringLiteral("/dev/bot/events?after_seq=%1&event=call").arg(after))
                                      [QStringLiteral("data")].toArray();
        for (const QJsonValue &e : events) {
            if (e.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("type")).toString() == type)
                return true;
        }
        return false;
    }
};

QTEST_MAIN(TestE2eHistory)
#include "tst_e2e_history.moc"
