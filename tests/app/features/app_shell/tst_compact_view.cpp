// The compact-view flag: loading first, the stored value next, and changes
// published before they are stored.

#include "features/app_shell/presentation/CompactViewNotifier.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace corvane;

// Runs CompactViewNotifier against a preferences file in a temporary directory. The notifier
// starts in a loading state and takes over the stored flag in a later turn of the event loop, so a
// test either waits for that or acts before it. init() deletes the file before each test function
// and data row, which keeps one case's flag out of the next.
class TestCompactView : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Each call opens another store on the same file, so a test can check a written value apart
    // from the notifier's own store object.
    std::shared_ptr<PreferencesStore> store() {
        return std::make_shared<PreferencesStore>(m_dir.filePath(QStringLiteral("prefs.ini")));
    }

private Q_SLOTS:
    void init() { QFile::remove(m_dir.filePath(QStringLiteral("prefs.ini"))); }

    void loadsTheStoredFlag_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("compact");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
    }
    void loadsTheStoredFlag() {
        QFETCH(QVariant, stored);
        QFETCH(bool, compact);
        auto prefs = store();
        // An invalid QVariant stands for a missing key, so nothing is written for it.
        if (stored.isValid()) {
            prefs->setBool(PreferencesStore::compactViewKey, stored.toBool());
            prefs->sync();
        }
        CompactViewNotifier notifier(prefs);
        QVERIFY(notifier.isLoading());
        // Connecting after the construction is early enough, because the load is delivered only
        // when the event loop runs in wait().
        QSignalSpy changed(&notifier, &StateNotifierBase::stateChanged);
        QVERIFY(changed.wait(1000));
        QVERIFY(!notifier.isLoading());
        QCOMPARE(notifier.isCompact(), compact);
    }

    void toggleAndExpand() {
        auto prefs = store();
        CompactViewNotifier notifier(prefs);
        QTRY_VERIFY(!notifier.isLoading());
        notifier.toggle();
        QVERIFY(notifier.isCompact());
        QCOMPARE(store()->getBool(PreferencesStore::compactViewKey), std::optional<bool>(true));
        notifier.setCompact(false);
        QVERIFY(!notifier.isCompact());
        QCOMPARE(store()->getBool(PreferencesStore::compactViewKey), std::optional<bool>(false));
    }

    void expandWhileNotCompactWritesNothing() {
        auto prefs = store();
        CompactViewNotifier notifier(prefs);
        QTRY_VERIFY(!notifier.isLoading());
        QSignalSpy changed(&notifier, &StateNotifierBase::stateChanged);
        notifier.setCompact(false);
        QCOMPARE(changed.count(), 0);
        // Asks for the key itself, since a stored false would otherwise look like no write at all.
        QVERIFY(!store()->contains(PreferencesStore::compactViewKey));
    }

    void toggleWhileLoadingCountsMissingAsFalse() {
        auto prefs = store();
        prefs->setBool(PreferencesStore::compactViewKey, true);
        prefs->sync();
        CompactViewNotifier notifier(prefs);
        // The store holds true, but while loading the flag counts as false, so the toggle gives
        // true; toggling the stored value would give false.
        notifier.toggle();  // before the stored value arrived
        QVERIFY(notifier.isCompact());
        // The late load must not replace the user's choice, whatever the
        // store holds by the time it runs.
        prefs->setBool(PreferencesStore::compactViewKey, false);
        QSignalSpy changed(&notifier, &StateNotifierBase::stateChanged);
        bool loadTurnPassed = false;
        QTimer::singleShot(0, &notifier, [&] { loadTurnPassed = true; });  // queued after the load
        QTRY_VERIFY(loadTurnPassed);
        QCOMPARE(changed.count(), 0);
        QVERIFY(notifier.isCompact());
    }
};

QTEST_GUILESS_MAIN(TestCompactView)
#include "tst_compact_view.moc"
