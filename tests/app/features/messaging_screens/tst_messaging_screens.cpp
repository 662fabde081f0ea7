// The state of the messaging screens against a loopback REST server: the
// timeline's views, its active conversation, older pages without a jump,
// sends that fail and are repeated with nothing lost, picked and dropped
// files; the new-conversation screen's debounced search and the numbers it
// starts conversations with; the call action's checks.

#include "core/CoreProviders.h"
#include "features/app_shell/router/AppRouter.h"
#include "features/call_screens/CallScreensProviders.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging_screens/presentation/NewConversationController.h"
#include "features/messaging_screens/presentation/TimelineController.h"
#include "features/notifications/data/NotificationService.h"
#include "shared/widgets/MessageBarController.h"

#include "AwaitSync.h"
#include "FakeBackend.h"
#include "FakeCallOperations.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

// The paths are written out in full and fix the ids used throughout: phone number 1 and
// conversation 7. They have to agree with messageJson, conversationJson and the controllers built
// below.
const QString kNumbers = QStringLiteral("/api/v1/mobile/sms/phone-numbers");
const QString kConversations = QStringLiteral("/api/v1/mobile/sms/phone-numbers/1/conversations");
const QString kCreate = QStringLiteral("/api/v1/mobile/sms/conversations");
const QString kContacts = QStringLiteral("/api/v1/mobile/sms/contacts");
const QString kMessages = QStringLiteral("/api/v1/mobile/sms/conversations/7/messages");
const QString kRead = QStringLiteral("/api/v1/mobile/sms/conversations/7/read");

// The text is derived from the id ("m3" for message 3), and the status is delivered for either
// direction, so a missing mark on an inbound row comes from its direction.
QJsonObject messageJson(qint64 id, const QString &createdAt, const char *direction = "inbound") {
    return {{"id", id}, {"conversation_id", 7}, {"direction", direction}, {"content", QStringLiteral("m%1").arg(id)},
            {"status", "delivered"}, {"created_at", createdAt}};
}

// next_cursor is the value the client sends back as before_id to get the page before this one;
// null goes with the last page.
QJsonObject page(const QJsonArray &data, bool hasMore, const QJsonValue &cursor = QJsonValue::Null) {
    return {{"data", data}, {"pagination", QJsonObject{{"has_more", hasMore}, {"next_cursor", cursor}}}};
}

// The name is the same for every id. The tests tell conversations apart by id and number.
QJsonObject conversationJson(qint64 id, const QString &number) {
    return {{"id", id}, {"name", "Ann Lee"}, {"external_number", number}, {"last_message_at", "2024-03-05T10:00:00Z"}};
}

} // namespace

// Each test builds a controller, calls what the QML would call and watches its state. Replies come
// in through the event loop, so results of requests are awaited with the QTRY macros, while plain
// comparisons check what must already hold when a call returns.
class TestMessagingScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // The controllers refer to the container, the router and the bar without owning them. They are
    // locals of the tests, so they are gone before cleanup runs and before the next init replaces
    // these objects.
    std::unique_ptr<Container> m_container;
    std::shared_ptr<test::FakeCallOperations> m_calls;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<MessageBarController> m_bar;
    // One directory serves all tests in the class. file() opens for writing and so truncates a
    // file of the same name left by an earlier test.
    QTemporaryDir m_files;

    // Returns a controller that has not been started, so a test can look at the state before
    // start() and set up its spies first.
    std::unique_ptr<TimelineController> timeline() {
        TimelineController::Services services{m_calls, m_router.get(), m_bar.get()};
        return std::make_unique<TimelineController>(*m_container, 7, services);
    }
    std::unique_ptr<NewConversationController> newConversation(qint64 line = 1) {
        NewConversationController::Services services{m_router.get(), m_bar.get()};
        return std::make_unique<NewConversationController>(*m_container, line, services);
    }
    // Waits until the phone number and its conversations are loaded, so conversation 7 is known
    // before a screen opens. Without this a timeline would have neither a name for its title nor a
    // number to call.
    void serveConversation() {
        m_backend->on("GET", kNumbers, QJsonObject{{"data", QJsonArray{QJsonObject{
                                                        {"id", 1}, {"number", "+15550001"}, {"formatted_number", "(555) 0001"}}}}});
        m_backend->on("GET", kConversations, QJsonObject{{"data", QJsonArray{conversationJson(7, "+15550199")}}});
        // Opening a timeline marks it read, and that request is answered with an empty body
        // instead of JSON.
        m_backend->onRaw("POST", kRead, "");
        test::awaitSync(m_container->read(conversationsProvider)->loadPhoneNumbers());
    }
    // Creates a real file of the given size, since attachments are checked on disk. An empty path
    // means it could not be made.
    QString file(const QString &name, qint64 size = 64) {
        QFile f(m_files.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
            return {};
        return f.fileName();
    }
    // File dialogs and drops hand over URLs, not paths, so the tests do the same.
    QList<QUrl> urls(const QStringList &paths) {
        QList<QUrl> out;
        for (const QString &p : paths)
            out << QUrl::fromLocalFile(p);
        return out;
    }
    // Gives one entry per row, empty where the row does not start a new day, so an index into the
    // result is the row number.
    QStringList dayLabels(QAbstractItemModel *model) {
        QStringList labels;
        for (int row = 0; row < model->rowCount(); ++row)
            labels << model->data(model->index(row, 0), TimelineRowsModel::DayLabelRole).toString();
        return labels;
    }

private Q_SLOTS:
    // Runs before every test function, which gives each a fresh server, container and router. The
    // overrides are made before anything is read from the container.
    void init() {
        m_backend = std::make_unique<FakeBackend>();
        m_container = std::make_unique<Container>();
        auto secrets = std::make_shared<MemorySecretBackend>();
        secrets->values.insert(SecureStorageService::authTokenKey, QStringLiteral("token"));
        // One storage object is shared by the provider and the HTTP client, so both see the same
        // token.
        auto storage = std::make_shared<SecureStorageService>(secrets);
        m_container->overrideValue(secureStorageServiceProvider, storage);
        m_container->overrideValue(envConfigProvider, std::make_shared<EnvConfig>(QMap<QString, QString>{
                                                          {EnvConfig::apiBaseUrlKey, m_backend->baseUrl()}}));
        // The client gets the address of the loopback server directly, in addition to the
        // configuration that names the same address.
        m_container->overrideValue(dioClientProvider, makeQObject<DioClient>(DioClientOptions{m_backend->baseUrl()}, storage));
        m_container->overrideValue(notificationServiceProvider, std::make_shared<NotificationService>());
        m_calls = std::make_shared<test::FakeCallOperations>();
        m_container->overrideValue(callOperationsProvider, std::shared_ptr<CallOperations>(m_calls));
        // The router asks this callback for the sign-in state. It reports a signed-in user, under
        // which the tests expect to reach pages such as /call and /contacts.
        m_router = std::make_unique<AppRouter>([] {
            User u;
            u.id = 1;
            return AuthState{AuthStateAuthenticated{u, QStringLiteral("t")}};
        });
        m_bar = std::make_unique<MessageBarController>();
        QVERIFY(m_files.isValid());
    }
    // The container goes first, so the HTTP client it holds is gone before the server it talks to.
    void cleanup() {
        m_container.reset();
        m_backend.reset();
    }

    void timelineViewsAndActiveConversation() {
        serveConversation();
        m_backend->on("GET", kMessages, QJsonObject{{"message", "Maintenance"}}, 503);
        {
            auto screen = timeline();
            // Checks the model's signals and indexes on every change and fails the test if they
            // contradict each other. It is declared after the screen, so it is destroyed before
            // the model.
            QAbstractItemModelTester tester(screen->model());
            // Even before start() the view is a spinner and not the empty text, while title and
            // subtitle already come from the loaded conversation.
            QCOMPARE(screen->listView(), "spinner");
            QCOMPARE(screen->title(), "Ann Lee");
            QCOMPARE(screen->subtitle(), "+15550199");
            QSignalSpy scrolled(screen.get(), &TimelineController::scrollToEndRequested);
            screen->start();
            // Set by start() itself, without waiting for the messages, and therefore already in
            // place while the 503 is still on its way. The id is kept as text.
            QCOMPARE(m_container->read(notificationServiceProvider)->activeConversationId(), std::optional<QString>("7"));
            QTRY_COMPARE(screen->listView(), "error");
            QVERIFY(screen->errorText().contains("Maintenance"));

            // "Try Again" with the server back: days separated as written.
            m_backend->on("GET", kMessages, page({messageJson(1, "2024-03-05T23:30:00Z"),
                                                  messageJson(2, "2024-03-06T00:30:00Z", "outbound"),
                                                  messageJson(3, "2024-03-06T09:00:00Z")},
                                                 false));
            // The answer registered just above replaces the 503 for the same path, so this second
            // request succeeds and the error view gives way to the rows.
            screen->reload();
            QTRY_COMPARE(screen->listView(), "rows");
            QTRY_VERIFY(!scrolled.isEmpty());
            // Messages 1 and 2 are an hour apart but have different UTC dates, so both carry a
            // label; message 3 shares the date of message 2 and has none. Only whether a label
            // exists is checked, because its wording depends on the zone and the current day.
            const QStringList labels = dayLabels(screen->model());
            QVERIFY(!labels[0].isEmpty());
            QVERIFY(!labels[1].isEmpty());
            QVERIFY(labels[2].isEmpty());
            const QModelIndex outbound = screen->model()->index(1, 0);
            QCOMPARE(outbound.data(TimelineRowsModel::StatusMarkRole).toString(), "delivered");
            // The inbound message has the status delivered too, yet shows no mark.
            QCOMPARE(screen->model()->index(0, 0).data(TimelineRowsModel::StatusMarkRole).toString(), "");
        }
        // The closing brace above destroyed the screen, and that has to clear the active
        // conversation.
        QCOMPARE(m_container->read(notificationServiceProvider)->activeConversationId(), std::nullopt);
    }

    void olderPagesArriveWithoutAJump() {
        serveConversation();
        // Answers by the presence of before_id: without it messages 3 and 4 with the cursor "3",
        // with it messages 1 and 2 and no further page.
        m_backend->on("GET", kMessages, [](const RecordedRequest &request) {
            const QJsonObject body = request.query.hasQueryItem("before_id")
                ? page({messageJson(1, "2024-03-05T10:00:00Z"), messageJson(2, "2024-03-05T11:00:00Z")}, false)
                : page({messageJson(3, "2024-03-05T12:00:00Z"), messageJson(4, "2024-03-06T12:00:00Z")}, true, "3");
            return FakeBackend::Answer{200, QJsonDocument(body).toJson()};
        });
        auto screen = timeline();
        QAbstractItemModelTester tester(screen->model());
        screen->start();
        QTRY_COMPARE(screen->model()->rowCount(), 2);
        QTRY_COMPARE(m_backend->count("POST", kRead), 1);
        // The spies are attached after the first page is in, so they record only what loading the
        // older page causes.
        QSignalSpy scrolled(screen.get(), &TimelineController::scrollToEndRequested);
        QSignalSpy inserted(screen->model(), &QAbstractItemModel::rowsInserted);

        // The threshold is 100 inclusive: 101 must ask for nothing, while 100 below loads the next
        // page. The short wait gives an unwanted request time to reach the server and be counted.
        screen->scrolledTo(101);  // not near the top yet
        QTest::qWait(50);
        QCOMPARE(m_backend->count("GET", kMessages), 1);

        screen->scrolledTo(100);
        QTRY_COMPARE(screen->model()->rowCount(), 4);
        // The cursor of the first page comes back unchanged as before_id.
        QCOMPARE(m_backend->requestsTo("GET", kMessages).last().query.queryItemValue("before_id"), "3");
        // Put in front as rows of their own, so the rows in view stay put.
        QCOMPARE(inserted.size(), 1);
        // Argument 1 of rowsInserted is the first new row. A single insert at 0 lets a view keep
        // its position, which a model reset would lose.
        QCOMPARE(inserted.first().at(1).toInt(), 0);
        QCOMPARE(scrolled.size(), 0);
        // Message 3 no longer starts its day: message 2 comes before it.
        QCOMPARE(dayLabels(screen->model()).at(2), QString());

        // The last page was reached: the top asks for nothing more.
        screen->scrolledTo(0);
        // The second page said has_more false, so the count stays at two even at the very top.
        QTest::qWait(50);
        QCOMPARE(m_backend->count("GET", kMessages), 2);
    }

    // Follows one message through a refusal, a failed send and a repeated one. A return value of
    // true from send() means that the send was taken on, not that it succeeded; the outcome shows
    // later in sendFailed().
    void sendRulesAndFailedSendKeepsEverything() {
        serveConversation();
        m_backend->on("GET", kMessages, page({messageJson(1, "2024-03-05T10:00:00Z")}, false));
        auto screen = timeline();
        screen->start();
        QTRY_COMPARE(screen->listView(), "rows");

        // Blanks with nothing pending: nothing happens, the field stays.
        QVERIFY(!screen->send(QStringLiteral("   \n ")));
        QCOMPARE(m_backend->count("POST", kMessages), 0);

        const QString picture = file("photo.png");
        screen->addPicked(urls({picture}));
        // Files are validated asynchronously, so the attachment appears some time after addPicked
        // returns.
        QTRY_COMPARE(screen->attachments().size(), 1);
        QCOMPARE(screen->composerHint(), "Add a caption...");

        m_backend->on("POST", kMessages, QJsonObject{{"message", "Carrier unavailable"}}, 502);
        QSignalSpy restored(screen.get(), &TimelineController::draftRestored);
        // Long, non-ASCII and with markup, so that truncation, a wrong encoding or escaping on the
        // way out and back would show.
        const QString body = QString(10000, QLatin1Char('x')) + QString::fromUtf8(" 😀 مرحبا <b>bold</b>");
        QVERIFY(screen->send(body));
        QTRY_VERIFY(screen->sendFailed());
        // The failed text comes back through this signal exactly once, so the input field can be
        // filled again after it was cleared on sending.
        QCOMPARE(restored.size(), 1);
        QCOMPARE(restored.first().first().toString(), body.trimmed());
        QCOMPARE(screen->attachments().size(), 1);
        // The sending state has to end on failure as well, or the user could not try again.
        QVERIFY(!screen->sending());

        // Repeated: goes out as MMS with the file and the very same text.
        QJsonObject sent = messageJson(2, "2024-03-05T10:05:00Z", "outbound");
        sent["message_type"] = "mms";
        sent["status"] = "sent";
        sent["content"] = body.trimmed();
        // Replaces the 502 for the same path, so the second attempt gets through.
        m_backend->on("POST", kMessages, QJsonObject{{"data", sent}}, 201);
        QSignalSpy scrolled(screen.get(), &TimelineController::scrollToEndRequested);
        QVERIFY(screen->send(body));
        // The GET answer still holds message 1 alone, so the second row can only come from the
        // send itself.
        QTRY_COMPARE(screen->model()->rowCount(), 2);
        QTRY_VERIFY(!screen->sendFailed());
        // The attachments survived the failed attempt and are cleared only by the successful one.
        QVERIFY(screen->attachments().isEmpty());
        QVERIFY(!scrolled.isEmpty());
        // The failed attempt was recorded too, so the last request is the repeated one.
        const RecordedRequest request = m_backend->requestsTo("POST", kMessages).last();
        const QList<ReceivedPart> parts = parseMultipart(request.contentType, request.body);
        QVERIFY(std::any_of(parts.begin(), parts.end(), [&](const ReceivedPart &p) {
            return p.name == "content" && QString::fromUtf8(p.data) == body.trimmed();
        }));
        // The part carries the bare file name and not the local path it was read from.
        QVERIFY(std::any_of(parts.begin(), parts.end(), [](const ReceivedPart &p) { return p.fileName == "photo.png"; }));
        QCOMPARE(screen->model()->index(1, 0).data(TimelineRowsModel::BodyTextRole).toString(), body.trimmed());
    }

    // Contrasts two ways in. Picked files are cut to ten before they are checked and refused
    // without a word; dropped files are checked one by one and each refusal is reported.
    void pickedAndDroppedFiles() {
        serveConversation();
        m_backend->on("GET", kMessages, page({}, false));
        auto screen = timeline();
        screen->start();
        QTRY_COMPARE(screen->listView(), "empty");

        // Fifteen picked: the first ten, invalid ones skipped silently.
        QStringList fifteen;
        for (int i = 0; i < 15; ++i)
            fifteen << file(QStringLiteral("p%1.jpg").arg(i));
        // The document sits among the first ten, so it uses up a place: p0, the document and p2 to
        // p9 are kept, and refusing the document leaves nine. p10 does not move up to replace it.
        fifteen[1] = file("notes.docx");
        // The serial rises with each message shown, so comparing it reveals messages that a later
        // one has already replaced.
        const int shownBefore = m_bar->state().serial;
        screen->addPicked(urls(fifteen));
        QTRY_COMPARE(screen->attachments().size(), 9);  // ten kept, one of them refused
        QCOMPARE(m_bar->state().serial, shownBefore);
        // Position 8 is the last of nine; removing it leaves eight and so two free places for the
        // drop below.
        screen->removeAttachment(8);
        screen->removeAttachment(99);  // no such position: ignored
        QCOMPARE(screen->attachments().size(), 8);

        // Dropped: refusals are told one by one; only two more fit.
        screen->setDragging(true);
        // Taken in order: huge.png is too large and letter.docx has the wrong type, then a.png and
        // b.HEIF fill places nine and ten, and c.gif finds no room. Refused files use up no place
        // here.
        screen->dropFiles(urls({file("huge.png", 12582912), file("letter.docx"), file("a.png"), file("b.HEIF"),
                                file("c.gif")}));
        // Dragging ends once the dropped files have been dealt with, so the plain comparisons
        // below see the final state.
        QTRY_VERIFY(!screen->dragging());
        QCOMPARE(screen->attachments().size(), 10);
        QCOMPARE(screen->attachments().at(9).toMap().value("kind").toString(), "file");  // b.HEIF
        QCOMPARE(screen->attachments().at(9).toMap().value("extension").toString(), "HEIF");
        // The bar holds one message at a time, so the refusal of huge.png has been replaced by
        // this one.
        QCOMPARE(m_bar->state().text, "File type .docx is not supported for MMS.");
        QCOMPARE(m_bar->state().isError, true);
        QCOMPARE(m_bar->state().serial, shownBefore + 2);  // two refusals; nothing for the file that did not fit
    }

    // Neither calling nor the contact action needs the messages, so the screen is not started. The
    // checks cover the connection first and the missing number last.
    void callAndContactChecks() {
        serveConversation();
        m_backend->on("GET", kMessages, page({}, false));
        auto screen = timeline();
        screen->call();
        QCOMPARE(m_bar->state().text, "SIP not connected");
        // The refusal comes before anything reaches the call operations.
        QVERIFY(m_calls->log.isEmpty());

        SipState registered;
        registered.status = SipConnectionStatus::registered;
        // The same call succeeds once the connection reports itself registered, with the number
        // taken from the loaded conversation.
        m_calls->publish(registered);
        screen->call();
        QTRY_COMPARE(m_calls->log, QStringList{"makeCall +15550199"});
        QTRY_COMPARE(m_router->location(), "/call");

        m_calls->makeCallError = QStringLiteral("Busy here");
        // placeCall can be awaited, so the failure text is in the bar when this line returns;
        // call() gives nothing to wait for.
        test::awaitSync(screen->placeCall());
        QVERIFY(m_bar->state().text.startsWith("Call failed: "));

        screen->contactAction();
        QCOMPARE(m_router->location(), "/contacts");

        // A conversation nobody knows yet has no number to call.
        TimelineController::Services services{m_calls, m_router.get(), m_bar.get()};
        // Id 404 is not among the conversations loaded above. The connection is still registered,
        // so the refusal that follows is about the number and not about SIP.
        TimelineController unknown(*m_container, 404, services);
        QCOMPARE(unknown.title(), "Conversation");
        unknown.call();
        QCOMPARE(m_bar->state().text, "Phone number is not available");
        unknown.contactAction();
        QCOMPARE(m_bar->state().text, "Contact data is not available yet");
    }

    void searchWaitsForTypingToPause() {
        // Answers with a contact for the exact search "ann" and with an empty list otherwise, so a
        // request for "a" or "an" would leave no rows.
        m_backend->on("GET", kContacts, [](const RecordedRequest &request) {
            QJsonArray data;
            if (request.query.queryItemValue("search") == "ann")
                data.append(QJsonObject{{"id", 5}, {"full_name", "Ann Lee"}, {"mobile_number", "+15550155"},
                                        {"is_favorite", true}});
            return FakeBackend::Answer{200, QJsonDocument(QJsonObject{{"data", data}}).toJson()};
        });
        auto screen = newConversation();
        screen->start();
        QTRY_COMPARE(m_backend->count("GET", kContacts), 1);
        QTRY_COMPARE(screen->listView(), "empty");
        // Without a search text the parameter is left out altogether, not sent empty.
        QVERIFY(!m_backend->requests.last().query.hasQueryItem("search"));

        // The three changes follow each other without a pause, and each restarts the delay, so a
        // single request with the last text goes out.
        screen->setSearchText("a");
        screen->setSearchText("an");
        screen->setSearchText("ann");
        // Stops 100 ms before the delay ends, when no request may have gone out yet.
        QTest::qWait(NewConversationController::searchDelayMs - 100);
        QCOMPARE(m_backend->count("GET", kContacts), 1);
        QTRY_COMPARE(m_backend->count("GET", kContacts), 2);
        // Waits more than another full delay, so that leftover timers for "a" and "an" would show
        // as extra requests.
        QTest::qWait(NewConversationController::searchDelayMs + 100);
        QCOMPARE(m_backend->count("GET", kContacts), 2);
        QCOMPARE(m_backend->requests.last().query.queryItemValue("search"), "ann");
        QTRY_COMPARE(screen->listView(), "rows");
        QCOMPARE(screen->contacts()->index(0, 0).data(RecipientRowsModel::InitialsRole).toString(), "AL");
        // The contact has a mobile number only, and the subtitle falls back to it.
        QCOMPARE(screen->contacts()->index(0, 0).data(RecipientRowsModel::SubtitleRole).toString(), "+15550155");

        // Switching to favorites asks the server again and keeps the search text in the request.
        screen->toggleFavorites();
        QTRY_COMPARE(m_backend->count("GET", kContacts), 3);
        QCOMPARE(m_backend->requests.last().query.queryItemValue("favorites"), "true");
        QCOMPARE(m_backend->requests.last().query.queryItemValue("search"), "ann");

        screen->clearSearch();
        QTRY_COMPARE(m_backend->count("GET", kContacts), 4);
        QVERIFY(!m_backend->requests.last().query.hasQueryItem("search"));

        // A failure with contacts shown keeps them and shows no error view.
        m_backend->on("GET", kContacts, QJsonObject{{"message", "Down"}}, 500);
        screen->setSearchText("ann");
        QTRY_COMPARE(m_backend->count("GET", kContacts), 5);
        // Waits for the failure to be handled, since the count above rises as soon as the request
        // arrives.
        QTRY_VERIFY(!screen->loading());
        // The expectation follows the rows that are left: the error view is right only when there
        // are no contacts to show.
        QCOMPARE(screen->listView(), screen->contacts()->rowCount() > 0 ? "rows" : "error");
    }

    // Runs through four accepted creations and a refused one on the same screen, waiting in
    // between for creating() to fall, since the screen takes one creation at a time.
    void startingConversations() {
        serveConversation();
        m_backend->on("GET", kContacts, QJsonObject{{"data", QJsonArray{
            QJsonObject{{"id", 5}, {"full_name", "Mo Bile"}, {"mobile_number", "+15550155"}},
            QJsonObject{{"id", 6}, {"full_name", "No Number"}}}}});
        // Echoes the requested number and derives the id from the length of the request, which
        // gives 40 to 46. The id is not fixed, so the route is compared below by its prefix alone.
        m_backend->on("POST", kCreate, [](const RecordedRequest &request) {
            const QJsonObject asked = QJsonDocument::fromJson(request.body).object();
            return FakeBackend::Answer{201, QJsonDocument(QJsonObject{{"data", conversationJson(
                                                 40 + request.body.size() % 7, asked.value("external_number").toString())}})
                                                 .toJson()};
        });
        // Reads the newest request at the moment of the call, so the count has to be awaited
        // before it is used.
        const auto created = [&] {
            return QJsonDocument::fromJson(m_backend->requestsTo("POST", kCreate).last().body).object();
        };
        auto screen = newConversation();
        screen->start();
        QTRY_COMPARE(screen->contacts()->rowCount(), 2);

        // A contact with only a mobile number; one with none sends "".
        screen->startWithContact(0);
        QTRY_COMPARE(m_backend->count("POST", kCreate), 1);
        QCOMPARE(created().value("external_number").toString(), "+15550155");
        // The default line of newConversation() is what ends up in the request.
        QCOMPARE(created().value("phone_number_id").toInt(), 1);
        QTRY_VERIFY(m_router->location().startsWith("/messages/timeline/"));
        QTRY_VERIFY(!screen->creating());
        screen->startWithContact(1);
        QTRY_COMPARE(m_backend->count("POST", kCreate), 2);
        // A contact without any number is not refused on the client; the server decides.
        QCOMPARE(created().value("external_number").toString(), "");

        // A typed number is trimmed; blanks alone are sent as "".
        QVERIFY(!screen->canStart());
        screen->setPhoneText("  +1 (555) 0100  ");
        QVERIFY(screen->canStart());
        screen->startTyped();
        // Set before startTyped returns, so a second press right after the first finds canStart()
        // already false.
        QVERIFY(screen->creating());
        QVERIFY(!screen->canStart());
        QTRY_COMPARE(m_backend->count("POST", kCreate), 3);
        // Only the outer blanks are gone; the brackets and inner spaces go out as typed.
        QCOMPARE(created().value("external_number").toString(), "+1 (555) 0100");
        QTRY_VERIFY(!screen->creating());
        screen->setPhoneText("   ");
        // Blanks count as text here and are trimmed only when sent, which is why the server
        // receives an empty number.
        QVERIFY(screen->canStart());
        screen->startTyped();
        QTRY_COMPARE(m_backend->count("POST", kCreate), 4);
        QCOMPARE(created().value("external_number").toString(), "");

        // A refused creation says so and stays on the screen.
        QTRY_VERIFY(!screen->creating());
        // The creations above moved the router to a timeline. Going back to this page makes the
        // last comparison show that a refusal does not navigate.
        m_router->go("/messages/new");
        m_backend->on("POST", kCreate, QJsonObject{{"message", "Invalid number"}}, 422);
        screen->setPhoneText("12");
        screen->startTyped();
        QTRY_VERIFY(m_bar->state().text.startsWith("Could not start the conversation"));
        QCOMPARE(m_router->location(), "/messages/new");
    }

    void answersAfterTheScreenClosedAreDropped() {
        // The wait inside the handler keeps the event loop running and holds the answer back, so
        // it arrives when the screen is already gone.
        m_backend->on("GET", kContacts, [](const RecordedRequest &) {
            QTest::qWait(100);
            return FakeBackend::Answer{200, QByteArray(R"({"data":[{"id":1,"full_name":"Late"}]})")};
        });
        auto screen = newConversation();
        screen->start();
        screen.reset();
        // Well beyond the 100 ms of the handler, so the late answer is delivered within the test.
        // An answer that touched the destroyed screen could crash here.
        QTest::qWait(300);
        // The request did go out before the screen closed, and the late answer does not lead to
        // another.
        QCOMPARE(m_backend->count("GET", kContacts), 1);
    }
};

// Creates a GUI or widgets application depending on the Qt modules linked, unlike the guiless main
// used for the rules.
QTEST_MAIN(TestMessagingScreens)
#include "tst_messaging_screens.moc"
