// The messaging screens of the real client against devpbx (no SIP proxy):
// the demo's 520-message conversation opens at its end and an older page
// arrives above the rows in view without moving them; a sent SMS follows the
// status devpbx's dev control gives it; an inbound SMS shows once in the open
// timeline and heads the list; a picture dropped on the timeline goes out as
// MMS; conversations start from a typed number and from a contact found by
// search; the conversations list's number switcher counts a message to the
// other number, and a row's "Create Contact" saves one on the server; the
// composer's draft outlives an expired session for its user only.

#include "SignedInRun.h"

#include "AwaitSync.h"

#include "core/CoreProviders.h"
#include "core/network/ApiEndpoints.h"
#include "features/auth/AuthProviders.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging/domain/MessagingListModels.h"
#include "features/messaging_screens/presentation/ConversationsController.h"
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

namespace {

constexpr int kWaitMs = 20000;
constexpr qint64 kLongConversation = 1;  // the demo's conversation of 520 messages

} // namespace

class TestE2eMessaging : public QObject {
    Q_OBJECT
    ::test::SignedInRun m_e2e;
    QTemporaryDir &m_dir = m_e2e.dir;
    std::unique_ptr<DevPbxClient> &m_dev = m_e2e.dev;
    std::unique_ptr<ClientRun> &m_run = m_e2e.run;

private Q_SLOTS:
    void initTestCase() {
        QString why;
        QVERIFY2(m_e2e.start(&why, {.sipProxy = false}), qPrintable(why));
        QVERIFY2(m_e2e.signInRest(&why), qPrintable(why));
        m_run->window()->resize(1280, 800);
    }

    void cleanupTestCase() { m_run.reset(); }

    // The newest page shows at the end; reaching the top brings the page
    // before it above the rows in view, which stay where they were.
    void olderPageArrivesInPlace() {
        openTimeline(kLongConversation);
        TimelineController *c = controller();
        QAbstractItemModel *rows = c->model();
        const int firstPage = rows->rowCount();
        QVERIFY(firstPage > 0 && firstPage < 520);
        QCOMPARE(m_run->container.read(notificationServiceProvider)->activeConversationId(),
                 std::optional<QString>(QStringLiteral("1")));
        QQuickItem *list = item("timelineList");
        QVERIFY(list);
        // At the end: the newest message is in view.
        QTRY_VERIFY_WITH_TIMEOUT(list->property("atYEnd").toBool(), 5000);
        QVERIFY(hasDaySeparator(rows));
        saveShot("messages-timeline");

        const qint64 oldestShown = rows->data(rows->index(0, 0), TimelineMessageListModel::IdRole).toLongLong();
        QMetaObject::invokeMethod(list, "positionViewAtBeginning");
        const qreal offsetBefore = rowOffset(list, 0);
        QVERIFY(offsetBefore >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(rows->rowCount() > firstPage, kWaitMs);
        QTRY_VERIFY(!c->loadingMore());
        QTest::qWait(200);
        // The row that was at the top is still there, at the same height.
        const int added = rows->rowCount() - firstPage;
        QCOMPARE(rows->data(rows->index(added, 0), TimelineMessageListModel::IdRole).toLongLong(), oldestShown);
        // Within a line: the first row may lose its day separator to the page above.
        QVERIFY2(qAbs(rowOffset(list, added) - offsetBefore) <= 16,
                 qPrintable(QStringLiteral("%1 -> %2").arg(offsetBefore).arg(rowOffset(list, added))));
        saveShot("messages-timeline-older-page");
    }

    // A typed SMS goes out, and its mark follows devpbx's status changes.
    void sentMessageStatusAdvances() {
        openTimeline(kLongConversation);
        const QString text = QStringLiteral("Status check <b>not bold</b>");
        QQuickItem *field = item("composerField");
        QVERIFY(field);
        field->setProperty("text", text);
        m_run->clickItem(item("sendButton"));
        QTRY_COMPARE(field->property("text").toString(), QString());
        QAbstractItemModel *rows = controller()->model();
        QTRY_VERIFY_WITH_TIMEOUT(lastRow(rows, TimelineMessageListModel::ContentRole).toString() == text, kWaitMs);
        const qint64 id = lastRow(rows, TimelineMessageListModel::IdRole).toLongLong();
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
        const QString text = QStringLiteral("Inbound during the test ✓ שלום");
        const ApiReply sent = m_dev->post(QStringLiteral("/dev/sms/inbound"),
                                          {{"conversation_id", kLongConversation}, {"content", text}});
        QCOMPARE(sent.status, 201);
        QTRY_COMPARE_WITH_TIMEOUT(lastRow(rows, TimelineMessageListModel::ContentRole).toString(), text, kWaitMs);
        QTest::qWait(500);  // both live feeds have had time to deliver
        int copies = 0;
        for (int i = 0; i < rows->rowCount(); ++i)
            copies += rows->data(rows->index(i, 0), TimelineMessageListModel::ContentRole).toString() == text;
        QCOMPARE(copies, 1);
        auto conversations = m_run->container.read(conversationsProvider);
        const auto &list = conversations->state().conversations;
        QVERIFY(!list.isEmpty());
        QCOMPARE(list.first().id, kLongConversation);
        QCOMPARE(list.first().lastMessageText(), std::optional<QString>(text));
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
        c->setDragging(true);
        c->dropFiles({QUrl::fromLocalFile(path), QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.png")))});
        QTRY_COMPARE(c->attachments().size(), 1);
        QVERIFY(!c->dragging());
        // A refused file is named in the message bar and not added.
        QFile letter(m_dir.filePath(QStringLiteral("letter.docx")));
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
        QCOMPARE(lastRow(rows, TimelineRowsModel::PicturesRole).toStringList().size(), 1);
        QTRY_VERIFY(c->attachments().isEmpty());
        QTest::qWait(500);
        saveShot("messages-mms-sent");
    }

    // "New message", a typed number, then a contact found by its name.
    void newConversations() {
        m_run->app->router()->go(QStringLiteral("/messages"));
        auto conversations = m_run->container.read(conversationsProvider);
        QTRY_VERIFY_WITH_TIMEOUT(conversations->state().selectedPhoneNumberId.has_value(), kWaitMs);
        m_run->app->router()->go(QStringLiteral("/messages/new"),
                                 QVariant::fromValue<qint64>(
                                     *m_run->container.read(conversationsProvider)->state().selectedPhoneNumberId));
        QTRY_VERIFY_WITH_TIMEOUT(item("newConversationScreen"), kWaitMs);
        NewConversationController *screen = newConversation();
        QTRY_COMPARE_WITH_TIMEOUT(screen->listView(), QStringLiteral("rows"), kWaitMs);
        saveShot("messages-new-conversation");

        screen->setPhoneText(QStringLiteral("  +15550142424 "));
        m_run->clickItem(item("startButton"));
        QTRY_VERIFY_WITH_TIMEOUT(m_run->location().startsWith(QLatin1String("/messages/timeline/")), kWaitMs);
        const qint64 typed = m_run->location().section(QLatin1Char('/'), -1).toLongLong();
        QTRY_COMPARE_WITH_TIMEOUT(controller() ? controller()->subtitle() : QString(), QStringLiteral("+15550142424"), kWaitMs);

        m_run->app->router()->go(QStringLiteral("/messages/new"),
                                 QVariant::fromValue<qint64>(
                                     *m_run->container.read(conversationsProvider)->state().selectedPhoneNumberId));
        QTRY_VERIFY_WITH_TIMEOUT(item("newConversationScreen"), kWaitMs);
        screen = newConversation();
        QTRY_COMPARE_WITH_TIMEOUT(screen->listView(), QStringLiteral("rows"), kWaitMs);
        int pick = screen->contacts()->rowCount() - 1;
        while (pick > 0 && screen->contacts()->data(screen->contacts()->index(pick, 0), RecipientRowsModel::SubtitleRole)
                               .toString().isEmpty())
            --pick;
        const QString name = screen->contacts()->data(screen->contacts()->index(pick, 0), RecipientRowsModel::NameRole).toString();
        const int all = screen->contacts()->rowCount();
        QQuickItem *search = item("contactSearch");
        QVERIFY(search);
        search->forceActiveFocus();
        for (const QChar ch : name)
            QTest::keyClick(m_run->window(), ch.toLatin1());
        QTRY_COMPARE_WITH_TIMEOUT(screen->searchText(), name, kWaitMs);
        // The search went out once typing paused, and found the contact.
        int found = -1;
        QTRY_VERIFY_WITH_TIMEOUT(!screen->loading() && screen->contacts()->rowCount() < all
                                     && (found = rowNamed(screen, name)) >= 0,
                                 kWaitMs);
        saveShot("messages-new-conversation-search");
        screen->startWithContact(found);
        auto *bar = m_run->window()->property("messageBar").value<MessageBarController *>();
        QTRY_VERIFY2_WITH_TIMEOUT(m_run->location().startsWith(QLatin1String("/messages/timeline/")),
                                  qPrintable(m_run->location() + QStringLiteral(" / ") + (bar ? bar->text() : QString())),
                                  kWaitMs);
        QVERIFY(m_run->location().section(QLatin1Char('/'), -1).toLongLong() != typed);
    }

    // Two numbers: a message to the one not in use shows on the switcher's
    // badge and in that number's menu entry; choosing it shows its list.
    void numberSwitcherCountsTheOtherNumber() {
        m_run->app->router()->go(QStringLiteral("/messages"));
        ConversationsController *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = conversations()) && list->body() == QLatin1String("rows"), kWaitMs);
        QVERIFY(list->showsNumberPicker());
        QVariantMap inUse;
        QVariantMap other;
        for (const QVariant &entry : list->numbers())
            (entry.toMap().value("selected").toBool() ? inUse : other) = entry.toMap();
        QVERIFY(!inUse.isEmpty() && !other.isEmpty());
        const int badgeBefore = list->otherNumbersUnread();
        const qint64 otherId = other.value("id").toLongLong();

        const QString from = QStringLiteral("+15550166001");
        QCOMPARE(m_dev->post(QStringLiteral("/dev/sms/inbound"),
                             {{"phone_number_id", otherId}, {"from", from}, {"content", "For the other line"}})
                     .status,
                 201);
        QTRY_COMPARE_WITH_TIMEOUT(list->otherNumbersUnread(), badgeBefore + 1, kWaitMs);
        QQuickItem *badge = item("numberPickerBadge");
        QVERIFY(badge);
        // The list stays on its number.
        QCOMPARE(list->numberText(), inUse.value("formattedNumber").toString());

        m_run->clickItem(item("numberPickerButton"));
        const QByteArray entryName = "numberItem_" + QByteArray::number(otherId);
        QTRY_VERIFY(item(entryName.constData()));
        QCOMPARE(item(entryName.constData())->property("modelData").toMap().value("unread").toInt(),
                 other.value("unread").toInt() + 1);
        saveShot("messages-number-switcher");
        m_run->clickItem(item(entryName.constData()));
        QTRY_VERIFY(!item(entryName.constData()));  // the menu closed
        if (!qEnvironmentVariableIsEmpty("CORVANE_SCREENSHOT_DIR")) {
            // The smallest window the workspace keeps its two panes in.
            m_run->window()->resize(900, 600);
            QTest::qWait(300);
            saveShot("messages-list-narrow");
            m_run->window()->resize(1280, 800);
        }
        QTRY_COMPARE_WITH_TIMEOUT(list->numberText(), other.value("formattedNumber").toString(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rowWithNumber(list, from) >= 0, kWaitMs);
        list->selectNumber(inUse.value("id").toLongLong());
        QTRY_COMPARE_WITH_TIMEOUT(list->numberText(), inUse.value("formattedNumber").toString(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(list->body(), QStringLiteral("rows"), kWaitMs);
    }

    // A row's options from the keyboard: "Create Contact" opens the form
    // with the row's number, and saving it creates the contact on devpbx.
    void rowOptionCreatesContact() {
        m_run->app->router()->go(QStringLiteral("/messages"));
        ConversationsController *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = conversations()) && list->body() == QLatin1String("rows"), kWaitMs);
        QAbstractItemModel *rows = list->rows();
        int index = 0;
        while (index < rows->rowCount()
               && rows->data(rows->index(index, 0), ConversationRowsModel::HasContactRole).toBool())
            ++index;
        QVERIFY2(index < rows->rowCount(), "every demo conversation has a contact");
        const QString number = rows->data(rows->index(index, 0), ConversationRowsModel::ExternalNumberRole).toString();
        QQuickItem *view = item("conversationsList");
        QVERIFY(view);
        QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0));
        const auto openOptions = [&] {
            view->setProperty("currentIndex", index);
            view->forceActiveFocus();
            QTest::keyClick(m_run->window(), Qt::Key_Menu);
            const bool shown = QTest::qWaitFor([this] { return item("option_contact") != nullptr; }, 5000);
            QTest::qWait(400);  // the menu's entrance has settled
            return shown;
        };
        QVERIFY(openOptions());
        QCOMPARE(item("option_contact")->property("text").toString(), QStringLiteral("Create Contact"));
        QVERIFY(item("option_pin") && item("option_mute"));
        if (!qEnvironmentVariableIsEmpty("CORVANE_SCREENSHOT_DIR")) {
            saveShot("messages-row-options");
            if (!item("option_contact"))  // the theme switch may have closed it
                QVERIFY(openOptions());
        }

        QQuickItem *option = item("option_contact");
        QVERIFY(option);
        m_run->clickItem(option);
        QTRY_VERIFY_WITH_TIMEOUT(item("saveContactButton"), kWaitMs);
        QCOMPARE(fieldText("phoneNumberField"), number);
        typeInto("firstNameField", QStringLiteral("Rowan"));
        typeInto("lastNameField", QStringLiteral("Texter"));
        m_run->clickItem(item("saveContactButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!item("saveContactButton"), kWaitMs);
        const ApiReply found = m_dev->get(ApiEndpoints::contacts + QStringLiteral("?search=Rowan"));
        QCOMPARE(found.status, 200);
        QVERIFY2(QString::fromUtf8(found.body).contains(number), found.body.constData());
        // The list was asked for again and still shows its rows.
        QTRY_COMPARE_WITH_TIMEOUT(list->body(), QStringLiteral("rows"), kWaitMs);
    }

    // Text typed and a file waiting in the composer outlive an expired
    // session: the same user finds them on signing in again, another user
    // does not.
    void draftOutlivesAnExpiredSession() {
        openTimeline(kLongConversation);
        TimelineController *c = controller();
        const QString draft = QStringLiteral("Half-written reply ✓");
        item("composerField")->setProperty("text", draft);
        QImage picture(32, 32, QImage::Format_RGB32);
        picture.fill(Qt::darkMagenta);
        const QString path = m_dir.filePath(QStringLiteral("draft.png"));
        QVERIFY(picture.save(path));
        c->dropFiles({QUrl::fromLocalFile(path)});
        QTRY_COMPARE(c->attachments().size(), 1);

        expireSession(QStringLiteral("alice@northwind.test"));
        signIn(QStringLiteral("ben@northwind.test"));
        if (QTest::currentTestFailed())
            return;
        openTimeline(kLongConversation, false);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(item("composerField")->property("text").toString(), QString());
        QVERIFY(controller()->attachments().isEmpty());
        auto auth = m_run->container.read(authControllerProvider);
        auth->signOut();
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/login"), kWaitMs);
        // Ben's requests still on their way are refused once he is out; let
        // them land before Alice's session starts.
        QTest::qWait(2000);

        signIn(QStringLiteral("alice@northwind.test"));
        if (QTest::currentTestFailed())
            return;
        openTimeline(kLongConversation);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(item("composerField")->property("text").toString(), draft);
        QTRY_COMPARE(controller()->attachments().size(), 1);
        QCOMPARE(controller()->attachments().first().toMap().value("path").toString(), path);
        // Sent, the draft is gone.
        m_run->clickItem(item("sendButton"));
        QTRY_VERIFY_WITH_TIMEOUT(controller()->attachments().isEmpty() && !controller()->sending(), kWaitMs);
        QCOMPARE(controller()->draftText(), QString());
    }

private:
    QQuickItem *item(const char *name) { return ::test::findVisible(m_run->window()->contentItem(), QLatin1String(name)); }
    TimelineController *controller() {
        QQuickItem *screen = item("timelineScreen");
        return screen ? screen->property("controller").value<TimelineController *>() : nullptr;
    }
    ConversationsController *conversations() {
        QQuickItem *screen = item("conversationsScreen");
        return screen ? screen->property("controller").value<ConversationsController *>() : nullptr;
    }
    static int rowWithNumber(ConversationsController *list, const QString &number) {
        QAbstractItemModel *rows = list->rows();
        for (int i = 0; i < rows->rowCount(); ++i)
            if (rows->data(rows->index(i, 0), ConversationRowsModel::ExternalNumberRole).toString() == number)
                return i;
        return -1;
    }
    QString fieldText(const char *name) {
        QQuickItem *field = item(name);
        QQuickItem *input = field ? field->property("inputItem").value<QQuickItem *>() : nullptr;
        return input ? input->property("text").toString() : QString();
    }
    void typeInto(const char *name, const QString &text) {
        QQuickItem *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = item(name)) != nullptr, kWaitMs);
        m_run->typeInto(field->property("inputItem").value<QQuickItem *>(), text);
    }
    /// devpbx ends the user's tokens; the client's next request finds out.
    void expireSession(const QString &email) {
        QCOMPARE(m_dev->post(QStringLiteral("/dev/tokens/expire"), {{"email", email}}).status, 200);
        try {
            corvane::test::awaitSync(m_run->container.read(dioClientProvider)->get(ApiEndpoints::me));
        } catch (const std::exception &) {
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/login"), kWaitMs);
    }
    /// Signs in again on the sign-in screen's state (the form itself is
    /// covered by the sign-in tests).
    void signIn(const QString &email) {
        QTRY_VERIFY_WITH_TIMEOUT(item("signInButton"), kWaitMs);
        m_run->container.read(authControllerProvider)->signIn(email, QStringLiteral("corvane-demo"));
        auto *bar = m_run->window()->property("messageBar").value<MessageBarController *>();
        QTRY_VERIFY2_WITH_TIMEOUT(m_run->location() == QLatin1String("/phone"),
                                  qPrintable(m_run->location() + QStringLiteral(" / ") + (bar ? bar->text() : QString())),
                                  kWaitMs);
    }
    NewConversationController *newConversation() {
        QQuickItem *screen = item("newConversationScreen");
        return screen ? screen->property("controller").value<NewConversationController *>() : nullptr;
    }
    void openTimeline(qint64 id, bool withRows = true) {
        m_run->app->router()->go(QStringLiteral("/messages/timeline/%1").arg(id));
        QTRY_VERIFY_WITH_TIMEOUT(controller() && controller()->conversationId() == id, kWaitMs);
        if (withRows)
            QTRY_COMPARE_WITH_TIMEOUT(controller() ? controller()->listView() : QString(), QStringLiteral("rows"), kWaitMs);
    }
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
        return delegate ? delegate->y() - list->property("contentY").toReal() : -1;
    }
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
        QTest::qWait(300);
        m_run->window()->grabWindow().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral("-light.png")));
        m_run->app->theme()->setSwitchDuration(0);
        m_run->app->setThemeMode(QStringLiteral("dark"));
        QTest::qWait(300);
        m_run->window()->grabWindow().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral("-dark.png")));
        m_run->app->setThemeMode(QStringLiteral("light"));
        QTest::qWait(100);
    }
};

QTEST_MAIN(TestE2eMessaging)
#include "tst_e2e_messaging.moc"
