// The secure store against a real keyring (a private D-Bus session with
// gnome-keyring, started by the test fixture).

#include "core/storage/SecureStorageService.h"

#include "AwaitSync.h"

#include <QTest>

using namespace corvane;
using test::awaitSync;

// Saves, reads and clears values through a SecureStorageService on top of a keychain backend,
// waiting for each call to finish before the next. The slots share one store, which is emptied
// before each of them, so none depends on what another left behind. A second service built with
// the same name shows that the values live outside the service object.
class TestSecureStorage : public QObject {
    Q_OBJECT
    // A service name of its own so that nothing else in the keyring is touched.
    SecureStorageService m_store{std::make_shared<KeychainSecretBackend>(QStringLiteral("CorvaneTest"))};

private Q_SLOTS:
    // Qt Test runs this before every test slot, so values left by a slot that failed halfway, or
    // by an earlier run, are gone.
    void init() { awaitSync(m_store.clearAll()); }

    void roundTripAndClearAll() {
        awaitSync(m_store.saveToken(QStringLiteral("tok-1")));
        awaitSync(m_store.saveRefreshToken(QStringLiteral("ref-1")));
        awaitSync(m_store.saveDeviceId(QStringLiteral("corvane-1234")));
        awaitSync(m_store.saveUserJson(QVariantMap{{"id", 7}, {"name", "Ann"}}));
        QCOMPARE(awaitSync(m_store.getToken()), std::optional<QString>(QStringLiteral("tok-1")));
        QCOMPARE(awaitSync(m_store.getRefreshToken()), std::optional<QString>(QStringLiteral("ref-1")));
        QCOMPARE(awaitSync(m_store.getDeviceId()), std::optional<QString>(QStringLiteral("corvane-1234")));
        QVERIFY(awaitSync(m_store.hasToken()));

        awaitSync(m_store.saveToken(QStringLiteral("tok-2")));  // writing replaces
        QCOMPARE(awaitSync(m_store.getToken()), std::optional<QString>(QStringLiteral("tok-2")));

        awaitSync(m_store.clearAll());
        // A cleared entry reads as no value, which is distinct from an empty string.
        QCOMPARE(awaitSync(m_store.getToken()), std::nullopt);
        QCOMPARE(awaitSync(m_store.getRefreshToken()), std::nullopt);
        QCOMPARE(awaitSync(m_store.getDeviceId()), std::nullopt);
        QVERIFY(!awaitSync(m_store.hasToken()));
    }

    void emptyTokenIsNoSession() {
        awaitSync(m_store.saveToken(QString()));
        // hasToken() has to look beyond whether something was saved, since an empty token must not
        // count.
        QVERIFY(!awaitSync(m_store.hasToken()));
    }

    void valuesSurviveANewServiceInstance() {
        awaitSync(m_store.saveToken(QStringLiteral("persisted")));
        // Needs the same service name as m_store, or it would look under other entries.
        SecureStorageService other(std::make_shared<KeychainSecretBackend>(QStringLiteral("CorvaneTest")));
        QCOMPARE(awaitSync(other.getToken()), std::optional<QString>(QStringLiteral("persisted")));
    }
};

QTEST_GUILESS_MAIN(TestSecureStorage)
#include "tst_secure_storage.moc"
