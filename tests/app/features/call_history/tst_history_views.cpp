// The state of the history views against a loopback server: which list view
// shows while loading, after a failure and under each filter; the load-more
// row and the single request it makes; rows titled from our own contacts;
// the full screen's call rule; and the add-contact form's checks and save.

#include "DataTestSupport.h"
#include "FakeCallOperations.h"

#include "features/app_shell/router/AppRouter.h"
#include "features/call_history/presentation/AddContactFormController.h"
#include "features/call_history/presentation/CallHistoryController.h"
#include "features/call_screens/CallScreensProviders.h"
#include "shared/widgets/MessageBarController.h"

#include <QAbstractItemModelTester>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

using namespace corvane;
using namespace corvane::test;

namespace {

using Mode = CallHistoryListModel::Mode;

AuthState signedIn() {
    User u;
    u.id = 1;
    u.email = QStringLiteral("alice@northwind.test");
    return AuthStateAuthenticated{u, QStringLiteral("t")};
}

/// `count` calls of page `page`; the ids listed in `missed` are missed
/// inbound calls, the others answered outbound ones.
QJsonArray calls(int page, int count, const QList<int> &missed = {}) {
    QJsonArray out;
    for (int i = 0; i < count; ++i) {
        const int id = (page - 1) * 50 + i + 1;
        const bool isMissed = missed.contains(id);
        out.append(QJsonObject{{"id", id},
                               {"direction", isMissed ? "inbound" : "outbound"},
                               {"disposition", isMissed ? "missed" : "answered"},
                               {"remote_number", QStringLiteral("555%1").arg(id, 7, 10, QLatin1Char('0'))},
                               {"start_time", kFixedNow.addSecs(-id * 3600).toString(Qt::ISODate)}});
    }
    return out;
}

QJsonObject contactJson(qint64 id, const QString &first, const QString &last, const QString &phone) {
    return {{"id", id}, {"type", "personal"}, {"first_name", first}, {"last_name", last}, {"phone_number", phone}};
}

} // namespace

class TestHistoryViews : public QObject {
    Q_OBJECT

    LoopbackServer m_server;
    QMap<int, QPair<int, QJsonObject>> m_pages;  ///< page -> status and body
    QJsonArray m_contacts;
    int m_createStatus = 201;
    QJsonObject m_createdBody;
    DataTestEnv m_env;
    std::shared_ptr<FakeCallOperations> m_calls;
    std::unique_ptr<AppRouter> m_router;
    std::unique_ptr<MessageBarController> m_bar;

    void setPage(int page, const QJsonArray &data, bool hasMore) {
        m_pages.insert(page, {200, QJsonObject{{"data", data},
                                               {"meta", QJsonObject{{"has_more", hasMore}, {"current_page", page},
                                                                    {"total", 500}}}}});
    }
    int fetches(int page) const {
        const QString asked = ApiEndpoints::recentCalls + QStringLiteral("?page=%1&").arg(page);
        return int(std::count_if(m_server.requests.begin(), m_server.requests.end(),
                                 [&](const QString &r) { return r.startsWith(asked); }));
    }
    std::unique_ptr<CallHistoryController> view(Mode mode) {
        CallHistoryController::Services services{mode == Mode::screen ? m_calls : nullptr, m_router.get(), m_bar.get()};
        auto controller = std::make_unique<CallHistoryController>(*m_env.container, mode, services);
        new QAbstractItemModelTester(controller->model(), QAbstractItemModelTester::FailureReportingMode::QtTest,
                                     controller.get());
        return controller;
    }
    /// Starts the view and waits for its first page.
    void loadFirstPage(CallHistoryController &controller) {
        controller.start();
        QTRY_VERIFY(!controller.loading());
    }
    bool isLoadMoreRow(CallHistoryController &c, int row) {
        return c.model()->data(c.model()->index(row, 0), CallHistoryListModel::IsLoadMoreRole).toBool();
    }

private Q_SLOTS:
    void initTestCase() {
        m_server.server.route(ApiEndpoints::recentCalls, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            const int page = QUrlQuery(request.url()).queryItemValue(QStringLiteral("page")).toInt();
            const auto answer = m_pages.value(page, {500, QJsonObject{{"message", "Server Error"}}});
            return QHttpServerResponse(answer.second, QHttpServerResponder::StatusCode(answer.first));
        });
        m_server.server.route(ApiEndpoints::contacts, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            if (request.method() == QHttpServerRequest::Method::Post) {
                m_createdBody = QJsonDocument::fromJson(request.body()).object();
                if (m_createStatus >= 300)
                    return QHttpServerResponse(QJsonObject{{"message", "The phone number is invalid."}},
                                               QHttpServerResponder::StatusCode(m_createStatus));
                QJsonObject saved = m_createdBody;
                saved.insert("id", 90);
                m_contacts.append(saved);
                return QHttpServerResponse(QJsonObject{{"data", saved}}, QHttpServerResponder::StatusCode::Created);
            }
            return QHttpServerResponse(QJsonObject{{"data", m_contacts},
                                                   {"current_page", 1},
                                                   {"last_page", 1},
                                                   {"per_page", 200},
                                                   {"total", m_contacts.size()}});
        });
        QVERIFY(m_server.listen());
    }

    void init() {
        m_server.requests.clear();
        m_pages.clear();
        m_contacts = {};
        m_createStatus = 201;
        m_createdBody = {};
        m_env = makeDataTestEnv(m_server.baseUrl(), QStringLiteral("token"));
        m_calls = std::make_shared<FakeCallOperations>();
        m_env.container->overrideValue(callOperationsProvider, std::shared_ptr<CallOperations>(m_calls));
        m_router = std::make_unique<AppRouter>([] { return signedIn(); });
        m_router->go(QStringLiteral("/recents"));
        m_bar = std::make_unique<MessageBarController>();
    }

    void cleanup() {
        m_router.reset();
        m_bar.reset();
        m_env = {};
    }

    // Skeleton while the first page loads, then the rows with the load-more
    // row of the full screen; the panel never has one.
    void firstPage_data() {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<int>("rows");
        QTest::newRow("screen") << Mode::screen << 51;
        QTest::newRow("panel") << Mode::panel << 50;
    }
    void firstPage() {
        QFETCH(Mode, mode);
        QFETCH(int, rows);
        setPage(1, calls(1, 50), true);
        auto c = view(mode);
        QCOMPARE(c->listView(), QStringLiteral("empty"));
        c->start();
        QCOMPARE(c->listView(), QStringLiteral("skeleton"));
        QTRY_COMPARE(c->listView(), QStringLiteral("rows"));
        QCOMPARE(c->model()->rowCount(), rows);
        QCOMPARE(isLoadMoreRow(*c, rows - 1), mode == Mode::screen);
        QVERIFY(c->canEdit());
        QCOMPARE(fetches(1), 1);
    }

    // A failed first load shows the error view with the failure's text;
    // "Retry" starts over and the rows replace it.
    void errorThenRetry() {
        auto c = view(Mode::screen);
        loadFirstPage(*c);
        QCOMPARE(c->listView(), QStringLiteral("error"));
        QVERIFY2(c->errorText().contains(QStringLiteral("Server Error")), qPrintable(c->errorText()));
        QVERIFY(!c->canEdit());
        setPage(1, calls(1, 3), false);
        c->refresh();
        QTRY_COMPARE(c->listView(), QStringLiteral("rows"));
        QCOMPARE(c->errorText(), QString());
        QCOMPARE(c->model()->rowCount(), 3);  // last page: no load-more row
    }

    // A failed next page keeps what is shown.
    void failedNextPageKeepsRows() {
        setPage(1, calls(1, 50), true);
        auto c = view(Mode::screen);
        loadFirstPage(*c);
        c->loadMoreRowBuilt();
        QTRY_COMPARE(fetches(2), 1);
        QTRY_VERIFY(!c->loading());
        QCOMPARE(c->listView(), QStringLiteral("rows"));
        QCOMPARE(c->model()->rowCount(), 51);
    }

    // With "Missed" and no missed call among the loaded pages, the empty view
    // shows although the server has more, and no further page is asked for.
    void missedFilterWithNoneLoaded() {
        setPage(1, calls(1, 50), true);
        setPage(2, calls(2, 50, {60}), true);
        auto c = view(Mode::screen);
        loadFirstPage(*c);
        c->setFilter(QStringLiteral("missed"));
        QCOMPARE(c->filter(), QStringLiteral("missed"));
        QCOMPARE(c->listView(), QStringLiteral("empty"));
        QCOMPARE(c->emptyTitle(), QStringLiteral("No missed calls"));
        QCOMPARE(c->model()->rowCount(), 0);
        QTest::qWait(50);
        QCOMPARE(fetches(2), 0);
        QVERIFY(c->canEdit());  // "Edit" follows the loaded list, not the filtered one
    }

    // A filter that hides most rows still ends the list with the load-more
    // row; building it repeatedly asks for the next page once.
    void loadMoreUnderAFilter() {
        setPage(1, calls(1, 50, {4, 9}), true);
        setPage(2, calls(2, 50, {51, 77}), false);
        auto c = view(Mode::screen);
        loadFirstPage(*c);
        c->setFilter(QStringLiteral("missed"));
        QCOMPARE(c->model()->rowCount(), 3);
        QVERIFY(isLoadMoreRow(*c, 2));
        for (int i = 0; i < 3; ++i)
            c->loadMoreRowBuilt();
        QTRY_VERIFY(!c->loading() && fetches(2) == 1);
        QTest::qWait(20);
        c->loadMoreRowBuilt();  // the last page: the holder asks no more
        QTest::qWait(50);
        QCOMPARE(fetches(2), 1);
        QCOMPARE(fetches(3), 0);
        QCOMPARE(c->model()->rowCount(), 4);  // 4, 9, 51, 77 and no load-more row
        QVERIFY(!isLoadMoreRow(*c, 3));
        QCOMPARE(c->model()->data(c->model()->index(2, 0), CallHistoryListModel::IdRole).toInt(), 51);
    }

    // The panel offers only "All" and "Missed" and ignores the others; the
    // screen's and the panel's filters are separate and outlive the views.
    void filtersPerView() {
        setPage(1, calls(1, 4, {2}), false);
        auto panel = view(Mode::panel);
        loadFirstPage(*panel);
        QCOMPARE(panel->filters().size(), 2);
        panel->setFilter(QStringLiteral("incoming"));
        QCOMPARE(panel->filter(), QStringLiteral("all"));
        panel->setFilter(QStringLiteral("missed"));
        QCOMPARE(panel->model()->rowCount(), 1);
        panel.reset();
        auto again = view(Mode::panel);
        QCOMPARE(again->filter(), QStringLiteral("missed"));
        QCOMPARE(again->emptyTitle(), QStringLiteral("No missed calls"));
        auto screen = view(Mode::screen);
        QCOMPARE(screen->filters().size(), 4);
        QCOMPARE(screen->filter(), QStringLiteral("all"));
        screen->setFilter(QStringLiteral("outgoing"));
        QCOMPARE(screen->model()->rowCount(), 3);
        QCOMPARE(again->filter(), QStringLiteral("missed"));
    }

    // A call from a number among our contacts reads with the contact's name
    // though the server's record has none; saving a contact renames rows.
    void rowsTitledFromOurContacts() {
        QJsonArray data = calls(1, 2);
        QJsonObject named = data[1].toObject();
        named.insert("contact", QJsonObject{{"id", 12}, {"name", "Server Name"}});
        data[1] = named;
        setPage(1, data, false);
        m_contacts = QJsonArray{contactJson(3, "Dana", "Whitfield", "+1 (555) 000-0001")};
        auto c = view(Mode::panel);
        loadFirstPage(*c);
        QAbstractItemModel *m = c->model();
        QTRY_COMPARE(m->data(m->index(0, 0), CallHistoryListModel::TitleRole).toString(), QStringLiteral("Dana Whitfield"));
        QVERIFY(m->data(m->index(0, 0), CallHistoryListModel::IsContactRole).toBool());
        QCOMPARE(m->data(m->index(1, 0), CallHistoryListModel::TitleRole).toString(), QStringLiteral("Server Name"));
        QCOMPARE(c->details(0).value(QStringLiteral("contactId")).toLongLong(), 3);
        QCOMPARE(c->details(0).value(QStringLiteral("letter")).toString(), QStringLiteral("D"));
        QCOMPARE(c->details(5), QVariantMap());
    }

    // The full screen's call: only while registered; on success the active
    // call screen, on failure the reason.
    void screenCalls_data() {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("placed") << true << QString() << QString() << "/call" << QStringList{"makeCall 5550100101"};
        QTest::newRow("not registered") << false << QString() << "SIP not connected" << "/recents" << QStringList{};
        QTest::newRow("refused") << true << "SIP not registered" << "Call failed: SIP not registered" << "/recents"
                                 << QStringList{"makeCall 5550100101"};
    }
    void screenCalls() {
        QFETCH(bool, registered);
        QFETCH(QString, failure);
        QFETCH(QString, message);
        QFETCH(QString, location);
        QFETCH(QStringList, log);
        if (registered)
            m_calls->publish(test::registered());
        if (!failure.isEmpty())
            m_calls->makeCallError = failure;
        auto c = view(Mode::screen);
        const bool placed = awaitSync(c->placeCall(QStringLiteral("5550100101")));
        QCOMPARE(placed, message.isEmpty());
        QCOMPARE(m_calls->log, log);
        QCOMPARE(m_bar->text(), message);
        QCOMPARE(m_router->location(), location);
    }

    // The form's checks answer only once a save was tried, nothing is
    // trimmed, and nothing is sent while a starred field is empty.
    void addContactChecks_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("firstError");
        QTest::addColumn<QString>("phoneError");
        QTest::newRow("both empty") << "" << "" << "Required" << "Required";
        QTest::newRow("no first name") << "" << "5550100101" << "Required" << "";
        QTest::newRow("no number") << "Dana" << "" << "" << "Required";
        QTest::newRow("spaces count") << " " << " " << "" << "";
    }
    void addContactChecks() {
        QFETCH(QString, first);
        QFETCH(QString, phone);
        QFETCH(QString, firstError);
        QFETCH(QString, phoneError);
        auto c = view(Mode::panel);
        AddContactFormController *form = c->addContactForm(c.get(), -1);
        form->setFirstName(first);
        form->setPhoneNumber(phone);
        QCOMPARE(form->firstNameError(), QString());
        QSignalSpy saved(form, &AddContactFormController::saved);
        const bool ok = awaitSync(form->submit());
        QCOMPARE(form->firstNameError(), firstError);
        QCOMPARE(form->phoneNumberError(), phoneError);
        const bool valid = firstError.isEmpty() && phoneError.isEmpty();
        QCOMPARE(ok, valid);
        QCOMPARE(m_createdBody.isEmpty(), !valid);
    }

    // Saving from a call row: the form starts with the call's name and
    // number, sends the chosen type, refreshes the history and closes; a
    // refused save keeps the sheet open and shows nothing more.
    void addContactSaves_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("saved") << 201;
        QTest::newRow("refused") << 422;
    }
    void addContactSaves() {
        QFETCH(int, status);
        m_createStatus = status;
        QJsonArray data = calls(1, 1);
        QJsonObject first = data[0].toObject();
        first.insert("contact_name", "Dana");
        data[0] = first;
        setPage(1, data, false);
        auto c = view(Mode::panel);
        loadFirstPage(*c);
        AddContactFormController *form = c->addContactForm(c.get(), 0);
        QCOMPARE(form->firstName(), QStringLiteral("Dana"));
        QCOMPARE(form->phoneNumber(), QStringLiteral("5550000001"));
        form->setContactType(QStringLiteral("shared"));
        form->setContactType(QStringLiteral("team"));  // not a type: ignored
        QSignalSpy saved(form, &AddContactFormController::saved);
        const int pagesBefore = fetches(1);
        const bool ok = awaitSync(form->submit());
        QCOMPARE(ok, status < 300);
        QCOMPARE(m_createdBody.value("type").toString(), QStringLiteral("shared"));
        QCOMPARE(m_createdBody.value("first_name").toString(), QStringLiteral("Dana"));
        QVERIFY(m_createdBody.value("last_name").isNull());
        QCOMPARE(m_createdBody.value("phone_number").toString(), QStringLiteral("5550000001"));
        QCOMPARE(m_createdBody.value("is_favorite").toBool(true), false);
        QCOMPARE(saved.count(), ok ? 1 : 0);
        QCOMPARE(m_bar->text(), ok ? QStringLiteral("Contact added successfully") : QString());
        if (ok) {
            QTRY_COMPARE(fetches(1), pagesBefore + 1);
            QTRY_VERIFY(c->model()->rowCount() == 1
                        && c->model()->data(c->model()->index(0, 0), CallHistoryListModel::TitleRole).toString()
                               == QLatin1String("Dana"));
        } else {
            QTest::qWait(20);
            QCOMPARE(fetches(1), pagesBefore);
            QVERIFY(!form->saving());
        }
    }
};

QTEST_MAIN(TestHistoryViews)
#include "tst_history_views.moc"
