// The voicemail list's state against a loopback server: marks and deletes
// show at once and roll back with a message when the server refuses, opening
// a row marks it read once, call-back only reaches a host that gave a call
// action, paging stops at the last page, and one player exists at a time.

#include "../calls/DataTestSupport.h"

#include "features/voicemail_screens/presentation/VoicemailListController.h"
#include "features/voicemail_screens/presentation/VoicemailViews.h"
#include "shared/widgets/MessageBarController.h"

#include <QHttpServerResponse>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using namespace corvane::test;

// Runs a VoicemailListController against an in-process HTTP server whose answers are steered by
// the fields below. makeList starts a controller and returns it with the first page loaded; a test
// then changes a field, acts on the list, and compares the rows, the unread count and the requests
// the server recorded. init puts the fields and the record back before each test. A check made
// right after an action sees the state before the server's answer, and one behind a QTRY macro
// sees the state after it.
class TestVoicemailListController : public QObject {
    Q_OBJECT

    LoopbackServer m_server;
    // Replaced by init before each test. makeList hands its container to the controller, and the
    // tests keep the controller in a local, so it is gone before the next init.
    DataTestEnv m_env;
    // Status the change routes answer with. Any value but 200 turns the answer into a refusal with
    // a message.
    int m_changeStatus = 200;
    // Sent as last_page in the list's meta. With 1 the first page is already the last one; 2 lets
    // the controller ask once more.
    int m_lastPage = 1;
    // Rows returned for status=unread. init leaves it empty, which is what gives unreadFilterEmpty
    // its empty view.
    QJsonArray m_unreadPage;

    // A row as the list shows it. When present is false, read carries no meaning, so actions
    // compares it only for a row that is there.
    struct Row {
        bool present = false;
        bool read = false;
    };
    // Looks in the model's shown rows, not in the server's data, so marks and deletes still
    // waiting for an answer are already counted in.
    static Row rowOf(VoicemailListController &list, qint64 id) {
        for (const Voicemail &v : list.listModel()->rows()) {
            if (v.id == id)
                return {true, v.isRead};
        }
        return {};
    }
    // Matches the end of the recorded request. "/read" counts read marks on any id but not
    // "/unread", since the slash has to stand right before "read".
    int requests(const QString &suffix) const {
        return int(std::count_if(m_server.requests.begin(), m_server.requests.end(),
                                 [&](const QString &r) { return r.endsWith(suffix); }));
    }
    std::unique_ptr<VoicemailListController> makeList(VoicemailListController::PlayerFactory players = {}) {
        auto list = std::make_unique<VoicemailListController>(*m_env.container, std::move(players));
        list->start();
        // A failing QTRY_VERIFY leaves its function with a bare return, which does not compile in
        // a function that returns a value; the void lambda gives it one to leave. After a timeout
        // the failure is recorded and the list is still returned.
        [&] { QTRY_VERIFY(!list->loading() && list->listModel()->rowCount() > 0); }();
        return list;
    }

private Q_SLOTS:
    // Runs once for the whole class. The handlers capture this and read the fields on each
    // request, so a test can change an answer without registering a route again.
    void initTestCase() {
        m_server.server.route(ApiEndpoints::voicemails, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            const bool unread = QUrlQuery(request.url()).queryItemValue("status") == QLatin1String("unread");
            // 1 unread with a number, 2 read with a number, 3 unread without
            // one; three a page.
            const QJsonArray all{QJsonObject{{"id", 1}, {"duration", 20}, {"is_read", false}, {"caller_number", "1999"}},
                                 QJsonObject{{"id", 2}, {"duration", 20}, {"is_read", true}, {"caller_number", "1002"}},
                                 QJsonObject{{"id", 3}, {"duration", 20}, {"is_read", false}}};
            // A missing page reads as 0 and gets no rows, just as page 2 does.
            const int page = QUrlQuery(request.url()).queryItemValue("page").toInt();
            // unread_count stays 2 whatever was marked or deleted. A count of 1 or 3 in a test
            // therefore comes from the controller's own bookkeeping, not from a reloaded page.
            return QHttpServerResponse(QJsonObject{
                {"data", unread ? m_unreadPage : (page == 1 ? all : QJsonArray{})},
                {"meta", QJsonObject{{"current_page", page}, {"per_page", 3}, {"last_page", m_lastPage}, {"unread_count", 2}}}});
        });
        // Serves the delete, read and unread paths alike. The id is ignored, so which voicemail
        // was changed shows only in the recorded path.
        const auto change = [this](qint64, const QHttpServerRequest &request) {
            m_server.record(request);
            if (m_changeStatus != 200)
                return QHttpServerResponse(QJsonObject{{"message", "The voicemail is on legal hold"}},
                                           QHttpServerResponder::StatusCode(m_changeStatus));
            return QHttpServerResponse(QJsonObject{{"message", "ok"}});
        };
        m_server.server.route(QStringLiteral("/api/v1/mobile/voicemails/<arg>"), change);
        m_server.server.route(QStringLiteral("/api/v1/mobile/voicemails/<arg>/read"), change);
        m_server.server.route(QStringLiteral("/api/v1/mobile/voicemails/<arg>/unread"), change);
        // Answers 404 for each id, which onePlayerAtATime relies on for its notFound failure.
        // These requests are not recorded, so they do not disturb the counts.
        m_server.server.route(QStringLiteral("/api/v1/mobile/voicemails/<arg>/audio"), [](qint64) {
            return QHttpServerResponse(QJsonObject{{"message", "Voicemail audio"}}, QHttpServerResponder::StatusCode::NotFound);
        });
        // init needs the base URL, so the server has to be listening before the first test starts.
        QVERIFY(m_server.listen());
    }

    void init() {
        m_server.requests.clear();
        m_changeStatus = 200;
        m_lastPage = 1;
        m_unreadPage = {};
        m_env = makeDataTestEnv(m_server.baseUrl(), QStringLiteral("secret-token"));
    }

    // The AtOnce columns hold what is shown before the server answers, the After columns what is
    // left once nothing is pending. Each row starts from an unread count of 2.
    void actions_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("presentAtOnce");
        QTest::addColumn<bool>("readAtOnce");
        QTest::addColumn<int>("unreadAtOnce");
        QTest::addColumn<bool>("presentAfter");
        QTest::addColumn<bool>("readAfter");
        QTest::addColumn<int>("unreadAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("read, accepted") << qint64(1) << "markAsRead" << 200 << true << true << 1 << true << true << 1 << "";
        // Voicemail 1 is unread: the mark takes the count from 2 to 1, and the refusal brings both
        // the row and the count back.
        QTest::newRow("read, refused") << qint64(1) << "markAsRead" << 500 << true << true << 1 << true << false << 2
                                       << "Could not mark the voicemail as read";
        QTest::newRow("unread, accepted") << qint64(2) << "markAsUnread" << 200 << true << false << 3 << true << false << 3
                                          << "";
        QTest::newRow("unread, refused") << qint64(2) << "markAsUnread" << 500 << true << false << 3 << true << true << 2
                                         << "Could not mark the voicemail as unread";
        // Voicemail 3 is unread, so deleting it lowers the count from 2 to 1. The read columns are
        // fillers here, as a row that is gone is not compared.
        QTest::newRow("delete, accepted") << qint64(3) << "delete" << 200 << false << false << 1 << false << false << 1
                                          << "Voicemail deleted";
        // Nothing disappears that the server still holds.
        QTest::newRow("delete, refused") << qint64(3) << "delete" << 409 << false << false << 1 << true << false << 2
                                         << "Failed to delete: The voicemail is on legal hold";
    }
    void actions() {
        QFETCH(qint64, id);
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(bool, presentAtOnce);
        QFETCH(bool, readAtOnce);
        QFETCH(int, unreadAtOnce);
        QFETCH(bool, presentAfter);
        QFETCH(bool, readAfter);
        QFETCH(int, unreadAfter);
        QFETCH(QString, message);

        MessageBarController messages;
        auto list = makeList();
        list->setMessageBar(&messages);
        // Has to be set before the trigger, because the handler reads it when the request comes
        // in.
        m_changeStatus = status;
        // Nothing returns to the event loop between this call and the next comparisons, so they
        // see the list before the reply is handled.
        list->trigger(id, action);
        // Shown before the server answers.
        QCOMPARE(rowOf(*list, id).present, presentAtOnce);
        if (presentAtOnce)
            QCOMPARE(rowOf(*list, id).read, readAtOnce);
        QCOMPARE(list->unreadCount(), unreadAtOnce);

        // pending empties for an accepted and for a refused change alike, which makes it the
        // signal that the final state is in.
        QTRY_VERIFY(list->pending().isEmpty());
        QCOMPARE(rowOf(*list, id).present, presentAfter);
        if (presentAfter)
            QCOMPARE(rowOf(*list, id).read, readAfter);
        QCOMPARE(list->unreadCount(), unreadAfter);
        // An accepted mark leaves the bar empty, while a delete writes to it in both cases;
        // isError tells the two outcomes apart.
        QCOMPARE(messages.text(), message);
        QCOMPARE(messages.isError(), status != 200);
    }

    void openingMarksReadOnce() {
        auto list = makeList();
        list->open(1);
        QCOMPARE(list->openedId(), 1);
        QTRY_COMPARE(requests("/1/read"), 1);
        QTRY_VERIFY(list->pending().isEmpty());
        QVERIFY(rowOf(*list, 1).read);
        list->open(1);  // open again: closes, no request
        // -1 stands for no open row.
        QCOMPARE(list->openedId(), -1);
        list->open(2);  // already read
        QCOMPARE(list->openedId(), 2);
        // A request that must not be sent cannot be waited for, so the test gives it 100 ms to
        // show up. The count below covers all ids, voicemail 2 included.
        QTest::qWait(100);
        QCOMPARE(requests("/read"), 1);
        // Row 1 holds voicemail 2, the one opened last.
        QCOMPARE(list->listModel()->data(list->listModel()->index(1), VoicemailListModel::OpenedRole).toBool(), true);
    }

    void callBack_data() {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("host with a call action") << true << qint64(1) << QStringList{"1999"};
        QTest::newRow("route page, no call action") << false << qint64(1) << QStringList{};
        QTest::newRow("no caller number") << true << qint64(3) << QStringList{};
    }
    void callBack() {
        QFETCH(bool, enabled);
        QFETCH(qint64, id);
        QFETCH(QStringList, numbers);
        auto list = makeList();
        list->setCallBackEnabled(enabled);
        QSignalSpy spy(list.get(), &VoicemailListController::callBackRequested);
        list->trigger(id, QStringLiteral("callBack"));
        QStringList got;
        for (const auto &args : spy)
            got << args.at(0).toString();
        QCOMPARE(got, numbers);
        // "Call back" stays on the menu of a voicemail with a number either way.
        const QVariantList menu = list->listModel()->data(list->listModel()->index(0), VoicemailListModel::MenuRole).toList();
        // Row 0 is voicemail 1, which has a number, whichever id the data row triggered.
        QCOMPARE(menu.first().toMap().value("action").toString(), QStringLiteral("callBack"));
    }

    void pagingStopsAtTheLastPage() {
        auto list = makeList();
        // The arguments are offset, visible height and content height: 1000 + 500 reaches 1500,
        // the very end. Even there nothing may be fetched, because last_page is 1.
        list->scrolled(1000, 500, 1500);  // at the end, last page loaded
        QTest::qWait(100);
        QCOMPARE(m_server.count(ApiEndpoints::voicemails), 1);

        m_lastPage = 2;
        // The new last_page reaches the controller only with a fresh answer. The refresh is
        // request 2, so the page asked for by scrolling is request 3.
        list->refresh();
        QTRY_COMPARE(m_server.count(ApiEndpoints::voicemails), 2);
        QTRY_VERIFY(!list->loading());
        list->scrolled(0, 500, 1500);  // far from the end
        list->scrolled(1000, 500, 1500);
        QTRY_COMPARE(m_server.count(ApiEndpoints::voicemails), 3);
        QVERIFY(m_server.requests.last().contains("page=2"));
    }

    void unreadFilterEmpty() {
        auto list = makeList();
        // The first page had rows, so the empty view can only come from the new request with
        // status=unread.
        list->setFilter(QStringLiteral("unread"));
        QTRY_COMPARE(list->listView(), QStringLiteral("empty"));
        QCOMPARE(list->filter(), QStringLiteral("unread"));
        QCOMPARE(list->emptyTitle(), QStringLiteral("No unread voicemails"));
        list->setFilter(QStringLiteral("archived"));  // not a filter
        QCOMPARE(list->filter(), QStringLiteral("unread"));
    }

    void onePlayerAtATime() {
        // Declared before the list because the factory keeps a reference to it; locals are
        // destroyed in reverse order, so the list goes first.
        VoicemailViews views(*m_env.container);
        auto list = makeList([&views](const Voicemail &v, QObject *owner) { return views.makePlayer(v, owner); });
        list->open(1);
        // A QPointer turns null when its object is deleted, so it can show that the first player
        // is really destroyed and not just replaced.
        QPointer<VoicemailPlayerController> first = list->player();
        QVERIFY(first);
        QCOMPARE(first->voicemailId(), 1);
        list->open(2);
        QVERIFY(list->player() && list->player() != first.data());
        QTRY_VERIFY(!first);
        // The audio is gone from the server: the player says so, the list stays.
        QTRY_COMPARE(list->player()->failure(), VoicemailPlayerController::Failure::notFound);
        QCOMPARE(list->player()->errorText(), QStringLiteral("Failed to load audio"));
        QCOMPARE(list->listView(), QStringLiteral("rows"));
        // Opening the open row closes it, and the player has to go with it at once.
        list->open(2);
        QVERIFY(!list->player());
    }
};

QTEST_MAIN(TestVoicemailListController)
#include "tst_voicemail_list_controller.moc"
