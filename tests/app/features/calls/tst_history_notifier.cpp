// The recent-calls holder and its list model against a loopback server:
// paging with and without "meta", the loading guards, failures keeping what
// was loaded, the holder dying mid-request, and the model following the
// holder and the filter.

#include "DataTestSupport.h"

#include "features/calls/data/CallsRepository.h"
#include "features/calls/domain/RecentCallsModel.h"
#include "features/calls/domain/RecentCallsNotifier.h"

#include <QAbstractItemModelTester>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using namespace corvane::test;

namespace {

// Page `page` of a history of `total` calls; every third call is a missed
// inbound one, the others alternate answered inbound and outbound.
QJsonArray calls(int page, int count) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        // Ids run on across pages of 50 whatever `count` is: page 2 with i = 0 gives (2 - 1) * 50
        // + 0 + 1 = 51, so a short page still starts where a full one would.
        const int id = (page - 1) * 50 + i + 1;
        const bool missed = id % 3 == 0;
        // The condition groups as (missed || id % 2), so a missed call is inbound even with an
        // even id: 1 is inbound, 2 outbound, 3 and 6 missed inbound. Start times go back one hour
        // per id from the fixed clock, which keeps the list newest first.
        out.append(QJsonObject{{"id", id},
                               {"direction", missed || id % 2 ? "inbound" : "outbound"},
                               {"disposition", missed ? "missed" : "answered"},
                               {"remote_number", QStringLiteral("+1555%1").arg(id, 7, 10, QLatin1Char('0'))},
                               {"start_time", kFixedNow.addSecs(-id * 3600).toString(Qt::ISODate)}});
    }
    return out;
}

} // namespace

// Tests script answers in m_pages, drive the holder with awaitSync, then compare its state and the
// requests the server recorded. The server lives for the whole run, while the scripted pages and
// the container are renewed before each test.
class TestHistoryNotifier : public QObject {
    Q_OBJECT

    LoopbackServer m_server;
    // page number -> status and body of the answer
    QMap<int, QPair<int, QJsonObject>> m_pages;
    // Owns the container the holder is read from. Assigning a new environment releases the old
    // container before its temporary directory, following the member order of DataTestEnv.
    DataTestEnv m_env;

    // Scripts the answer for one page, replacing an earlier one for the same number. Leaving
    // `meta` undefined omits the key altogether, which is how the tests reach the reader's
    // fallback to counting records.
    void setPage(int page, int count, const QJsonValue &meta = QJsonValue::Undefined, int status = 200) {
        QJsonObject body{{"data", calls(page, count)}};
        if (!meta.isUndefined())
            body.insert("meta", meta);
        m_pages.insert(page, {status, body});
    }
    // Stores the body as given, so it also serves for a 200 answer whose content cannot be read.
    void setFailure(int page, int status, const QJsonObject &body) { m_pages.insert(page, {status, body}); }

    // Reads through the container on each call, so after an invalidation it returns the rebuilt
    // holder, not the one a test may still keep.
    std::shared_ptr<RecentCallsNotifier> notifier() { return m_env.container->read(recentCallsProvider); }
    int fetches() const { return m_server.count(ApiEndpoints::recentCalls); }

private Q_SLOTS:
    void initTestCase() {
        // The handler looks m_pages up when a request arrives, so a test can change a page between
        // two loads without registering the route again.
        m_server.server.route(ApiEndpoints::recentCalls, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            const int page = QUrlQuery(request.url()).queryItemValue(QStringLiteral("page")).toInt();
            // A page no test has scripted answers 404, so an unexpected request turns up as an
            // error in the state and still counts in fetches().
            const auto answer = m_pages.value(page, {404, QJsonObject{{"message", "Page"}}});
            return QHttpServerResponse(answer.second, QHttpServerResponder::StatusCode(answer.first));
        });
        // Port 0 lets the system pick a free port, so baseUrl() is usable only after this
        // succeeds.
        QVERIFY(m_server.listen());
    }

    // QtTest runs this before each test function and each data row, so request counts start at
    // zero and the holder starts unloaded.
    void init() {
        m_server.requests.clear();
        m_pages.clear();
        m_env = makeDataTestEnv(m_server.baseUrl(), QStringLiteral("token"));
    }

    void pagesWithMeta() {
        setPage(1, 50, QJsonObject{{"has_more", true}, {"current_page", 1}, {"total", 120}});
        setPage(2, 50, QJsonObject{{"has_more", true}, {"current_page", 2}, {"total", 120}});
        setPage(3, 20, QJsonObject{{"has_more", false}, {"current_page", 3}, {"total", 120}});
        auto calls = notifier();
        awaitSync(calls->load());
        QCOMPARE(calls->state().calls.size(), 50);
        QCOMPARE(calls->state().currentPage, 1);
        QCOMPARE(calls->state().total, 120);
        QVERIFY(calls->state().hasMore);
        // Two calls are needed to get from 50 to 120 records: page 2 adds 50 and page 3 the
        // remaining 20.
        awaitSync(calls->loadMore());
        awaitSync(calls->loadMore());
        QCOMPARE(calls->state().calls.size(), 120);
        QCOMPARE(calls->state().calls.last().id, 120);
        QCOMPARE(calls->state().currentPage, 3);
        QVERIFY(!calls->state().hasMore);
        QCOMPARE(m_server.requests.first(), ApiEndpoints::recentCalls + QStringLiteral("?page=1&per_page=50"));

        // The last page is loaded: no further request.
        awaitSync(calls->loadMore());
        QCOMPARE(fetches(), 3);
    }

    // A call made between two page loads shifts the server's pages by one:
    // the row that moves onto the next page is not listed twice.
    void newCallBetweenPagesIsNotRepeated() {
        setPage(1, 50, QJsonObject{{"has_more", true}, {"current_page", 1}});
        auto calls = notifier();
        awaitSync(calls->load());
        QJsonArray shifted{m_pages.value(1).second.value("data").toArray().last()};  // id 50 moved down
        // The `::` is needed because the local variable `calls` hides the function. It adds ids 51
        // to 99 behind the repeated 50, which makes a full page of 50 rows.
        for (const QJsonValue &v : ::calls(2, 49))
            shifted.append(v);
        m_pages.insert(2, {200, QJsonObject{{"data", shifted}, {"meta", QJsonObject{{"has_more", false}, {"current_page", 2}}}}});
        awaitSync(calls->loadMore());
        QList<qint64> ids;
        for (const CallRecord &call : calls->state().calls)
            ids << call.id;
        // 50 loaded plus 50 received minus the repeated id 50 gives 99. The set comparison then
        // shows that no other id occurs twice.
        QCOMPARE(ids.size(), 99);
        QCOMPARE(QSet<qint64>(ids.cbegin(), ids.cend()).size(), 99);
        QCOMPARE(ids.last(), 99);
    }

    void pagesWithoutMeta() {
        // Without "meta" the record count decides: 50 of 50 means there may be more, while the 49
        // of page 2 end the history. The total has no such fallback and stays 0.
        setPage(1, 50);
        setPage(2, 49);
        auto calls = notifier();
        awaitSync(calls->load());
        QVERIFY(calls->state().hasMore);
        awaitSync(calls->loadMore());
        QCOMPARE(calls->state().calls.size(), 99);
        QCOMPARE(calls->state().currentPage, 2);  // the requested page
        QCOMPARE(calls->state().total, 0);
        QVERIFY(!calls->state().hasMore);
    }

    void loadingGuards() {
        setPage(1, 50);
        auto calls = notifier();
        // Deliberately not awaited: the loading flag must be up as soon as load() returns, because
        // the two calls below depend on it to be turned away.
        auto first = calls->load();
        QVERIFY(calls->state().isLoading);
        awaitSync(calls->load());      // returns at once
        awaitSync(calls->loadMore());  // returns at once
        awaitSync(std::move(first));
        QCOMPARE(fetches(), 1);
        QVERIFY(!calls->state().isLoading);
    }

    void failuresKeepTheLoadedCalls_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("server error") << 503 << QJsonObject{{"message", "Maintenance"}}
                                      << "AppException(SERVER_ERROR): Maintenance";
        QTest::newRow("unauthorized") << 401 << QJsonObject{} << "AppException(UNAUTHORIZED): Unauthorized access";
        // The request itself succeeds here. The error comes from reading the record, so this row
        // covers the path behind the HTTP status check.
        QTest::newRow("malformed record fails the page")
            << 200 << QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 51}}}}}
            << "AppException(UNKNOWN): call record: \"direction\" must be present";
    }
    void failuresKeepTheLoadedCalls() {
        QFETCH(int, status);
        QFETCH(QJsonObject, body);
        QFETCH(QString, error);
        setPage(1, 50, QJsonObject{{"has_more", true}, {"current_page", 1}, {"total", 60}});
        setFailure(2, status, body);
        auto calls = notifier();
        awaitSync(calls->load());
        // Page 2 fails after page 1 has loaded. The current page must stay at 1, since the retry
        // below has to ask for page 2 and not skip to page 3.
        awaitSync(calls->loadMore());
        QCOMPARE(calls->state().error.value_or("<none>"), error);
        QCOMPARE(calls->state().calls.size(), 50);
        QCOMPARE(calls->state().currentPage, 1);
        QVERIFY(!calls->state().isLoading);

        // The next attempt asks for the same page again and clears the error.
        setPage(2, 10, QJsonObject{{"has_more", false}, {"current_page", 2}, {"total", 60}});
        awaitSync(calls->loadMore());
        QCOMPARE(m_server.requests.last(), ApiEndpoints::recentCalls + QStringLiteral("?page=2&per_page=50"));
        QVERIFY(!calls->state().error);
        QCOMPARE(calls->state().calls.size(), 60);
    }

    void failedFirstLoadAndRefresh() {
        setFailure(1, 500, QJsonObject{});
        auto calls = notifier();
        awaitSync(calls->load());
        QCOMPARE(calls->state().error.value_or("<none>"), QStringLiteral("AppException(SERVER_ERROR): Server error occurred"));
        QVERIFY(calls->state().calls.isEmpty());

        // Replaces the scripted failure. Three records without "meta" are a short page, and the
        // successful refresh must also clear the earlier error.
        setPage(1, 3);
        awaitSync(calls->refresh());
        QCOMPARE(calls->state().calls.size(), 3);
        QVERIFY(!calls->state().error);
    }

    void noConnection() {
        // Nothing is expected to listen on loopback port 1, so the connection is refused. The
        // environment has to be replaced before notifier() is called, as the holder comes from its
        // container.
        m_env = makeDataTestEnv(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("token"));
        auto calls = notifier();
        awaitSync(calls->load());
        QCOMPARE(calls->state().error.value_or("<none>"), QStringLiteral("AppException(NO_CONNECTION): No internet connection"));
    }

    void holderDiscardedWhileLoading() {
        setPage(1, 50);
        // The shared pointer returned by notifier() is gone at the end of this statement. The test
        // thus watches the holder without keeping it alive, which the wait for null below relies
        // on.
        QPointer<RecentCallsNotifier> old = notifier().get();
        auto running = old->load();
        m_env.container->invalidateNamed(QStringLiteral("recentCallsProvider"));
        // Lets the event loop run until the holder is destroyed, while its request may still be
        // under way.
        QTRY_VERIFY(old.isNull());
        awaitSync(std::move(running));  // finishes without touching the discarded holder
        QVERIFY(notifier()->state() == RecentCallsState{});  // rebuilt empty
    }

    void lastCalledNumber() {
        auto repository = m_env.container->read(callsRepositoryProvider);
        // The preferences file is new for each test, so no number can be left from an earlier one.
        QVERIFY(!repository->getLastCalledNumber());
        repository->saveLastCalledNumber(QStringLiteral("+15550100"));
        QCOMPARE(repository->getLastCalledNumber().value_or("<none>"), QStringLiteral("+15550100"));
    }

    void modelFollowsHolderAndFilter() {
        setPage(1, 50, QJsonObject{{"has_more", true}, {"current_page", 1}});
        setPage(2, 10, QJsonObject{{"has_more", false}, {"current_page", 2}});
        RecentCallsModel model(*m_env.container, RecentCallsModel::FilterSource::historyScreen);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);

        auto calls = notifier();
        awaitSync(calls->load());
        QCOMPARE(model.rowCount(), 50);
        const QModelIndex first = model.index(0);
        QCOMPARE(model.data(first, RecentCallsModel::IdRole).toLongLong(), 1);
        QCOMPARE(model.data(first, RecentCallsModel::PhoneNumberRole).toString(), QStringLiteral("+15550000001"));
        // Call 1 started 1 * 3600 seconds before the fixed clock, so this text does not depend on
        // when the test runs.
        QCOMPARE(model.data(first, RecentCallsModel::TimeAgoRole).toString(), QStringLiteral("1h ago"));
        QCOMPARE(model.data(first, RecentCallsModel::ContactIdRole).toInt(), -1);

        // The next page is inserted after the loaded rows.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        awaitSync(calls->loadMore());
        QCOMPARE(model.rowCount(), 60);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.first().at(1).toInt(), 50);

        // Filters select rows without a request.
        const int before = fetches();
        m_env.container->read(mobileCallFilterProvider)->setFilter(MobileCallFilter::missed);
        // Of ids 1 to 60, 20 are divisible by 3 and therefore missed. The outgoing ones are the
        // even ids not divisible by 3, again 20.
        QCOMPARE(model.rowCount(), 20);
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(model.data(model.index(row), RecentCallsModel::IsMissedRole).toBool());
        m_env.container->read(mobileCallFilterProvider)->setFilter(MobileCallFilter::outgoing);
        QCOMPARE(model.rowCount(), 20);
        QCOMPARE(fetches(), before);

        // Sign-out rebuilds the holder empty; the model follows the new one.
        m_env.container->invalidateNamed(QStringLiteral("recentCallsProvider"));
        // The outgoing filter belongs to another provider and stays set, which is why the reload
        // gives 17 rows and not 50: ids 2, 4, 8, 10 and so on up to 50.
        QCOMPARE(model.rowCount(), 0);
        awaitSync(notifier()->load());
        QCOMPARE(model.rowCount(), 17);  // outgoing calls of page 1
    }

    void panelModelUsesThePanelFilter() {
        setPage(1, 30);
        RecentCallsModel model(*m_env.container, RecentCallsModel::FilterSource::desktopPanel);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        awaitSync(notifier()->load());
        // Changing the history screen's filter must leave the panel's 30 rows alone. Only
        // callFilterProvider narrows them, to the 10 ids divisible by 3.
        m_env.container->read(mobileCallFilterProvider)->setFilter(MobileCallFilter::outgoing);
        QCOMPARE(model.rowCount(), 30);
        m_env.container->read(callFilterProvider)->setFilter(CallFilter::missed);
        QCOMPARE(model.rowCount(), 10);
    }
};

// Runs on a QCoreApplication without a GUI. Its event loop serves both the loopback server and the
// client under test.
QTEST_GUILESS_MAIN(TestHistoryNotifier)
#include "tst_history_notifier.moc"
