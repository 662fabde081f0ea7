// The messaging screens of the real client against devpbx (no SIP proxy):
// the demo's 520-message conversation opens at its end and an older page
// arrives above the rows in view without moving them; a sent SMS follows the
// status devpbx's dev control gives it; an inbound SMS shows once in the open
// timeline and heads the list; a picture dropped on the timeline goes out as
// MMS; conversations start from a typed number and from a contact found by
// search.

#include "ClientRun.h"
#include "DevPbxClient.h"
#include "DevPbxProcess.h"

#include "core/network/ApiEndpoints.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging/domain/MessagingListModels.h"
#include "features/messaging_screens/presentation/NewConversationController.h"
#include "features/messaging_screens/presentation/TimelineController.h"
#include "features/notifications/data/NotificationService.h"
#include "shared/widgets/MessageBarController.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace corvane;
using ::test::ClientRun;
using corvane::test::DevPbxProcess;

namespace {

// This is an upper bound, not a delay: the QTRY macros poll and go on as soon as the condition
// holds, so the full twenty seconds pass only when a check fails.
constexpr int kWaitMs = 20000;
constexpr qint64 kLongConversation = 1;  // the demo's conversation of 520 messages

} // namespace

// Qt Test runs the private slots in the order they are declared, and all of them share one
// signed-in client and one devpbx. What a test leaves behind is there for the next: the sent,
// inbound and picture messages pile up in the same long conversation, so paging is tested first,
// before any are added.
class TestE2eMessaging : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the client and the dev connection go before the
    // server process they talk to, and the temporary directory goes last.
    DevPbxProcess m_devpbx;
    std::unique_ptr<DevPbxClient> m_dev;
    std::unique_ptr<ClientRun> m_run;

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test functions. The order matters: devpbx has to
    // report its base URL before either client can be built, and the stored session has to be gone
    // before the real client starts.
    void initTestCase() {
        QString error;
        QVERIFY2(m_devpbx.start(&error, {QStringLiteral("--no-sip")}), qPrintable(error));
        const QString baseUrl = m_devpbx.ready.value(QStringLiteral("base_url")).toString();
        m_dev = std::make_unique<DevPbxClient>(QUrl(baseUrl));
        // This sign-in belongs to the test's own connection, used for the dev controls. The client
        // under test signs in separately through its login form below.
        QVERIFY(!m_dev->login(QStringLiteral("alice@northwind.test")).isEmpty());
        {
            // A session kept in the keychain by an earlier run could take the client past the
            // login page that is awaited below. The wait keeps the store alive until the clearing
            // has finished.
            SecureStorageService store(std::make_shared<KeychainSecretBackend>());
            auto task = store.clearAll();
            QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 10000);
        }
        m_run = std::make_unique<ClientRun>(baseUrl, m_dir.filePath(QStringLiteral("prefs.ini")));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/login"), 10000);
        QTRY_VERIFY(m_run->item("signInButton"));
        m_run->type("emailField", QStringLiteral("alice@northwind.test"));
        m_run->type("passwordField", QStringLiteral("corvane-demo"));
        m_run->click("signInButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), 10000);
        // With a fixed size, the rows in view and the saved pictures do not depend on the size the
        // window happened to open with.
        m_run->window()->resize(1280, 800);
    }

    // The client is released here, while devpbx is still running, rather than when the members are
    // destroyed.
    void cleanupTestCase() { m_run.reset(); }

    // The newest page shows at the end; reaching the top brings the page
    // before it above the rows in view, which stay where they were.
    void olderPageArrivesInPlace() {
        openTimeline(kLongConversation);
        TimelineController *c = controller();
        QAbstractItemModel *rows = c->model();
        const int firstPage = rows->rowCount();
        // Fewer than 520 rows proves that only part of the conversation is loaded. With all of it
        // loaded, the wait for more rows further down could never be met.
        QVERIFY(firstPage > 0 && firstPage < 520);
        // The service keeps the open conversation as a string, so conversation 1 is compared as
        // "1".
        QCOMPARE(m_run->container.read(notificationServiceProvider)->activeConversationId(),
                 std::optional<QString>(QStringLiteral("1")));
        QQuickItem *list = item("timelineList");
        QVERIFY(list);
        // At the end: the newest message is in view.
        QTRY_VERIFY_WITH_TIMEOUT(list->property("atYEnd").toBool(), 5000);
        QVERIFY(hasDaySeparator(rows));
        saveShot("messages-timeline");

        // Row 0 holds the oldest loaded message. Its id is remembered because its row number
        // changes once older rows are put in front of it.
        const qint64 oldestShown = rows->data(rows->index(0, 0), TimelineMessageListModel::IdRole).toLongLong();
        // Going to the top is what makes the list ask for the older page. The offset is read
        // straight afterwards, before events are processed again, so it describes the view before
        // that page arrives.
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        const qreal offsetBefore = rowOffset(list, 0);
        QVERIFY(offsetBefore >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(rows->rowCount() > firstPage, kWaitMs);
        QTRY_VERIFY(!c->loadingMore());
        // The rows are in the model by now; this gives the view time to lay them out before
        // positions are measured.
        QTest::qWait(200);
        // The row that was at the top is still there, at the same height.
        const int added = rows->rowCount() - firstPage;
        // The old first row has moved down by the number of rows added: with 50 rows before and
        // 100 now, it is looked for at row 50.
        QCOMPARE(rows->data(rows->index(added, 0), TimelineMessageListModel::IdRole).toLongLong(), oldestShown);
        // Within a line: the first row may lose its day separator to the page above.
        QVERIFY2(qAbs(rowOffset(list, added) - offsetBefore) <= 16,
                 qPrintable(QStringLiteral("%1 -> %2").arg(offsetBefore).arg(rowOffset(list, added))));
        saveShot("messages-timeline-older-page");
    }

    // A typed SMS goes out, and its mark follows devpbx's status changes.
    void sentMessageStatusAdvances() {
        openTimeline(kLongConversation);
        // The tags are there to show that message text is kept literally: the row's content has to
        // equal this string, markup characters included.
        const QString text = QStringLiteral("Status check <b>not bold</b>");
        QQuickItem *field = item("composerField");
        QVERIFY(field);
        field->setProperty("text", text);
        m_run->clickItem(item("sendButton"));
        // The emptied field shows that the click was taken and the text handed over for sending.
        QTRY_COMPARE(field->property("text").toString(), QString());
        QAbstractItemModel *rows = controller()->model();
        QTRY_VERIFY_WITH_TIMEOUT(lastRow(rows, TimelineMessageListModel::ContentRole).toString() == text, kWaitMs);
        // The id is read only after the last row holds the sent text, otherwise it would be that
        // of an older message. It goes into the path of the dev control, so the server has to know
        // it.
        const qint64 id = lastRow(rows, TimelineMessageListModel::IdRole).toLongLong();
        // Each mark is awaited before the next status is posted. Posting all three at once could
        // let a later status replace an earlier one before the poll saw it.
        for (const char *status : {"delivered", "read", "failed"}) {
            QCOMPARE(m_dev->post(QStringLiteral("/dev/messages/%1/status").arg(id), {{"status", status}}).status, 200);
            const QString mark = QString::fromLatin1(status);
            QTRY_COMPARE_WITH_TIMEOUT(lastRow(rows, TimelineRowsModel::StatusMarkRole).toString(), mark, kWaitMs);
        }
    }

    // An inbound SMS shows once in the open timeline and heads the list.
    void inboundMessageAppearsOnce() {
        openTimeline(kLongConversation);
        QAbstractItemModel *rows = controller()->model();
        // The check mark and the right-to-left Hebrew word also test that text outside Latin-1
        // comes through unchanged.
        const QString text = QStringLiteral("Inbound during the test ✓ שלום");
        const ApiReply sent = m_dev->post(QStringLiteral("/dev/sms/inbound"),
                                          {{"conversation_id", kLongConversation}, {"content", text}});
        QCOMPARE(sent.status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(lastRow(rows, TimelineMessageListModel::ContentRole).toString(), text, kWaitMs);
        QTest::qWait(500);  // both live feeds have had time to deliver
        int copies = 0;
        // The whole model is searched, not just its end, since a second copy could sit anywhere.
        // Each comparison adds 0 or 1.
        for (int i = 0; i < rows->rowCount(); ++i)
            copies += rows->data(rows->index(i, 0), TimelineMessageListModel::ContentRole).toString() == text;
        QCOMPARE(copies, 1);
        auto conversations = m_run->container.read(conversationsProvider);
        const auto &list = conversations->state().conversations;
        QVERIFY(!list.isEmpty());
        QCOMPARE(list.first().id, kLongConversation);
        QCOMPARE(list.first().lastMessageText(), std::optional<QString>(text));
        // The message must not add a second entry for its conversation to the list either.
        QCOMPARE(std::count_if(list.begin(), list.end(), [](const Conversation &c) { return c.id == kLongConversation; }), 1);
    }

    // A picture dropped on the timeline is sent as MMS and shown as one.
    void droppedPictureSentAsMms() {
        openTimeline(kLongConversation);
        TimelineController *c = controller();
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString path = m_dir.filePath(QStringLiteral("dropped.png"));
        QVERIFY(picture.save(path));
        // The drag state is set by hand because no real drag takes place; dropFiles has to clear
        // it again, which is checked below.
        c->setDragging(true);
        // One path exists and the other was never written. Only the existing file may become an
        // attachment, so the expected count is 1.
        c->dropFiles({QUrl::fromLocalFile(path), QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.png")))});
        QTRY_COMPARE(c->attachments().size(), 1);
        QVERIFY(!c->dragging());
        // A refused file is named in the message bar and not added.
        QFile letter(m_dir.filePath(QStringLiteral("letter.docx")));
        // The file is really written and closed before the drop, so it is refused for its type and
        // not for being missing. The message expected below names the extension.
        QVERIFY(letter.open(QIODevice::WriteOnly));
        letter.write("PK");
        letter.close();
        c->dropFiles({QUrl::fromLocalFile(letter.fileName())});
        auto *bar = m_run->window()->property("messageBar").value<MessageBarController *>();
        QVERIFY(bar);
        QTRY_COMPARE(bar->text(), QStringLiteral("File type .docx is not supported for MMS."));
        QCOMPARE(c->attachments().size(), 1);
        QTRY_VERIFY(item("attachmentStrip"));
        saveShot("messages-attachment-strip");
        m_run->clickItem(item("sendButton"));
        QAbstractItemModel *rows = c->model();
        QTRY_VERIFY_WITH_TIMEOUT(lastRow(rows, TimelineMessageListModel::MessageTypeRole).toString() == QLatin1String("mms"),
                                 kWaitMs);
        // One picture in the row confirms that neither the missing file nor the refused document
        // went out with the message.
        QCOMPARE(lastRow(rows, TimelineRowsModel::PicturesRole).toStringList().size(), 1);
        QTRY_VERIFY(c->attachments().isEmpty());
        QTest::qWait(500);
        saveShot("messages-mms-sent");
    }

    // "New message", a typed number, then a contact found by its name.
    void newConversations() {
        m_run->app->router()->go(QStringLiteral("/messages"));
        auto conversations = m_run->container.read(conversationsProvider);
        // The selected number is dereferenced in the next statement, so it has to be there first.
        // The new-conversation route receives its id as the extra argument.
        QTRY_VERIFY_WITH_TIMEOUT(conversations->state().selectedPhoneNumberId.has_value(), kWaitMs);
        m_run->app->router()->go(QStringLiteral("/messages/new"),
                                 QVariant::fromValue<qint64>(
                                     *m_run->container.read(conversationsProvider)->state().selectedPhoneNumberId));
        QTRY_VERIFY_WITH_TIMEOUT(item("newConversationScreen"), kWaitMs);
        NewConversationController *screen = newConversation();
        QTRY_COMPARE_WITH_TIMEOUT(screen->listView(), QStringLiteral("rows"), kWaitMs);
        saveShot("messages-new-conversation");

        // The spaces around the number are deliberate: the subtitle checked below has to show it
        // without them.
        screen->setPhoneText(QStringLiteral("  +15550142424 "));
        m_run->clickItem(item("startButton"));
        QTRY_VERIFY_WITH_TIMEOUT(m_run->location().startsWith(QLatin1String("/messages/timeline/")), kWaitMs);
        // The new conversation's id is the last part of the path: "/messages/timeline/7" gives 7.
        // It is kept for comparison with the second conversation.
        const qint64 typed = m_run->location().section(QLatin1Char('/'), -1).toLongLong();
        // The controller is looked up again on each poll and may be null while the screens change,
        // hence the fallback to an empty string.
        QTRY_COMPARE_WITH_TIMEOUT(controller() ? controller()->subtitle() : QString(), QStringLiteral("+15550142424"), kWaitMs);

        m_run->app->router()->go(QStringLiteral("/messages/new"),
                                 QVariant::fromValue<qint64>(
                                     *m_run->container.read(conversationsProvider)->state().selectedPhoneNumberId));
        QTRY_VERIFY_WITH_TIMEOUT(item("newConversationScreen"), kWaitMs);
        screen = newConversation();
        QTRY_COMPARE_WITH_TIMEOUT(screen->listView(), QStringLiteral("rows"), kWaitMs);
        // Walks back from the last contact to one with a subtitle, ending at row 0 if no other has
        // one. With five contacts and empty subtitles in rows 4 and 3, row 2 is picked.
        int pick = screen->contacts()->rowCount() - 1;
        while (pick > 0 && screen->contacts()->data(screen->contacts()->index(pick, 0), RecipientRowsModel::SubtitleRole)
                               .toString().isEmpty())
            --pick;
        const QString name = screen->contacts()->data(screen->contacts()->index(pick, 0), RecipientRowsModel::NameRole).toString();
        // The unfiltered count is kept so that the wait below can tell a narrowed list from the
        // full one.
        const int all = screen->contacts()->rowCount();
        QQuickItem *search = item("contactSearch");
        QVERIFY(search);
        search->forceActiveFocus();
        // Real key events go to the focused field one at a time. toLatin1 turns a character
        // outside Latin-1 into 0, so the picked name has to stay within that set.
        for (const QChar ch : name)
            QTest::keyClick(m_run->window(), ch.toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(screen->searchText(), name, kWaitMs);
        // The search went out once typing paused, and found the contact.
        int found = -1;
        // The row is looked up only once loading has ended and the list is shorter than before.
        // The index found belongs to the filtered list, so pick cannot be used in its place.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->loading() && screen->contacts()->rowCount() < all
                                     && (found = rowNamed(screen, name)) >= 0,
                                 kWaitMs);
        saveShot("messages-new-conversation-search");
        screen->startWithContact(found);
        auto *bar = m_run->window()->property("messageBar").value<MessageBarController *>();
        // On a timeout the failure shows the location and the message bar's text, which can tell
        // why no conversation was opened.
        QTRY_VERIFY2_WITH_TIMEOUT(m_run->location().startsWith(QLatin1String("/messages/timeline/")),
                                  qPrintable(m_run->location() + QStringLiteral(" / ") + (bar ? bar->text() : QString())),
                                  kWaitMs);
        QVERIFY(m_run->location().section(QLatin1Char('/'), -1).toLongLong() != typed);
    }

private:
    // Yields null while no visible item has the name, which lets the waits use it as a condition.
    QQuickItem *item(const char *name) { return ::test::findVisible(m_run->window()->contentItem(), QLatin1String(name)); }
    TimelineController *controller() {
        QQuickItem *screen = item("timelineScreen");
        return screen ? screen->property("controller").value<TimelineController *>() : nullptr;
    }
    NewConversationController *newConversation() {
        QQuickItem *screen = item("newConversationScreen");
        return screen ? screen->property("controller").value<NewConversationController *>() : nullptr;
    }
    // Waits first for the requested id, because the screen of another conversation may still be
    // showing, and then for its rows. If the conversation is already open, both waits can be met
    // at once.
    void openTimeline(qint64 id) {
        m_run->app->router()->go(QStringLiteral("/messages/timeline/%1").arg(id));
        QTRY_VERIFY_WITH_TIMEOUT(controller() && controller()->conversationId() == id, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(controller()->listView(), QStringLiteral("rows"), kWaitMs);
    }
    // Finds the first exact, case-sensitive match, or gives -1, which the search wait reads as not
    // found yet.
    static int rowNamed(NewConversationController *screen, const QString &name) {
        for (int i = 0; i < screen->contacts()->rowCount(); ++i) {
            if (screen->contacts()->data(screen->contacts()->index(i, 0), RecipientRowsModel::NameRole).toString() == name)
                return i;
        }
        return -1;
    }
    /// A row's top relative to the top of the view; -1 while it is not built.
    static qreal rowOffset(QQuickItem *list, int row) {
        QQuickItem *delegate = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, delegate), Q_ARG(int, row));
        // Both values are in the list's content coordinates, so their difference is the place in
        // view: y 1200 with contentY 1150 gives 50. Rows added above may change both, but a row
        // that stays put keeps the difference.
        return delegate ? delegate->y() - list->property("contentY").toReal() : -1;
    }
    // An empty model gives an invalid QVariant, which reads as an empty string or 0, so a poll can
    // start before there are rows.
    static QVariant lastRow(QAbstractItemModel *rows, int role) {
        return rows->rowCount() ? rows->data(rows->index(rows->rowCount() - 1, 0), role) : QVariant();
    }
    static bool hasDaySeparator(QAbstractItemModel *rows) {
        return !rows->data(rows->index(0, 0), TimelineRowsModel::DayLabelRole).toString().isEmpty();
    }
    /// CORVANE_SCREENSHOT_DIR=dir: pictures of the window in both themes, to look at.
    void saveShot(const char *name) {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        // Lets pending changes be drawn before the window is grabbed.
        QTest::qWait(300);
        m_run->window()->grabWindow().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral("-light.png")));
        // With no transition time, the dark picture cannot catch the colours halfway. The duration
        // stays 0 for the rest of the run.
        m_run->app->theme()->setSwitchDuration(0);
        m_run->app->setThemeMode(QStringLiteral("dark"));
        QTest::qWait(300);
        m_run->window()->grabWindow().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral("-dark.png")));
        // Returning to light matters for the next call, which takes its light picture without
        // setting the theme first.
        m_run->app->setThemeMode(QStringLiteral("light"));
        QTest::qWait(100);
    }
};

QTEST_MAIN(TestE2eMessaging)
#include "tst_e2e_messaging.moc"
