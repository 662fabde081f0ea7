// Settings of a demo user at devpbx: a preference changed and read back,
// do-not-disturb switched and re-read, and a session revoked.

#include "../calls/DataTestSupport.h"

#include "features/settings/data/SettingsController.h"

#include <QTest>

using namespace corvane;
using namespace corvane::test;

// Runs the settings and do-not-disturb holders against a running devpbx server, so changes are
// stored there and outlive a test. Each test signs in for a token and builds its own environment
// from it. Because the server is shared, the tests put back what they change or use names that do
// not collide, and cleanupTestCase restores the user's presence at the end.
class TestSettingsDevpbx : public QObject {
    Q_OBJECT

    QString m_baseUrl;

private Q_SLOTS:
    void initTestCase() {
        m_baseUrl = devpbxBaseUrl();
        // A failure here makes QtTest skip all the tests, so a missing server gives one clear
        // message.
        QVERIFY2(!m_baseUrl.isEmpty(), "the devpbx fixture is not running");
    }

    void preferenceChangeIsReadBack() {
        const QString token = signIn(m_baseUrl, QStringLiteral("emma@northwind.test"));
        QVERIFY(!token.isEmpty());
        DataTestEnv env = makeDataTestEnv(m_baseUrl, token);
        auto settings = env.container->read(settingsProvider);
        awaitSync(settings->loadPreferences());
        QVERIFY(settings->state().preferences);
        // The test flips whatever is stored instead of setting a fixed value, so there is a real
        // change to read back whatever state the user is in.
        const bool vibration = settings->state().preferences->vibration;
        QVERIFY(awaitSync(settings->updatePreferences(PreferencesChange::vibration(!vibration))));
        QCOMPARE(settings->state().preferences->vibration, !vibration);
        QVERIFY(!settings->state().isLoading);

        // A fresh holder (as after signing in again) reads the stored value.
        env.container->invalidateNamed(QStringLiteral("settingsProvider"));
        auto fresh = env.container->read(settingsProvider);
        // Shows that the holder is new: with the old one, the comparison below could pass on
        // remembered state without asking the server.
        QVERIFY(!fresh->state().preferences);
        awaitSync(fresh->loadPreferences());
        QCOMPARE(fresh->state().preferences->vibration, !vibration);
        // Puts the original value back for later runs.
        QVERIFY(awaitSync(fresh->updatePreferences(PreferencesChange::vibration(vibration))));
    }

    void dndSetAndReRead() {
        const QString token = signIn(m_baseUrl, QStringLiteral("emma@northwind.test"));
        DataTestEnv env = makeDataTestEnv(m_baseUrl, token);
        auto dnd = env.container->read(dndStateProvider);
        // The first read of the presence has to finish before the switch, so that its late answer
        // cannot mix with the new value.
        QTRY_VERIFY(!dnd->state().isLoading());
        QVERIFY(!dnd->state().hasError());
        awaitSync(dnd->setDnd(true));
        QCOMPARE(dnd->state().value, std::optional<bool>(true));
        awaitSync(dnd->setDnd(false));
        QCOMPARE(dnd->state().value, std::optional<bool>(false));
    }

    // QtTest calls this once after the last test, wherever it stands in the class. It is needed
    // because dndSetAndReRead ends with do-not-disturb off, which is not the seeded on_call.
    void cleanupTestCase() {
        // Leave the demo user's presence as seeded.
        devControl(m_baseUrl, QStringLiteral("/presence"), {{"email", "emma@northwind.test"}, {"status", "on_call"}});
    }

    void revokeAnotherSession() {
        // The time in milliseconds sets this session apart from those left by earlier runs, so the
        // search by name finds the right one.
        const QString device = QStringLiteral("Second desk %1").arg(QDateTime::currentMSecsSinceEpoch());
        const QString other = signIn(m_baseUrl, QStringLiteral("emma@northwind.test"), device);
        // The environment uses this second token, which makes its session the current one and the
        // named device the other.
        const QString token = signIn(m_baseUrl, QStringLiteral("emma@northwind.test"));
        QVERIFY(!other.isEmpty() && !token.isEmpty());
        DataTestEnv env = makeDataTestEnv(m_baseUrl, token);
        auto settings = env.container->read(settingsProvider);
        awaitSync(settings->loadSessions());
        // A copy, because a successful revoke replaces the list in the state while second and
        // current still point into this one.
        const QList<Session> sessions = settings->state().sessions;
        // At least two and not exactly two: other sign-ins of the same user may still be listed.
        QVERIFY(sessions.size() >= 2);
        QCOMPARE(std::count_if(sessions.begin(), sessions.end(), [](const Session &s) { return s.isCurrent; }), 1);
        const auto second = std::find_if(sessions.begin(), sessions.end(), [&](const Session &s) { return s.name == device; });
        QVERIFY(second != sessions.end() && !second->isCurrent);
        QVERIFY(awaitSync(settings->revokeSession(second->id)));
        QVERIFY(std::none_of(settings->state().sessions.begin(), settings->state().sessions.end(),
                             [&](const Session &s) { return s.name == device; }));

        // The current session cannot be revoked here.
        const auto current = std::find_if(sessions.begin(), sessions.end(), [](const Session &s) { return s.isCurrent; });
        // The id comes from the list read before the revoke; the current session is still valid,
        // so the refusal is about that session and not an unknown id.
        QVERIFY(!awaitSync(settings->revokeSession(current->id)));
    }
};

QTEST_GUILESS_MAIN(TestSettingsDevpbx)
#include "tst_settings_devpbx.moc"
