// The recent-calls holder against the devpbx demo tenant: the whole history
// of the demo user read page by page, and the missed filter agreeing with
// the server's own.

#include "DataTestSupport.h"

#include "features/calls/domain/RecentCallsModel.h"
#include "features/calls/domain/RecentCallsNotifier.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

class TestHistoryDevpbx : public QObject {
    Q_OBJECT

    QString m_baseUrl;
    QString m_token;

private Q_SLOTS:
    void initTestCase() {
        m_baseUrl = devpbxBaseUrl();
        QVERIFY2(!m_baseUrl.isEmpty(), "the devpbx fixture is not running");
        m_token = signIn(m_baseUrl, QStringLiteral("alice@northwind.test"));
        QVERIFY(!m_token.isEmpty());
    }

    void wholeHistoryPageByPage() {
        DataTestEnv env = makeDataTestEnv(m_baseUrl, m_token);
        auto calls = env.container->read(recentCallsProvider);
        RecentCallsModel model(*env.container, RecentCallsModel::FilterSource::historyScreen);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);

        awaitSync(calls->load());
        QVERIFY2(!calls->state().error, qPrintable(calls->state().error.value_or(QString())));
        QCOMPARE(calls->state().calls.size(), 50);
        const int total = calls->state().total;
        QVERIFY(total > 50);
        int pages = 1;
        while (calls->state().hasMore && pages < 20) {
            awaitSync(calls->loadMore());
            QVERIFY(!calls->state().error);
            ++pages;
        }
        QCOMPARE(calls->state().calls.size(), total);
        QCOMPARE(calls->state().currentPage, (total + 49) / 50);
        QCOMPARE(model.rowCount(), total);

        // Newest first, and every record has a name or number to show.
        for (qsizetype i = 0; i < calls->state().calls.size(); ++i) {
            const CallRecord &c = calls->state().calls.at(i);
            QVERIFY(!CallRecordX::displayName(c).isEmpty());
            if (i > 0)
                QVERIFY(*c.startTime <= *calls->state().calls.at(i - 1).startTime);
        }

        // The client's missed rule selects what the server's missed filter does.
        auto storage = std::make_shared<SecureStorageService>(env.secrets);
        DioClient client(DioClientOptions{m_baseUrl}, storage);
        const HttpResponse missed = awaitSync(
            client.get(ApiEndpoints::recentCalls, QueryParams{{"status", "missed"}, {"per_page", "1"}}));
        env.container->read(mobileCallFilterProvider)->setFilter(MobileCallFilter::missed);
        QCOMPARE(model.rowCount(), missed.body.toObject().value("meta").toObject().value("total").toInt());
        QVERIFY(model.rowCount() > 0);
    }
};

QTEST_GUILESS_MAIN(TestHistoryDevpbx)
#include "tst_history_devpbx.moc"
