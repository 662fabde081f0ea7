// The settings pages' state against a loopback server: switches show a change
// at once and spring back when refused, password and profile results, the
// server's field errors under the fields with the typed values kept, photo
// checks before any upload, the sessions' groups and revoke, and the legal
// pages' plain client.

#include "../calls/DataTestSupport.h"

#include "features/settings_screens/presentation/LegalController.h"
#include "features/settings_screens/presentation/ProfileController.h"
#include "features/settings_screens/presentation/SessionsController.h"
#include "features/settings_screens/presentation/SettingsScreenController.h"

#include <QBuffer>
#include <QHttpServerResponse>
#include <QImage>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace corvane::test;

namespace {
// The default body has a message but no "errors" object, so a test using it sees a refusal without
// reasons for single fields.
QHttpServerResponse failure(int status, QJsonObject body = {{"message", "No"}}) {
    return QHttpServerResponse(body, QHttpServerResponder::StatusCode(status));
}

// The signed-in user for the services, and also the base of the user that the photo route sends
// back. The profile test relies on these values: the last name "Hart" is never typed there, yet
// must appear in what is sent.
User alice() {
    User user;
    user.id = 7;
    user.email = QStringLiteral("alice@corp.test");
    user.firstName = QStringLiteral("Alice");
    user.lastName = QStringLiteral("Hart");
    user.phone = QStringLiteral("+15550100");
    return user;
}
} // namespace

// The server's routes read the fields below when a request arrives, so a test sets the status and
// data it wants and then starts a controller's task. Some routes also store what they received,
// and the tests compare that afterwards. One server serves the whole run, while init() puts most
// fields back and builds new services before each row.
class TestSettingsScreens : public QObject {
    Q_OBJECT

    LoopbackServer m_server;
    // Replaced by init() before each row, so settings loaded in one row do not reach the next.
    // Being declared after the server, it is also destroyed before it.
    DataTestEnv m_env;
    // The preferences as the server holds them. An accepted PATCH is merged in here, and the
    // answer is built from the result.
    QJsonObject m_preferences;
    // The PATCH bodies in the order they came, refused ones included.
    QList<QJsonObject> m_patches;
    // For this and the other status fields, 200 lets the route do its work and another value makes
    // it refuse. This one affects PATCH alone, so reading the preferences still succeeds.
    int m_patchStatus = 200;
    // What the presence route reports. An accepted do-not-disturb request changes it, so a later
    // read agrees with the switch.
    QString m_presence;
    int m_dndStatus = 200;
    int m_profileStatus = 200;
    QJsonObject m_profileBody;
    int m_passwordStatus = 200;
    QJsonObject m_passwordBody;
    // The server's list of sessions. An accepted revoke removes entries from it, which is how the
    // reloaded list becomes shorter.
    QJsonArray m_sessions;
    int m_revokeStatus = 200;
    int m_avatarStatus = 200;
    // init() does not reset the legal status and body, so a test that opens a legal page must set
    // both itself, as legalPage does.
    int m_legalStatus = 200;
    QByteArray m_legalBody;
    QByteArray m_legalAuthorization;
    // Shared by the controllers of the whole run, which get a pointer to it. init() dismisses the
    // message left by the row before.
    MessageBarController m_messages;
    QTemporaryDir m_files;

    // Reads the providers from the current environment, so it has to be called after init() has
    // built that. The connection is reported as registered and the user is fixed, which leaves the
    // preferences and do-not-disturb as the parts that vary.
    SettingsScreenServices screenServices() {
        SettingsScreenServices services;
        services.settings = m_env.container->read(settingsProvider);
        services.dnd = m_env.container->read(dndStateProvider);
        services.sipStatus = [] { return SipConnectionStatus::registered; };
        services.user = [] { return std::optional<User>(alice()); };
        services.apiBaseUrl = m_server.baseUrl();
        services.version = QStringLiteral("1.0.0");
        return services;
    }

    // Saved users are collected in the caller's list and are not signed in: user() goes on
    // returning the same person. The list is captured by pointer, so it must outlive the
    // controller, and the tests therefore declare it first.
    ProfileServices profileServices(QList<User> *updated) {
        ProfileServices services;
        services.settings = m_env.container->read(settingsProvider);
        // The API object is read once and kept by the lambda, so a later upload does not go back
        // to the container.
        services.uploadAvatar = [api = m_env.container->read(settingsApiProvider)](QString path) {
            return api->uploadProfileAvatar(std::move(path));
        };
        services.user = [] { return std::optional<User>(alice()); };
        services.updateUser = [updated](const User &user) { updated->append(user); };
        services.apiBaseUrl = m_server.baseUrl();
        return services;
    }

    // Gives an empty path when the file cannot be opened. The file is closed when the function
    // returns, so the bytes are on disk before a controller reads them.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return path;
    }

    static QByteArray pngBytes() {
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

private Q_SLOTS:
    // Runs once, before the first test. The handlers capture this and not the values, so a status
    // set by a later test still takes effect without adding the routes again.
    void initTestCase() {
        auto &server = m_server.server;
        // No method is named, so one handler serves both the reading and the changing of
        // preferences. What is not a PATCH goes straight to the answer at the end.
        server.route(ApiEndpoints::preferences, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            if (request.method() == QHttpServerRequest::Method::Patch) {
                const QJsonObject change = QJsonDocument::fromJson(request.body()).object();
                // Stored before the status is checked, so the test can also compare what was sent
                // when the server refuses.
                m_patches.append(change);
                if (m_patchStatus != 200)
                    return failure(m_patchStatus);
                for (auto it = change.begin(); it != change.end(); ++it) {
                    // Objects are merged one level deep. A change of {"notifications": {"sound":
                    // false}} must leave push and vibration in place; replacing the whole object
                    // would drop both from the answer, and the checks on the other switches would
                    // no longer mean anything.
                    if (it.value().isObject()) {
                        QJsonObject inner = m_preferences.value(it.key()).toObject();
                        const QJsonObject sent = it.value().toObject();
                        for (auto in = sent.begin(); in != sent.end(); ++in)
                            inner.insert(in.key(), in.value());
                        m_preferences.insert(it.key(), inner);
                    } else {
                        m_preferences.insert(it.key(), it.value());
                    }
                }
            }
            // A PATCH is answered with the full merged set and not only with the changed value, in
            // the same shape as a read.
            return QHttpServerResponse(QJsonObject{{"data", m_preferences}});
        });
        server.route(ApiEndpoints::presence, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            return QHttpServerResponse(QJsonObject{{"status", m_presence}});
        });
        server.route(ApiEndpoints::presenceDnd, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            if (m_dndStatus != 200)
                return failure(m_dndStatus);
            // POST turns do-not-disturb on and another method turns it off. A refused request has
            // already returned, so the presence keeps its old value.
            m_presence = request.method() == QHttpServerRequest::Method::Post ? "dnd" : "available";
            return QHttpServerResponse(QJsonObject{{"message", "ok"}});
        });
        server.route(ApiEndpoints::profile, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            m_profileBody = QJsonDocument::fromJson(request.body()).object();
            // This is the one profile refusal with a reason tied to a field, given as a list under
            // the field's name. Other statuses carry a bare message, so no field should show an
            // error for them.
            if (m_profileStatus == 422)
                return failure(422, {{"message", "The given data was invalid."},
                                     {"errors", QJsonObject{{"email", QJsonArray{"The email has already been taken."}}}}});
            if (m_profileStatus != 200)
                return failure(m_profileStatus);
            return QHttpServerResponse(QJsonObject{{"message", "ok"}});
        });
        server.route(ApiEndpoints::profilePassword, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            m_passwordBody = QJsonDocument::fromJson(request.body()).object();
            if (m_passwordStatus != 200)
                return failure(m_passwordStatus, {{"message", "invalid"},
                                                  {"errors", QJsonObject{{"current_password", QJsonArray{"Wrong."}}}}});
            return QHttpServerResponse(QJsonObject{{"message", "ok"}});
        });
        server.route(ApiEndpoints::profileSessions, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            return QHttpServerResponse(QJsonObject{{"data", QJsonObject{{"sessions", m_sessions}}}});
        });
        // The <arg> part of the path is converted to the handler's first parameter, here the
        // session's number. The request itself has to come last in the parameter list.
        server.route(QStringLiteral("/api/v1/mobile/me/profile/sessions/<arg>"), [this](qint64 id, const QHttpServerRequest &request) {
            m_server.record(request);
            if (m_revokeStatus != 200)
                return failure(m_revokeStatus);
            // Removing an entry moves the next one into its place, so the index steps back to
            // avoid skipping it. For the first entry that makes it -1 before the loop adds one
            // again, which is why a signed type is needed.
            for (qsizetype i = 0; i < m_sessions.size(); ++i)
                if (m_sessions.at(i).toObject().value("id").toInteger() == id)
                    m_sessions.removeAt(i--);
            return QHttpServerResponse(QJsonObject{{"message", "Session revoked"}});
        });
        server.route(ApiEndpoints::profileAvatar, [this](const QHttpServerRequest &request) {
            m_server.record(request);
            if (m_avatarStatus != 200)
                return failure(m_avatarStatus, {{"message", "Storage is full"}});
            // The answer is the same user with the new photo's path added. The path has no host,
            // and the test expects it to reach updateUser in just that form.
            QJsonObject user = alice().toJson();
            user.insert("avatar_url", "/storage/avatars/new.png");
            return QHttpServerResponse(QJsonObject{{"avatar_url", "/storage/avatars/new.png"}, {"data", user}});
        });
        // Both documents share one handler, so a test tells them apart by the path that was
        // counted.
        for (const QString &path : {ApiEndpoints::legalTerms, ApiEndpoints::legalPrivacy}) {
            server.route(path, [this](const QHttpServerRequest &request) {
                m_server.record(request);
                // Empty when the request had no such header, which is what the legal test looks
                // for.
                m_legalAuthorization = request.value("Authorization");
                // The type is given as JSON even when the body is HTML, so the client has to find
                // out from the body itself that it cannot be read.
                return QHttpServerResponse("application/json", m_legalBody, QHttpServerResponder::StatusCode(m_legalStatus));
            });
        }
        // A failed check here makes Qt Test skip the tests, so they do not run against a server
        // that is not listening.
        QVERIFY(m_server.listen());
        QVERIFY(m_files.isValid());
    }

    // Qt Test calls this before each test function and before each row of its table, so a refusal
    // set up in one row does not carry over.
    void init() {
        m_server.requests.clear();
        m_patches.clear();
        // The three notification switches start on and auto-answer off. These are also the
        // defaults shown before loading, and a row has to ask for the opposite to make a visible
        // change.
        m_preferences = QJsonObject{{"notifications", QJsonObject{{"push", true}, {"sound", true}, {"vibration", true}}},
                                    {"auto_answer", false}};
        m_patchStatus = m_dndStatus = m_profileStatus = m_passwordStatus = m_revokeStatus = m_avatarStatus = 200;
        m_presence = QStringLiteral("available");
        m_profileBody = m_passwordBody = {};
        m_sessions = {};
        m_messages.dismiss();
        // Built last, with a signed-in token. The legal test needs that token to exist, or finding
        // no Authorization header would prove nothing.
        m_env = makeDataTestEnv(m_server.baseUrl(), QStringLiteral("token"));
    }

    // A switch shows the new value at once; after the server answers it shows
    // what the server holds: the new value, or the old one when refused. Only
    // the one changed value is sent, and the other switches keep theirs.
    void preferenceSwitches_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("value");
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("sent");
        // The value shown once the answer is in. For a refusal it is the opposite of the value
        // asked for: sound off with status 500 settles at true.
        QTest::addColumn<bool>("settled");
        QTest::newRow("sound off, accepted") << "sound" << false << 200
                                             << QJsonObject{{"notifications", QJsonObject{{"sound", false}}}} << false;
        QTest::newRow("sound off, refused") << "sound" << false << 500
                                            << QJsonObject{{"notifications", QJsonObject{{"sound", false}}}} << true;
        QTest::newRow("push off, rejected as invalid") << "push" << false << 422
                                                       << QJsonObject{{"notifications", QJsonObject{{"push", false}}}} << true;
        QTest::newRow("vibration off, accepted") << "vibration" << false << 200
                                                 << QJsonObject{{"notifications", QJsonObject{{"vibration", false}}}} << false;
        // Auto-answer sits at the top level of the preferences, not inside "notifications", so its
        // body has no inner object.
        QTest::newRow("auto-answer on, accepted") << "auto_answer" << true << 200 << QJsonObject{{"auto_answer", true}} << true;
        QTest::newRow("auto-answer on, refused") << "auto_answer" << true << 503 << QJsonObject{{"auto_answer", true}} << false;
    }
    void preferenceSwitches() {
        QFETCH(QString, key);
        QFETCH(bool, value);
        QFETCH(int, status);
        QFETCH(QJsonObject, sent);
        QFETCH(bool, settled);
        SettingsScreenController screen(screenServices(), &m_messages);
        // Before the preferences arrive the switches show the defaults.
        QCOMPARE(screen.push(), true);
        QCOMPARE(screen.autoAnswer(), false);
        // Loads the server's values first, so that a refused change has a known value to return
        // to.
        awaitSync(m_env.container->read(settingsProvider)->loadPreferences());
        m_patchStatus = status;

        // The task is started but not yet awaited. The check that follows therefore sees the
        // switch before any answer has been handled, which is what "at once" means here.
        auto task = screen.setPreferenceTask(key, value);
        // The key and the property differ only for auto-answer; the others share one name. The
        // temporary Latin-1 text lives until the end of the whole expression, so the pointer taken
        // from it stays valid for the lookup.
        QCOMPARE(screen.property(key == "auto_answer" ? "autoAnswer" : key.toLatin1().constData()).toBool(), value);
        awaitSync(std::move(task));

        QCOMPARE(screen.property(key == "auto_answer" ? "autoAnswer" : key.toLatin1().constData()).toBool(), settled);
        // Compares the whole list, so a second request or an extra key in the body fails as well.
        QCOMPARE(m_patches, QList<QJsonObject>{sent});
        // init() turned these three on, so one that is not being changed must still be on. For
        // auto-answer all three are checked.
        for (const char *other : {"push", "sound", "vibration"}) {
            if (key != QLatin1String(other))
                QVERIFY2(screen.property(other).toBool(), other);
        }
    }

    // Do-not-disturb shows the change at once and keeps the server's value
    // when the server refuses it.
    void dndSwitch_data() {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("settled");
        QTest::newRow("on, accepted") << true << 200 << true;
        QTest::newRow("on, refused") << true << 500 << false;
        QTest::newRow("off, refused") << false << 500 << true;
    }
    void dndSwitch() {
        QFETCH(bool, enable);
        QFETCH(int, status);
        QFETCH(bool, settled);
        // The server starts in the state opposite to the one asked for, so that the switch really
        // changes something.
        m_presence = enable ? "available" : "dnd";
        SettingsScreenController screen(screenServices(), &m_messages);
        // Creating the controller already starts reading the presence, so it is loading before any
        // call is made. QTRY_VERIFY then runs the event loop until the answer is in.
        QVERIFY(screen.dndLoading());
        QTRY_VERIFY(!screen.dndLoading());
        QCOMPARE(screen.dndOn(), !enable);
        // Set only after the first read is done and the starting value has been confirmed.
        m_dndStatus = status;

        auto task = screen.setDndTask(enable);
        QCOMPARE(screen.dndOn(), enable);
        // The loading state belongs to the first read. A change in progress must not bring it
        // back, since the switch already shows the new value.
        QVERIFY(!screen.dndLoading());
        awaitSync(std::move(task));
        QCOMPARE(screen.dndOn(), settled);
    }

    // The three texts go out as typed (empty ones too); the result is the
    // Part's message either way.
    void passwordChange_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("accepted") << "old-secret" << 200 << "Password updated successfully";
        QTest::newRow("wrong current password") << "wrong" << 422 << "Failed to update password";
        // With an empty current password the body sends empty texts for the new one and its repeat
        // too. The request must still go out and be left to the server to refuse.
        QTest::newRow("empty fields still sent") << "" << 422 << "Failed to update password";
    }
    void passwordChange() {
        QFETCH(QString, current);
        QFETCH(int, status);
        QFETCH(QString, message);
        m_passwordStatus = status;
        SettingsScreenController screen(screenServices(), &m_messages);
        // Connected before the task starts, so the signal cannot be missed.
        QSignalSpy finished(&screen, &SettingsScreenController::passwordChangeFinished);
        const QString next = current.isEmpty() ? QString() : QStringLiteral("new-secret-1");
        const bool ok = awaitSync(screen.changePasswordTask(current, next, next));
        QCOMPARE(ok, status == 200);
        // The whole body is compared, so a key left out because its text is empty would fail the
        // test.
        QCOMPARE(m_passwordBody, (QJsonObject{{"current_password", current}, {"password", next}, {"password_confirmation", next}}));
        QCOMPARE(finished.size(), 1);
        // The message is the signal's second argument, and the message bar must show the same
        // text.
        QCOMPARE(finished.at(0).at(1).toString(), message);
        QCOMPARE(m_messages.text(), message);
        // The busy flag must be cleared after a refusal too, or the page would stay locked.
        QVERIFY(!screen.changingPassword());
    }

    // Saving sends the four fields trimmed; a refusal keeps edit mode, the
    // typed values and the server's reason under its field; a field the
    // client can tell is wrong is not sent at all.
    void profileSave_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("status");
        // False for rows that the client's own checks stop. Their status of 200 is never used,
        // which shows that the failure does not come from the server.
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("phoneError");
        QTest::addColumn<QString>("message");
        QTest::newRow("saved, phone cleared") << " alice@new.test " << "" << 200 << true << "" << "" << "Profile updated successfully";
        QTest::newRow("e-mail taken (422)") << "ben@corp.test" << "+1555" << 422 << true
                                            << "The email has already been taken." << "" << "Failed to update profile";
        QTest::newRow("server error") << "alice@corp.test" << "+1555" << 500 << true << "" << "" << "Failed to update profile";
        // A value stopped by the client has its reason under the field only, so no message is
        // expected.
        QTest::newRow("not an e-mail") << "alice" << "+1555" << 200 << false << "Please enter a valid email address" << "" << "";
        QTest::newRow("letters in the phone") << "alice@corp.test" << "abc" << 200 << false << ""
                                              << "Please enter a valid phone number" << "";
    }
    void profileSave() {
        QFETCH(QString, email);
        QFETCH(QString, phone);
        QFETCH(int, status);
        QFETCH(bool, sent);
        QFETCH(QString, emailError);
        QFETCH(QString, phoneError);
        QFETCH(QString, message);
        m_profileStatus = status;
        QList<User> updated;
        ProfileController profile(profileServices(&updated), &m_messages);
        // The fields are filled from the signed-in user as soon as the controller is created.
        QCOMPARE(profile.email(), QStringLiteral("alice@corp.test"));
        profile.edit();
        profile.setEmail(email);
        profile.setPhone(phone);
        // Typed with spaces around it, while the body below must hold plain "Alice".
        profile.setFirstName(QStringLiteral("  Alice "));
        const bool ok = awaitSync(profile.saveTask());

        QCOMPARE(ok, sent && status == 200);
        QCOMPARE(m_server.count(ApiEndpoints::profile), sent ? 1 : 0);
        if (sent) {
            // The last name was not touched and is sent all the same, so a save carries the four
            // fields and not just the changed ones.
            QCOMPARE(m_profileBody, (QJsonObject{{"first_name", "Alice"}, {"last_name", "Hart"}, {"phone", phone.trimmed()},
                                                 {"email", email.trimmed()}}));
        }
        // Edit mode ends on success alone. Both kinds of failure leave the form open for
        // correction.
        QCOMPARE(profile.editing(), !ok);
        QCOMPARE(profile.fieldErrors().value("email").toString(), emailError);
        QCOMPARE(profile.fieldErrors().value("phone").toString(), phoneError);
        // The bar's text is read only while it is visible, so a row that expects no message does
        // not depend on what a dismissed bar still holds.
        QCOMPARE(m_messages.isVisible() ? m_messages.text() : QString(), message);
        if (ok) {
            QCOMPARE(updated.size(), 1);
            QCOMPARE(updated.first().email, email.trimmed());
            // The one accepted row clears the phone. It goes to the server as an empty text but is
            // kept in the user as no value at all.
            QCOMPARE(updated.first().phone, std::nullopt);
        } else {
            // What the user typed stays.
            QCOMPARE(profile.email(), email);
            // Compared with the text as typed, not trimmed: trimming is for what is sent and must
            // not alter the form after a failure.
            QCOMPARE(profile.phone(), phone);
            QVERIFY(updated.isEmpty());
        }
        // Correcting a field takes its reason away.
        profile.setEmail(QStringLiteral("fixed@corp.test"));
        // The reason goes as soon as the field is changed, without another save.
        QVERIFY(!profile.fieldErrors().contains("email"));
    }

    // A photo is checked before anything is sent; an accepted one becomes
    // the signed-in user's, a refused one reports the server's reason.
    void photoUpload_data() {
        QTest::addColumn<QByteArray>("bytes");
        // Zero leaves the file as written. Another value is the length in bytes the file is grown
        // to.
        QTest::addColumn<qint64>("padTo");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("message");
        const QByteArray png = pngBytes();
        QTest::newRow("a PNG") << png << qint64(0) << 200 << true << "Profile photo updated";
        QTest::newRow("not an image") << QByteArray("%PDF-1.4 not a photo") << qint64(0) << 200 << false
                                      << "The photo must be a PNG, JPEG, GIF or WebP image.";
        QTest::newRow("50 MB") << png << qint64(50) * 1024 * 1024 << 200 << false << "The photo must be at most 2 MB.";
        // Twelve bytes hold the 8-byte signature and the 4-byte length of the first chunk, so the
        // data looks like a PNG but ends before its dimensions.
        QTest::newRow("broken PNG header") << png.left(12) << qint64(0) << 200 << false
                                           << "The photo file is damaged and cannot be read.";
        // The part after the colon is the message from the server's answer, added to the client's
        // own text.
        QTest::newRow("server refuses") << png << qint64(0) << 500 << true << "Failed to upload photo: Storage is full";
    }
    void photoUpload() {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, padTo);
        QFETCH(int, status);
        QFETCH(bool, sent);
        QFETCH(QString, message);
        m_avatarStatus = status;
        // Named after the row, so rows do not overwrite each other's files. The text row also ends
        // in .png, so its refusal has to come from the content and not from the name.
        const QString path = writeFile(QStringLiteral("%1.png").arg(QTest::currentDataTag()), bytes);
        if (padTo > 0) {
            QFile file(path);
            // Opened for reading and writing because write-only mode would empty the file. The
            // valid PNG start has to stay, so that size is the only thing wrong.
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(padTo));
        }
        QList<User> updated;
        ProfileController profile(profileServices(&updated), &m_messages);
        const bool ok = awaitSync(profile.replacePhotoTask(path));
        QCOMPARE(ok, sent && status == 200);
        // A photo refused by the client's checks must not reach the server at all.
        QCOMPARE(m_server.count(ApiEndpoints::profileAvatar), sent ? 1 : 0);
        QCOMPARE(m_messages.text(), message);
        QVERIFY(!profile.uploading());
        // The signed-in user is updated once for an accepted photo and left alone for a refused
        // one.
        QCOMPARE(updated.size(), ok ? 1 : 0);
        if (ok)
            QCOMPARE(updated.first().avatarUrl, std::optional<QString>(QStringLiteral("/storage/avatars/new.png")));
    }

    // Current sessions first, the others after them; revoking reloads the
    // list, and a refused revoke keeps it.
    void sessions() {
        // The current session is second in the list, so showing it first proves the sorting. The
        // first has a last use, the second only a creation date, and the third neither a name nor
        // a date.
        m_sessions = QJsonArray{
            QJsonObject{{"id", 1}, {"name", "Corvane v1.0.0 - Windows (OFFICE-PC)"}, {"last_used_at", "2026-06-15T11:58:00Z"}},
            QJsonObject{{"id", 2}, {"name", "Chrome on macOS"}, {"created_at", "2026-06-01T10:00:00Z"}, {"is_current", true}},
            QJsonObject{{"id", 3}}};
        // Created before anything is loaded: the list is empty at first and must fill by following
        // the settings object, without a call on the controller.
        SessionsController sessions(m_env.container->read(settingsProvider), m_env.container->read(clockProvider), &m_messages);
        QVERIFY(sessions.empty());
        awaitSync(m_env.container->read(settingsProvider)->loadSessions());
        const auto &rows = sessions.rows()->rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).id, 2);
        QVERIFY(rows.at(0).isCurrent);
        // Without a last use the creation date is shown instead, and one two weeks old is written
        // as a date.
        QCOMPARE(rows.at(0).activity, QStringLiteral("Created: Jun 1"));
        QCOMPARE(rows.at(1).displayName, QStringLiteral("OFFICE-PC"));
        // The time given is 11:58 UTC, so the expected "2m ago" needs the clock from clockProvider
        // to stand at 12:00 on that day. The machine's own clock would give another text.
        QCOMPARE(rows.at(1).activity, QStringLiteral("Last active: 2m ago"));
        // A session without a name or dates still gets a row, with general words in place of both.
        QCOMPARE(rows.at(2).displayName, QStringLiteral("Unknown Device"));
        QCOMPARE(rows.at(2).activity, QStringLiteral("Created: Unknown"));
        QVERIFY(sessions.hasCurrent());
        QVERIFY(sessions.hasOthers());

        m_revokeStatus = 500;
        QVERIFY(!awaitSync(sessions.revokeTask(3)));
        QCOMPARE(m_messages.text(), QStringLiteral("Failed to revoke session"));
        // Three rows must remain: a refused session may not vanish from the page while it is still
        // valid on the server.
        QCOMPARE(sessions.rows()->rowCount(), 3);

        m_revokeStatus = 200;
        // The same session is tried again. This time the route removes it, and the count of two
        // comes from the reloaded list.
        QVERIFY(awaitSync(sessions.revokeTask(3)));
        QCOMPARE(m_messages.text(), QStringLiteral("Session revoked successfully"));
        QCOMPARE(sessions.rows()->rowCount(), 2);
    }

    // The legal pages use a plain client (no token) and show the Part's
    // errors for bad answers; "Retry" reads again.
    void legalPage_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("sections");
        QTest::newRow("document") << 200 << QByteArray(R"({"updated_at":"May 1, 2026","sections":[{"title":"1. Use","content":"Be nice."}]})")
                                  << QString() << 1;
        QTest::newRow("204") << 204 << QByteArray() << "Failed to load content" << 0;
        QTest::newRow("500") << 500 << QByteArray("{}") << "Unable to load content. Please check your connection." << 0;
        QTest::newRow("HTML garbage") << 200 << QByteArray("<html>oops") << "Unable to load content. Please check your connection." << 0;
    }
    void legalPage() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        QFETCH(int, sections);
        m_legalStatus = status;
        m_legalBody = body;
        QList<QUrl> opened;
        // The base address ends in a slash here, and the request must still arrive at the privacy
        // route, as the count below shows. The last argument takes the place of the browser and
        // only notes the link.
        LegalController legal(LegalDocument::named(QStringLiteral("privacy")), m_server.baseUrl() + "/", {},
                              [&opened](const QUrl &url) { opened << url; return true; });
        QVERIFY(legal.loading());
        awaitSync(legal.loadTask());
        QVERIFY(!legal.loading());
        QCOMPARE(legal.error(), error);
        QCOMPARE(legal.sections().size(), sections);
        // One load makes exactly one request, even when the answer is an error: there is no silent
        // second try.
        QCOMPARE(m_server.count(ApiEndpoints::legalPrivacy), 1);
        // The environment has a token, but this page's client must not send it.
        QVERIFY(m_legalAuthorization.isEmpty());
        legal.openInBrowser();
        QCOMPARE(opened.size(), 1);
        // The link can be opened whether or not the text was loaded, so a user can still read the
        // document after an error.
        QCOMPARE(opened.first().scheme(), QStringLiteral("https"));

        // Retry after the server recovers.
        m_legalStatus = 200;
        // The same controller is used again, so the old error has to be cleared by the new answer.
        // An empty list of sections is a valid document and not a failure.
        m_legalBody = R"({"sections":[]})";
        awaitSync(legal.loadTask());
        QCOMPARE(legal.error(), QString());
    }
};

// The core application is created before the test object, so the server and the other fields are
// built when it already exists. No window system is needed, since only the controllers are tested
// and no page is drawn.
QTEST_GUILESS_MAIN(TestSettingsScreens)
#include "tst_settings_screens.moc"
