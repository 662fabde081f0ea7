// The voicemail list holder against a loopback server: paging by "meta",
// filter switching, read marks and deletes with their count adjustments,
// failures, and the audio address.

#include "../calls/DataTestSupport.h"

#include "features/voicemail/domain/VoicemailsNotifier.h"

#include <QHttpServerResponse>
#include <QJsonArray>
#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using namespace corvane::test;

namespace {
// Gives just the two keys a voicemail must have plus the read mark. The duration is fixed at 30,
// so rows differ only in id and read mark.
QJsonObject voicemail(qint64 id, bool read) { return {{"id", id}, {"duration", 30}, {"is_read", read}}; }
} // namespace

// The tests drive the real holder over loopback HTTP. The routes are set once and look up m_pages
// and m_changeStatus at each request, so a test changes what the server answers by changing these
// fields between two calls. Request checks rely on the log in m_server, which init() clears before
// each test and each data row.
class TestVoicemailNotifier : public QObject {
    Q_OBJECT

    LoopbackServer m_server;
    // Assigned anew by init(), so the list, filter and count of one test do not reach the next.
    DataTestEnv m_env;
    // status text -> page -> body; a missing page answers 500
    QMap<QString, QMap<int, QJsonObject>> m_pages;
    // Status for deletes and both read marks. A value other than 200 makes the server answer with
    // that status and an error body.
    int m_changeStatus = 200;

    // Reads from the current m_env, so a test that replaces m_env must do so before calling this.
    std::shared_ptr<VoicemailsNotifier> notifier() { return m_env.container->read(voicemailsProvider); }
    // Counts the list requests since init(); an unchanged count shows that a call on the holder
    // sent nothing.
    int listRequests() const { return m_server.count(ApiEndpoints::voicemails); }

    // Replaces the body for one filter and page. The meta object is passed on as given, so a test
    // can leave keys out and see the defaults at work.
    void setPage(const QString &status, int page, QList<QPair<qint64, bool>> items, const QJsonObject &meta) {
        QJsonArray data;
        for (const auto &[id, read] : items)
            data.append(voicemail(id, read));
        m_pages[status][page] = QJsonObject{{"data", data}, {"meta", meta}};
    }

    // The server's pages of `rows` for a filter, `perPage` a page, as it
    // would answer them now.
    void serveRows(const QString &status, const QList<qint64> &rows, int perPage) {
        // Without this, a shorter list would leave old pages behind: seven rows fill pages 1 to 3,
        // four rows only 1 and 2, and page 3 would still be served.
        m_pages.remove(status);
        // Rounds up: 7 rows at 3 a page give (7 + 2) / 3 = 3. The minimum of 1 lets an empty list
        // answer page 1 with no rows instead of a 500.
        const int lastPage = std::max<int>(1, int((rows.size() + perPage - 1) / perPage));
        for (int page = 1; page <= lastPage; ++page) {
            QList<QPair<qint64, bool>> items;
            // Pages count from 1, rows from 0. Page 3 of 7 rows at 3 a page runs from 6 up to
            // min(7, 9) = 7, which is one row.
            for (qsizetype i = qsizetype(page - 1) * perPage; i < std::min<qsizetype>(rows.size(), qsizetype(page) * perPage); ++i)
                items.append({rows[i], true});
            setPage(status, page, items, {{"current_page", page}, {"per_page", perPage}, {"last_page", lastPage}});
        }
    }
    // Keeps the order and any duplicates, so comparing ids also catches a row shown twice or in
    // the wrong place.
    static QList<qint64> idsOf(const QList<Voicemail> &voicemails) {
        QList<qint64> ids;
        for (const Voicemail &v : voicemails)
            ids << v.id;
        return ids;
    }

private Q_SLOTS:
    void initTestCase() {
        m_server.server.route(ApiEndpoints::voicemails, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            const QUrlQuery query(request.url());
            const auto pages = m_pages.value(query.queryItemValue("status"));
            const int page = query.queryItemValue("page").toInt();
            // value() yields an empty map for an unknown filter, and toInt() yields 0 for a
            // missing page number, so both end here as well.
            if (!pages.contains(page))
                return QHttpServerResponse(QJsonObject{}, QHttpServerResponder::StatusCode::InternalServerError);
            return QHttpServerResponse(pages.value(page));
        });
        // Shared by deletes and both marks. It leaves m_pages alone, so a later load still gets
        // what the test has set; a test that needs the changed list must serve it itself.
        const auto change = [this](qint64, const QHttpServerRequest &request) {
            m_server.record(request);
            // The body's message differs from the "Access forbidden" that deleteFailures() expects
            // for 403, so that text cannot simply be the server's message passed through.
            if (m_changeStatus != 200)
                return QHttpServerResponse(QJsonObject{{"message", "Voicemail"}}, QHttpServerResponder::StatusCode(m_changeStatus));
            return QHttpServerResponse(QJsonObject{{"message", "ok"}});
        };
        m_server.server.route(QStringLiteral("/api/v1/mobile/voicemails/<arg>"), change);
        m_server.server.route(QStringLiteral("/api/v1/mobile/voicemails/<arg>/read"), change);
        m_server.server.route(QStringLiteral("/api/v1/mobile/voicemails/<arg>/unread"), change);
        QVERIFY(m_server.listen());
    }

    // The common scene is four voicemails on two pages of "all", with 1, 3 and 4 unread. The
    // "unread" filter has them on a single page.
    void init() {
        m_server.requests.clear();
        m_pages.clear();
        m_changeStatus = 200;
        m_env = makeDataTestEnv(m_server.baseUrl(), QStringLiteral("secret-token"));
        // The unread count covers the whole box, not this page: 1 and 3 are here, 4 is on the next
        // page.
        setPage("all", 1, {{1, false}, {2, true}, {3, false}},
                {{"current_page", 1}, {"per_page", 3}, {"last_page", 2}, {"unread_count", 3}});
        setPage("all", 2, {{4, false}}, {{"current_page", 2}, {"per_page", 3}, {"last_page", 2}, {"unread_count", 3}});
        setPage("unread", 1, {{1, false}, {3, false}, {4, false}}, {{"unread_count", 3}});
    }

    void paging() {
        auto box = notifier();
        awaitSync(box->load());
        // The holder asks for 20 a page while this server gives 3, so whether more follow has to
        // come from the meta object and not from the number of rows.
        QCOMPARE(m_server.requests.first(), ApiEndpoints::voicemails + QStringLiteral("?page=1&per_page=20&status=all"));
        QCOMPARE(box->state().voicemails.size(), 3);
        QVERIFY(box->state().hasMore);
        QCOMPARE(box->state().unreadCount, 3);
        awaitSync(box->loadMore());
        QCOMPARE(box->state().voicemails.size(), 4);
        QCOMPARE(box->state().currentPage, 2);
        QVERIFY(!box->state().hasMore);  // 2 < 2 is false
        QVERIFY(!box->state().isLoadingMore);
        // With hasMore false the call returns without a request, so the count stays at 2.
        awaitSync(box->loadMore());
        QCOMPARE(listRequests(), 2);
    }

    void failures() {
        // With no pages set, every list request answers 500. load() does not throw; it reports
        // through the state.
        m_pages.clear();
        auto box = notifier();
        awaitSync(box->load());
        QCOMPARE(box->state().error.value_or("<none>"), QStringLiteral("Failed to load voicemails"));
        QVERIFY(box->state().voicemails.isEmpty());
        QVERIFY(!box->state().isLoading);

        // A failed later page is only logged; the error of the first load
        // stays until the next load.
        setPage("all", 1, {{1, false}}, {{"current_page", 1}, {"last_page", 3}});
        awaitSync(box->loadMore());
        QVERIFY(!box->state().isLoadingMore);
        QCOMPARE(box->state().error.value_or("<none>"), QStringLiteral("Failed to load voicemails"));
        // Page 1 exists by now, so the refresh succeeds and clears the error. Its last_page of 3
        // makes the next loadMore() ask for page 2, which is not set and fails.
        awaitSync(box->refresh());
        QVERIFY(!box->state().error);
        QCOMPARE(box->state().voicemails.size(), 1);
        awaitSync(box->loadMore());
        QVERIFY(!box->state().isLoadingMore);
        QVERIFY(!box->state().error);
        // The page number moves on only with a page that arrived, so the failed page 2 is not
        // counted as loaded.
        QCOMPARE(box->state().currentPage, 1);
        QCOMPARE(box->state().voicemails.size(), 1);
    }

    void filterSwitching() {
        auto box = notifier();
        awaitSync(box->load());
        awaitSync(box->setFilter(VoicemailFilter::all));  // the filter already set
        QCOMPARE(listRequests(), 1);

        awaitSync(box->setFilter(VoicemailFilter::unread));
        QCOMPARE(m_server.requests.last(), ApiEndpoints::voicemails + QStringLiteral("?page=1&per_page=20&status=unread"));
        QVERIFY(box->state().filter == VoicemailFilter::unread);
        QCOMPARE(box->state().voicemails.size(), 3);
        QVERIFY(!box->state().hasMore);  // no "last_page": 1 < 1 is false

        // Switching while a load runs loads the new filter; the page the
        // running load gets for the old one is dropped.
        auto running = box->refresh();
        // The refresh is not awaited first, so the filter changes while it is under way. Awaiting
        // it afterwards gives a late page the chance to do harm before the checks.
        awaitSync(box->setFilter(VoicemailFilter::all));
        awaitSync(std::move(running));
        // The first load, the switch to unread, the refresh and the switch back. The dropped page
        // was still requested.
        QCOMPARE(listRequests(), 4);
        QVERIFY(box->state().filter == VoicemailFilter::all);
        QCOMPARE(idsOf(box->state().voicemails), (QList<qint64>{1, 2, 3}));
        QVERIFY(!box->state().isLoading);

        // A next page still on its way when the filter changes is not
        // appended to the other filter's list.
        auto more = box->loadMore();
        awaitSync(box->setFilter(VoicemailFilter::unread));
        awaitSync(std::move(more));
        // Page 2 of "all" holds voicemail 4, so appending it here would show 1, 3, 4, 4.
        QCOMPARE(idsOf(box->state().voicemails), (QList<qint64>{1, 3, 4}));
        QVERIFY(!box->state().isLoadingMore);
        QVERIFY(!box->state().hasMore);
    }

    // The list changes at the server between two pages: the rows shown end
    // up as the server lists them, none skipped and none twice.
    void pagesAfterTheListChanged_data() {
        QTest::addColumn<QList<qint64>>("before");
        QTest::addColumn<QList<qint64>>("after");  // the server's list once the first page is shown
        QTest::addColumn<QList<qint64>>("deleted");  // deleted through the holder
        QTest::addColumn<QList<qint64>>("shown");
        const QList<qint64> seven{1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("unchanged") << seven << seven << QList<qint64>{} << seven;
        // After the delete the server's pages are 1, 3, 4 and 5, 6, 7. Going straight on to page 2
        // would skip 4.
        QTest::newRow("one deleted") << seven << QList<qint64>{1, 3, 4, 5, 6, 7} << QList<qint64>{2}
                                     << QList<qint64>{1, 3, 4, 5, 6, 7};
        // The pages are now 4, 5, 6 and 7, so page 2 alone would bring only 7.
        QTest::newRow("a whole page deleted") << seven << QList<qint64>{4, 5, 6, 7} << QList<qint64>{1, 2, 3}
                                              << QList<qint64>{4, 5, 6, 7};
        // Page 2 is now 3, 4, 5 and repeats 3, which must not appear twice. The new row 0 is not
        // expected in the list.
        QTest::newRow("one new on top") << seven << QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7} << QList<qint64>{}
                                        << seven;
        // Page 2 is now 1, 2, 3, all shown already. Paging must go on past a page that adds
        // nothing, up to the new last page 4.
        QTest::newRow("a page of new ones on top") << seven << QList<qint64>{-2, -1, 0, 1, 2, 3, 4, 5, 6, 7}
                                                   << QList<qint64>{} << seven;
    }
    void pagesAfterTheListChanged() {
        QFETCH(QList<qint64>, before);
        QFETCH(QList<qint64>, after);
        QFETCH(QList<qint64>, deleted);
        serveRows("all", before, 3);
        auto box = notifier();
        awaitSync(box->load());
        QCOMPARE(box->state().voicemails.size(), 3);
        // The deletes come before the new list is served, as the delete route itself does not
        // change the pages.
        for (qint64 id : deleted)
            awaitSync(box->deleteVoicemail(id));
        serveRows("all", after, 3);
        // The bound ends the loop if hasMore never turns false; the check after it then fails
        // instead of the test hanging.
        for (int i = 0; i < 10 && box->state().hasMore; ++i)
            awaitSync(box->loadMore());
        QVERIFY(!box->state().hasMore);
        QTEST(idsOf(box->state().voicemails), "shown");
    }

    void marksAdjustTheCount() {
        auto box = notifier();
        awaitSync(box->load());
        awaitSync(box->markAsRead(1));
        QVERIFY(box->state().voicemails.at(0).isRead);
        // The served pages still say 3, so the 2 comes from adjusting the state and not from a
        // reload.
        QCOMPARE(box->state().unreadCount, 2);
        awaitSync(box->markAsUnread(2));
        QVERIFY(!box->state().voicemails.at(1).isRead);
        QCOMPARE(box->state().unreadCount, 3);
        QCOMPARE(m_server.requests.last(), QStringLiteral("/api/v1/mobile/voicemails/2/unread"));

        // A failed mark changes nothing.
        m_changeStatus = 500;
        const VoicemailsState before = box->state();
        // Unlike a refused delete, a refused mark does not throw. The comparison covers the whole
        // state, not just the row and the count.
        awaitSync(box->markAsRead(3));
        QVERIFY(box->state() == before);
    }

    void readMarkNeverBelowZero() {
        // The row is unread though the count is already 0, so plain subtraction would give -1.
        setPage("all", 1, {{1, false}}, {{"unread_count", 0}});
        auto box = notifier();
        awaitSync(box->load());
        awaitSync(box->markAsRead(1));
        QCOMPARE(box->state().unreadCount, 0);
    }

    void deletes_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("unread");
        QTest::newRow("unread lowers the count") << qint64(1) << 2;
        QTest::newRow("read leaves it") << qint64(2) << 3;
    }
    void deletes() {
        QFETCH(qint64, id);
        QFETCH(int, unread);
        auto box = notifier();
        awaitSync(box->load());
        awaitSync(box->deleteVoicemail(id));
        QCOMPARE(box->state().voicemails.size(), 2);
        QVERIFY(std::none_of(box->state().voicemails.begin(), box->state().voicemails.end(),
                             [id](const Voicemail &v) { return v.id == id; }));
        QCOMPARE(box->state().unreadCount, unread);
    }

    void deleteFailures_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The server accepts this delete with 200, yet the holder raises the error because 99 is
        // not in its list. The request is still expected to have gone out.
        QTest::newRow("not in the list") << qint64(99) << 200 << "Voicemail not found";
        QTest::newRow("refused by the server") << qint64(1) << 403 << "Access forbidden";
    }
    void deleteFailures() {
        QFETCH(qint64, id);
        QFETCH(int, status);
        QFETCH(QString, message);
        auto box = notifier();
        awaitSync(box->load());
        m_changeStatus = status;
        // Taken after the load, so the later comparison shows that the row, its place and the
        // count all survive the failure.
        const VoicemailsState before = box->state();
        QString raised;
        try {
            awaitSync(box->deleteVoicemail(id));
        } catch (const AppException &e) {
            raised = e.message();
        }
        QCOMPARE(raised, message);
        QVERIFY(box->state() == before);
        QCOMPARE(m_server.requests.last(), QStringLiteral("/api/v1/mobile/voicemails/%1").arg(id));
    }

    void audioAddress_data() {
        QTest::addColumn<QVariant>("token");  // invalid: none stored
        QTest::addColumn<int>("headers");
        QTest::newRow("with a token") << QVariant(QStringLiteral("secret-token")) << 2;
        // Accept is there in each case; Authorization is added only for a token that is not empty.
        QTest::newRow("without a token") << QVariant() << 1;
        QTest::newRow("empty token") << QVariant(QString("")) << 1;
    }
    void audioAddress() {
        QFETCH(QVariant, token);
        QFETCH(int, headers);
        // Replaces the environment from init() before the holder is read, since the address and
        // the token come from it.
        m_env = makeDataTestEnv(QStringLiteral("https://pbx.example:8443"), token.isValid() ? token.toString() : QString());
        const AudioUrlWithAuth audio = awaitSync(notifier()->getAudioUrlWithAuth(42));
        QCOMPARE(audio.url, QStringLiteral("https://pbx.example:8443/api/v1/mobile/voicemails/42/audio"));
        QCOMPARE(audio.headers.size(), headers);
        QCOMPARE(audio.headers.first(), (QPair<QByteArray, QByteArray>("Accept", "audio/*")));
        if (headers == 2)
            QCOMPARE(audio.headers.last(), (QPair<QByteArray, QByteArray>("Authorization", "Bearer secret-token")));
    }
};

// Runs with a core application and no GUI, which still provides the event loop the loopback
// requests need.
QTEST_GUILESS_MAIN(TestVoicemailNotifier)
#include "tst_voicemail_notifier.moc"
