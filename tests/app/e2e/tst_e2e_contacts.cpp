// The contacts views of the real client against devpbx with its SIP proxy
// and bot (1999), used as a person would: the "/contacts" page lists page
// after page as it scrolls and finds Chloe for "chl"; a contact is created,
// listed, edited, starred (it shows under "Favorites"), called from its row
// (the bot answers) and deleted after the confirmation; in the desktop
// window the contacts pane reaches every contact and its "Extensions" view
// shows a colleague's presence change made through devpbx within 2 s.
// CORVANE_SCREENSHOT_DIR=dir keeps pictures of each step in both themes.

#include "SignedInRun.h"

#include "features/contact_screens/presentation/ContactsController.h"
#include "features/workspace/presentation/WorkspaceController.h"
#include "shared/widgets/MessageBarController.h"

#include <QDir>
#include <QJsonArray>
#include <QQmlComponent>

using namespace corvane;
using ::test::ClientRun;

namespace {
constexpr int kWaitMs = 20000;
} // namespace

class TestE2eContacts : public QObject {
    Q_OBJECT
    ::test::SignedInRun m_e2e;
    std::unique_ptr<DevPbxClient> &m_dev = m_e2e.dev;
    std::unique_ptr<ClientRun> &m_run = m_e2e.run;
    std::unique_ptr<QQuickWindow> m_page;  // the "/contacts" page in a window of its own

    // The page's window and its items.
    QQuickItem *pageItem(const QString &name) { return ::test::findVisible(m_page->contentItem(), name); }
    QQuickItem *waitForPage(const QString &name) {
        QQuickItem *found = nullptr;
        if (!QTest::qWaitFor([&] { return (found = pageItem(name)) != nullptr; }, kWaitMs))
            qWarning() << "not shown:" << name;
        return found;
    }
    /// Scrolls the sheet or list holding `target` until it is in view, as a
    /// person scrolls to a button below the fold.
    void scrollIntoView(QQuickItem *target) {
        for (QQuickItem *p = target->parentItem(); p; p = p->parentItem()) {
            if (!p->inherits("QQuickFlickable"))
                continue;
            const qreal y = target->mapToItem(p, QPointF(0, 0)).y();
            const qreal contentY = p->property("contentY").toReal();
            if (y < 0 || y + target->height() > p->height()) {
                const qreal maxY = std::max<qreal>(0, p->property("contentHeight").toReal() - p->height());
                p->setProperty("contentY", std::clamp(contentY + y - (p->height() - target->height()) / 2, 0.0, maxY));
                QTest::qWait(50);
            }
        }
    }
    void clickItem(QQuickWindow *window, QQuickItem *target) {
        QVERIFY(target);
        // A sheet that was just closed takes the clicks until it has slid away.
        QTest::qWait(250);
        scrollIntoView(target);
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
    }
    void clickPage(const QString &name) {
        QQuickItem *target = waitForPage(name);
        QVERIFY2(target, qPrintable(name));
        clickItem(m_page.get(), target);
    }
    /// Replaces a form field's text by typing, as a person does.
    void typeIntoPage(const QString &fieldName, const QString &text) {
        QQuickItem *field = waitForPage(fieldName);
        QVERIFY2(field, qPrintable(fieldName));
        QQuickItem *input = field->property("inputItem").value<QQuickItem *>();
        QVERIFY(input);
        input->forceActiveFocus();
        QTest::keyClick(m_page.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(m_page.get(), Qt::Key_Backspace);
        for (const QChar c : text)
            QTest::keyClick(m_page.get(), c.toLatin1());
    }
    ContactsController *pageController() {
        QQuickItem *screen = pageItem(QStringLiteral("contactsScreen"));
        return screen ? screen->property("controller").value<ContactsController *>() : nullptr;
    }
    MessageBarController *pageBar() { return m_page->property("messageBar").value<MessageBarController *>(); }
    QStringList titles(const QAbstractItemModel *model) {
        QStringList out;
        for (int i = 0; i < model->rowCount(); ++i)
            out << model->data(model->index(i, 0), ContactRowsModel::TitleRole).toString();
        return out;
    }
    int rowOf(const QAbstractItemModel *model, qint64 id) {
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->data(model->index(i, 0), ContactRowsModel::ContactIdRole).toLongLong() == id)
                return i;
        }
        return -1;
    }
    /// Scrolls a list to its end until it holds `rows` rows.
    bool scrollUntil(QQuickItem *list, const std::function<int()> &count, int rows) {
        return QTest::qWaitFor([&] {
            QMetaObject::invokeMethod(list, "positionViewAtEnd");
            return count() >= rows;
        }, kWaitMs);
    }
    void search(const QString &text) {
        clickPage(QStringLiteral("contactsSearchButton"));
        typeIntoPage(QStringLiteral("contactSearchField"), text);
        clickPage(QStringLiteral("contactSearchButton"));
        QTRY_COMPARE(pageController()->searchText(), text);
        QTest::qWait(400);  // the sheet slides away; until then it takes the clicks
    }
    /// Opens a listed contact's detail sheet by clicking its row.
    void openRow(qint64 id) {
        QQuickItem *row = waitForPage(QStringLiteral("contactRow_%1").arg(id));
        QVERIFY(row);
        QTest::qWait(400);  // a sheet closing before still takes the clicks while it slides away
        clickItem(m_page.get(), row);
        QVERIFY(waitForPage(QStringLiteral("editContactButton")));  // the detail sheet is up
        QTest::qWait(300);  // the sheet's slide
    }
    QString fieldTextOnPage(const QString &name) {
        QQuickItem *field = pageItem(name);
        return field ? field->property("text").toString() : QString();
    }
    QJsonObject devpbxContact(qint64 id) { return m_dev->get(QStringLiteral("/api/v1/mobile/contacts/%1").arg(id))["data"].toObject(); }
    void shot(QQuickWindow *window, const QString &name) {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        for (const char *mode : {"light", "dark"}) {
            m_run->app->setThemeMode(QLatin1String(mode));
            QTest::qWait(400);
            window->grabWindow().save(QDir(dir).filePath(name + QLatin1Char('_') + QLatin1String(mode) + ".png"));
        }
        m_run->app->setThemeMode(QStringLiteral("light"));
        QTest::qWait(400);
    }
    qint64 lastBotSeq() {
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
    WorkspaceController *workspace() {
        QQuickItem *frame = ::test::findVisible(m_run->window()->contentItem(), QStringLiteral("appShellFrame"));
        return frame ? frame->property("workspace").value<WorkspaceController *>() : nullptr;
    }
    QQuickItem *windowItem(const QString &name) { return ::test::findVisible(m_run->window()->contentItem(), name); }

private Q_SLOTS:
    void initTestCase() {
        QString why;
        QVERIFY2(m_e2e.start(&why), qPrintable(why));
        QVERIFY2(m_e2e.signInRest(&why), qPrintable(why));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->window()->size(), QSize(1100, 780), kWaitMs);
        // Registered: the dialer's call button is enabled.
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(QStringLiteral("callButton"))
                                     && windowItem(QStringLiteral("callButton"))->isEnabled(), kWaitMs);

        // The "/contacts" page in a window of its own, on the client's engine.
        QQmlComponent component(m_run->engine.get());
        component.setData(R"(
import QtQuick
import QtQuick.Window
import Corvane.ContactScreens
import Corvane.Shared
Window {
    id: window
    required property QtObject app
    property MessageBarController messageBar: MessageBarController {}
    // Tall enough for the whole contact form without scrolling.
    width: 900
    height: 1100
    visible: true
    color: AppTheme.background
    ContactsScreen {
        anchors.fill: parent
        anchors.margins: AppTheme.spacingXl
        app: window.app
    }
    MessageBar { controller: window.messageBar }
}
)", QUrl());
        QObject *created = component.createWithInitialProperties({{QStringLiteral("app"), QVariant::fromValue(m_run->app.get())}});
        QVERIFY2(created, qPrintable(component.errorString()));
        m_page.reset(qobject_cast<QQuickWindow *>(created));
        QVERIFY(m_page);
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    }

    void cleanupTestCase() {
        m_page.reset();
        m_run.reset();
    }

    // "All" shows the first 50 of the contacts Alice may see (62 of the
    // demo tenant's 72: the shared ones and her own) and the rest as it
    // scrolls; "chl" finds Chloe; "Clear" lists everyone again.
    void pageScrollsAndSearches() {
        ContactsController *c = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((c = pageController()) && c->contacts()->rowCount() == 50, kWaitMs);
        // Every contact Alice may see: the tenant's shared ones and her own.
        const int total = m_dev->get(QStringLiteral("/api/v1/mobile/contacts?per_page=1"))["total"].toInt();
        QVERIFY2(total > 50, qPrintable(QString::number(total)));
        shot(m_page.get(), QStringLiteral("contacts_page_all"));
        QQuickItem *list = waitForPage(QStringLiteral("contactsList_all"));
        QVERIFY(list);
        QVERIFY(scrollUntil(list, [&] { return c->contacts()->rowCount(); }, total));
        QCOMPARE(c->contacts()->rowCount(), total);
        QVERIFY(!c->hasMore());

        search(QStringLiteral("chl"));
        QTRY_VERIFY_WITH_TIMEOUT(c->contacts()->rowCount() > 0 && c->views().value("all").toMap().value("view").toString() == QLatin1String("rows"),
                                 kWaitMs);
        // The server searches names, companies, numbers and e-mail; Chloé
        // is among what it found, and the list is narrower than before.
        const QStringList found = titles(c->contacts());
        QVERIFY2(found.size() < 50, qPrintable(found.join(", ")));
        QVERIFY2(found.filter(QStringLiteral("Chlo")).size() >= 1, qPrintable(found.join(", ")));
        shot(m_page.get(), QStringLiteral("contacts_page_search"));

        search(QStringLiteral("zzzz-nobody"));
        QTRY_COMPARE_WITH_TIMEOUT(c->views().value("all").toMap().value("view").toString(), QStringLiteral("empty"), kWaitMs);
        QVERIFY(waitForPage(QStringLiteral("contactsEmptyLine")));
        QCOMPARE(pageItem(QStringLiteral("contactsEmptyLine"))->property("text").toString(),
                 QStringLiteral("No contacts match your search"));
        clickPage(QStringLiteral("contactsSearchButton"));
        clickPage(QStringLiteral("contactSearchClear"));
        QTRY_COMPARE_WITH_TIMEOUT(c->contacts()->rowCount(), 50, kWaitMs);
    }

    // A new contact: the form answers "Required" first, then saves; the
    // contact is listed, edited, starred (then listed under "Favorites"),
    // called from its row (the bot answers), and deleted once confirmed.
    void contactLifeCycle() {
        ContactsController *c = pageController();
        QVERIFY(c);
        clickPage(QStringLiteral("contactsAddButton"));
        clickPage(QStringLiteral("saveContactButton"));
        QVERIFY(waitForPage(QStringLiteral("firstNameField")));
        QTRY_COMPARE(pageItem(QStringLiteral("firstNameField"))->property("errorText").toString(), QStringLiteral("Required"));
        QCOMPARE(pageItem(QStringLiteral("phoneNumberField"))->property("errorText").toString(), QStringLiteral("Required"));
        shot(m_page.get(), QStringLiteral("contacts_form_required"));
        typeIntoPage(QStringLiteral("firstNameField"), QStringLiteral("Echo"));
        typeIntoPage(QStringLiteral("lastNameField"), QStringLiteral("Loopback"));
        typeIntoPage(QStringLiteral("phoneNumberField"), QStringLiteral("1999"));
        typeIntoPage(QStringLiteral("companyField"), QStringLiteral("Bot Works"));
        clickPage(QStringLiteral("saveContactButton"));
        QTRY_COMPARE_WITH_TIMEOUT(pageBar()->text(), QStringLiteral("Contact created"), kWaitMs);
        QTRY_VERIFY(!pageItem(QStringLiteral("saveContactButton")));

        const QJsonArray created = m_dev->get(QStringLiteral("/api/v1/mobile/contacts?search=Loopback"))["data"].toArray();
        QCOMPARE(created.size(), 1);
        const qint64 id = qint64(created.first().toObject().value("id").toDouble());
        QCOMPARE(created.first().toObject().value("company").toString(), QStringLiteral("Bot Works"));

        // Listed (the lists were fetched again), found by a search.
        search(QStringLiteral("Loopback"));
        QTRY_COMPARE_WITH_TIMEOUT(titles(c->contacts()), QStringList{QStringLiteral("Echo Loopback")}, kWaitMs);

        // Edited through the detail sheet's "Edit Contact".
        openRow(id);
        shot(m_page.get(), QStringLiteral("contacts_details_sheet"));
        clickPage(QStringLiteral("editContactButton"));
        QVERIFY(waitForPage(QStringLiteral("companyField")));
        QTRY_COMPARE(fieldTextOnPage(QStringLiteral("companyField")), QStringLiteral("Bot Works"));
        typeIntoPage(QStringLiteral("companyField"), QStringLiteral("Echo Labs"));
        shot(m_page.get(), QStringLiteral("contacts_form_edit"));
        clickPage(QStringLiteral("saveContactButton"));
        QTRY_COMPARE_WITH_TIMEOUT(pageBar()->text(), QStringLiteral("Contact updated"), kWaitMs);
        QCOMPARE(devpbxContact(id).value("company").toString(), QStringLiteral("Echo Labs"));
        QTRY_COMPARE_WITH_TIMEOUT(c->contacts()->data(c->contacts()->index(0, 0), ContactRowsModel::SubtitleRole).toString(),
                                  QStringLiteral("Echo Labs"), kWaitMs);

        // Starred: it shows under "Favorites".
        openRow(id);
        clickPage(QStringLiteral("detailsFavorite"));
        QTRY_VERIFY_WITH_TIMEOUT(devpbxContact(id).value("is_favorite").toBool(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(c->favorites(), id) >= 0, kWaitMs);
        clickPage(QStringLiteral("sheetCloseButton"));
        QTRY_VERIFY(!pageItem(QStringLiteral("editContactButton")));
        clickPage(QStringLiteral("contactsTabButton_favorites"));
        QVERIFY(waitForPage(QStringLiteral("contactRow_%1").arg(id)));
        shot(m_page.get(), QStringLiteral("contacts_page_favorites"));

        // Called from its row: the bot answers.
        const qint64 after = lastBotSeq();
        QQuickItem *row = waitForPage(QStringLiteral("contactRow_%1").arg(id));
        clickItem(m_page.get(), ::test::findVisible(row, QStringLiteral("rowCallButton")));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(botHasCall(after, QStringLiteral("confirmed")), kWaitMs);
        m_run->clickItem(windowItem(QStringLiteral("hangupButton")));
        QTRY_VERIFY_WITH_TIMEOUT(m_run->location() != QLatin1String("/call"), kWaitMs);

        // Deleted after the confirmation.
        clickPage(QStringLiteral("contactsTabButton_all"));
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(c->contacts(), id) >= 0, kWaitMs);
        openRow(id);
        clickPage(QStringLiteral("deleteContactButton"));
        QVERIFY(waitForPage(QStringLiteral("deleteContactText")));
        QCOMPARE(pageItem(QStringLiteral("deleteContactText"))->property("text").toString(),
                 QStringLiteral("Are you sure you want to delete Echo Loopback?"));
        shot(m_page.get(), QStringLiteral("contacts_delete_dialog"));
        clickPage(QStringLiteral("deleteConfirmButton"));
        QTRY_COMPARE_WITH_TIMEOUT(pageBar()->text(), QStringLiteral("Contact deleted"), kWaitMs);
        QCOMPARE(m_dev->get(QStringLiteral("/api/v1/mobile/contacts/%1").arg(id)).status, 404);
        QTRY_COMPARE_WITH_TIMEOUT(rowOf(c->contacts(), id), -1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(rowOf(c->favorites(), id), -1, kWaitMs);
    }

    // The desktop pane lists every contact, and its "Extensions" view shows
    // a colleague's presence set through devpbx without being reopened.
    void paneReachesAllAndPresenceIsLive() {
        m_run->app->router()->go(QStringLiteral("/contacts"));
        WorkspaceController *ws = workspace();
        QVERIFY(ws);
        const int total = m_dev->get(QStringLiteral("/api/v1/mobile/contacts?per_page=1"))["total"].toInt();
        QTRY_COMPARE_WITH_TIMEOUT(ws->contacts()->rowCount(), total, kWaitMs);
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = windowItem(QStringLiteral("workspaceList"))) != nullptr);
        const qint64 lastId = ws->contacts()->data(ws->contacts()->index(total - 1), WorkspaceRowsModel::IdRole).toLongLong();
        QMetaObject::invokeMethod(list, "positionViewAtEnd");
        QTRY_VERIFY(windowItem(QStringLiteral("row_%1").arg(lastId)));

        m_run->clickItem(windowItem(QStringLiteral("contactsView_extensions")));
        qint64 ben = 0;
        qint64 alice = 0;
        for (const QJsonValue &u : m_dev->get(QStringLiteral("/dev/state"))["users"].toArray()) {
            const QString email = u.toObject().value("email").toString();
            const qint64 id = qint64(u.toObject().value("id").toDouble());
            if (email == QLatin1String("ben@northwind.test"))
                ben = id;
            else if (email == QLatin1String("alice@northwind.test"))
                alice = id;
        }
        QVERIFY(ben > 0 && alice > 0);
        QQuickItem *row = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((row = windowItem(QStringLiteral("memberRow_%1").arg(ben))) != nullptr, kWaitMs);
        // Alice herself is not listed.
        QVERIFY(!windowItem(QStringLiteral("memberRow_%1").arg(alice)));
        const auto label = [&] {
            QQuickItem *r = windowItem(QStringLiteral("memberRow_%1").arg(ben));
            QQuickItem *l = r ? ::test::findVisible(r, QStringLiteral("presenceLabel")) : nullptr;
            return l ? l->property("text").toString() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(label(), QStringLiteral("Busy"), kWaitMs);
        shot(m_run->window(), QStringLiteral("contacts_pane_extensions"));

        for (const auto &[status, shown] : {std::pair{"on_call", "On a Call"}, std::pair{"available", "Available"}}) {
            const ApiReply set = m_dev->post(QStringLiteral("/dev/presence"),
                                             {{"email", "ben@northwind.test"}, {"status", status}});
            QCOMPARE(set.status, 200);
            QTRY_COMPARE_WITH_TIMEOUT(label(), QString::fromLatin1(shown), 2000);
        }
        m_run->clickItem(windowItem(QStringLiteral("contactsView_favorites")));
        QTRY_VERIFY_WITH_TIMEOUT(windowItem(QStringLiteral("contactsList_favorites")), kWaitMs);
        shot(m_run->window(), QStringLiteral("contacts_pane_favorites"));
        m_run->clickItem(windowItem(QStringLiteral("contactsView_all")));
    }
};

QTEST_MAIN(TestE2eContacts)
#include "tst_e2e_contacts.moc"
