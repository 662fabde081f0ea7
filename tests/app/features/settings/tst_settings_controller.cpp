// The settings holders against a loopback server: failures keep what was
// loaded, results report success, the avatar goes out as a multipart part,
// and the do-not-disturb value is built, rebuilt and kept on failure.

#include "../calls/DataTestSupport.h"

#include "features/settings/data/SettingsController.h"

#include <QHttpServerResponse>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

// Runs the settings holder, the do-not-disturb holder and the settings API against an in-process
// HTTP server. The routes are registered once and read m_status, m_presence and m_preferences when
// a request arrives, so a test steers the next answer by changing a member between two calls.
// init() puts these members back and builds a new environment before every test and data row, so
// no holder keeps state from an earlier one. Requests are recorded before they are answered,
// failed ones included.
class TestSettingsController : public QObject {
    Q_OBJECT

    LoopbackServer m_server;
    DataTestEnv m_env;
    QJsonObject m_preferences;
    int m_status = 200;
    QString m_presence = QStringLiteral("available");
    QByteArray m_avatarBody;
    QByteArray m_avatarType;

    // Any status but 200 replaces the body with an error message, so one change to m_status makes
    // all routes fail, and the data prepared for them is not sent.
    QHttpServerResponse answer(const QJsonObject &body) {
        return m_status == 200 ? QHttpServerResponse(body)
                               : QHttpServerResponse(QJsonObject{{"message", "No"}}, QHttpServerResponder::StatusCode(m_status));
    }

private Q_SLOTS:
    void initTestCase() {
        auto &server = m_server.server;
        // No method is named, so the route takes reads and writes alike. The handler captures this
        // and not a copy of the preferences, which lets a test swap them after the server has
        // started.
        server.route(ApiEndpoints::preferences, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            return answer({{"data", m_preferences}});
        });
        server.route(ApiEndpoints::profileSessions, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            return answer({{"data", QJsonObject{{"sessions", QJsonArray{QJsonObject{{"id", 1}, {"is_current", true}},
                                                                        QJsonObject{{"id", 2}, {"name", "Laptop"}}}}}}});
        });
        // The placeholder is converted to a qint64, so only a numeric id reaches this handler. The
        // id is not used: the list route keeps returning both sessions after a revoke.
        server.route(QStringLiteral("/api/v1/mobile/me/profile/sessions/<arg>"), [this](qint64, const QHttpServerRequest &request) {
            m_server.record(request);
            return answer({{"message", "Session revoked"}});
        });
        server.route(ApiEndpoints::presence, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            return answer({{"status", m_presence}});
        });
        server.route(ApiEndpoints::presenceDnd, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            // The stored presence changes only when the request succeeds, as on a real server.
            // POST switches to dnd and any other method back to available, and the presence route
            // then reports the new value.
            if (m_status == 200)
                m_presence = request.method() == QHttpServerRequest::Method::Post ? QStringLiteral("dnd") : QStringLiteral("available");
            return answer({{"message", "ok"}});
        });
        for (const QString &path : {ApiEndpoints::profile, ApiEndpoints::profilePassword}) {
            server.route(path, [this](const QHttpServerRequest &request) {
                m_server.record(request);
                return answer({{"message", "ok"}});
            });
        }
        server.route(ApiEndpoints::profileAvatar, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            // The raw body and its content type are kept because avatarUpload checks the multipart
            // form itself, not just the answer.
            m_avatarBody = request.body();
            m_avatarType = request.value("Content-Type");
            return answer({{"avatar_url", "/files/avatars/a.png"}});
        });
        QVERIFY(m_server.listen());
    }

    void init() {
        m_server.requests.clear();
        m_status = 200;
        m_presence = QStringLiteral("available");
        m_preferences = QJsonObject{{"auto_answer", true}, {"ringtone", "bell"}};
        // Built here and not in initTestCase because the address is taken from the running server,
        // and because a new container gives each test new holders.
        m_env = makeDataTestEnv(m_server.baseUrl(), QStringLiteral("token"));
    }

    void failedReadKeepsPreviousPreferences_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("preferences");
        QTest::newRow("server error") << 500 << QJsonObject{};
        // The request succeeds but the content is refused because theme must be text. Had it been
        // accepted, the missing ringtone would have replaced bell.
        QTest::newRow("theme as a number") << 200 << QJsonObject{{"theme", 3}};
    }
    void failedReadKeepsPreviousPreferences() {
        QFETCH(int, status);
        QFETCH(QJsonObject, preferences);
        auto settings = m_env.container->read(settingsProvider);
        awaitSync(settings->loadPreferences());
        // Makes sure the first load really filled the state; otherwise there would be nothing for
        // the failed load to keep.
        QVERIFY(settings->state().preferences->autoAnswer);
        m_status = status;
        m_preferences = preferences;
        awaitSync(settings->loadPreferences());
        QVERIFY(!settings->state().isLoading);
        QCOMPARE(settings->state().preferences->ringtone, QStringLiteral("bell"));
    }

    void updateResults() {
        auto settings = m_env.container->read(settingsProvider);
        QVERIFY(awaitSync(settings->updateProfile("a@b.test", "Ann", "Lee", "")));
        QVERIFY(awaitSync(settings->updatePassword("old", "new-password", "new-password")));
        m_status = 422;
        QVERIFY(!awaitSync(settings->updatePreferences(PreferencesChange::sound(false))));
        QVERIFY(!awaitSync(settings->updateProfile("a@b.test", "Ann", "Lee", "")));
        QVERIFY(!awaitSync(settings->updatePassword("old", "new-password", "new-password")));
        QVERIFY(!settings->state().isLoading);
        // Nothing was loaded in this test, so preferences must still be unset: a refused change
        // may not leave a half-filled record behind.
        QVERIFY(!settings->state().preferences);
    }

    void sessionsAndFailedRevoke() {
        auto settings = m_env.container->read(settingsProvider);
        awaitSync(settings->loadSessions());
        QCOMPARE(settings->state().sessions.size(), 2);
        QCOMPARE(settings->state().sessions.at(1).name, QStringLiteral("Laptop"));
        QVERIFY(!settings->state().isLoadingSessions);

        m_status = 500;
        // A copy of the whole state, so the comparisons below also catch a loading flag left on or
        // an error stored by the failed calls.
        const SettingsState before = settings->state();
        QVERIFY(!awaitSync(settings->revokeSession(2)));
        QVERIFY(settings->state() == before);
        awaitSync(settings->loadSessions());
        QVERIFY(settings->state() == before);  // a failed reload keeps the list

        m_status = 200;
        QVERIFY(awaitSync(settings->revokeSession(2)));
        // The revoke goes to the path with the id, so the plain list path as the last request
        // shows that the list was fetched after it.
        QCOMPARE(m_server.requests.last(), ApiEndpoints::profileSessions);  // read back after the revoke
    }

    void avatarUpload() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("me.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The eight signature bytes of a PNG, with their length given, and 32 filler bytes: 40 in
        // all. It is no complete image, but the upload only has to carry it.
        file.write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(32, 'x'));
        // Closing flushes the buffered bytes to disk before the upload opens the file by its path.
        file.close();
        auto api = m_env.container->read(settingsApiProvider);
        const QJsonObject body = awaitSync(api->uploadProfileAvatar(path));
        QCOMPARE(body.value("avatar_url").toString(), QStringLiteral("/files/avatars/a.png"));
        QVERIFY(m_avatarType.startsWith("multipart/form-data"));
        // The part is named avatar and carries only the last piece of the path, not the temporary
        // directory.
        QVERIFY(m_avatarBody.contains("name=\"avatar\"; filename=\"me.png\""));

        // A path that cannot be read is a failure of the call.
        QVERIFY_THROWS_EXCEPTION(AppException, awaitSync(api->uploadProfileAvatar(dir.filePath("missing.png"))));
    }

    void dndValue() {
        auto dnd = m_env.container->read(dndStateProvider);
        // Reading the provider starts the request. The answer needs the event loop, so the state
        // is still loading here, and QTRY_VERIFY below runs the loop until it arrives.
        QVERIFY(dnd->state().isLoading());
        QTRY_VERIFY(!dnd->state().isLoading());
        QCOMPARE(dnd->state().value, std::optional<bool>(false));

        // Switched on: loading, then read back from the server.
        QList<AsyncValue<bool>> seen;
        // Connected after the first load has finished, so seen holds only the changes made by the
        // switch: loading, then the value.
        connect(dnd.get(), &StateNotifierBase::stateChanged, this, [&] { seen << dnd->state(); });
        awaitSync(dnd->setDnd(true));
        QVERIFY(seen.size() == 2 && seen.first().isLoading());
        QCOMPARE(dnd->state().value, std::optional<bool>(true));

        // A failed switch raises and keeps the value.
        m_status = 500;
        // Unlike the settings updates, which return false, a failed switch reaches the caller as
        // an exception. The value must be true again afterwards and not stay loading.
        QVERIFY_THROWS_EXCEPTION(NetworkException, awaitSync(dnd->setDnd(false)));
        QCOMPARE(dnd->state().value, std::optional<bool>(true));
        QVERIFY(!dnd->state().isLoading());
    }

    void dndStatusMatchesExactly_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("expected");
        QTest::newRow("dnd") << "dnd" << 200 << "on";
        QTest::newRow("upper case") << "DND" << 200 << "off";
        QTest::newRow("on call") << "on_call" << 200 << "off";
        // The body would have meant on, but the 500 replaces it, so the holder must report an
        // error and not fall back to off.
        QTest::newRow("failure") << "dnd" << 500 << "error";
    }
    void dndStatusMatchesExactly() {
        QFETCH(QString, status);
        QFETCH(int, httpStatus);
        QFETCH(QString, expected);
        // Both members must be set before the provider is read, because that read already sends
        // the request.
        m_presence = status;
        m_status = httpStatus;
        auto dnd = m_env.container->read(dndStateProvider);
        QTRY_VERIFY(!dnd->state().isLoading());
        // The error is asked for first because value() throws on an empty optional.
        const QString actual = dnd->state().hasError() ? QStringLiteral("error") : dnd->state().value.value() ? "on" : "off";
        QCOMPARE(actual, expected);
    }
};

QTEST_GUILESS_MAIN(TestSettingsController)
#include "tst_settings_controller.moc"
