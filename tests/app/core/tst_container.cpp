// The dependency container: lazy single creation, watching by value,
// invalidation, disposal, families and auto-disposal.

#include "core/platform/Container.h"

#include <QSignalSpy>
#include <QTest>

using namespace corvane;

namespace {

struct Log {
    QStringList events;
};
// Shared by the factories below, which are namespace-level constants and can't reach the test
// object. The order of its entries is what the tests compare.
Log g_log;

struct Service {
    explicit Service(int id) : id(id) {}
    int id;
};

// Equality decides whether a new state is published: setting 0 on a counter already at 0 stays
// silent.
struct CounterState {
    int value = 0;
    bool operator==(const CounterState &) const = default;
};

class Counter : public StateNotifier<CounterState> {
public:
    Counter() : StateNotifier(CounterState{}) {}
    void set(int v) { setState(CounterState{v}); }
    void add(int d) { update([d](CounterState &s) { s.value += d; }); }
};

// Used as the id of the next service, so an id of 1 proves that the service was built once since
// init().
int g_built = 0;

const Provider<Service> serviceProvider{QStringLiteral("serviceProvider"), [](Ref &ref) {
    g_log.events << QStringLiteral("build service");
    ref.onDispose([] { g_log.events << QStringLiteral("dispose service"); });
    return std::make_shared<Service>(++g_built);
}};

// Logs before reading the service, so the outer build appears first. The service is read, not
// watched, and no dispose callback is registered, which is why disposing the counter leaves no
// trace in the log.
const Provider<Counter> counterProvider{QStringLiteral("counterProvider"), [](Ref &ref) {
    g_log.events << QStringLiteral("build counter");
    ref.read(serviceProvider);
    return std::make_shared<Counter>();
}};

// Watches the counter: rebuilt whenever the counter publishes a new value.
const Provider<Service> doubledProvider{QStringLiteral("doubledProvider"), [](Ref &ref) {
    g_log.events << QStringLiteral("build doubled");
    ref.onDispose([] { g_log.events << QStringLiteral("dispose doubled"); });
    // The watch ties this entry to the counter's state, so a counter value of 21 gives a service
    // with id 42.
    return std::make_shared<Service>(ref.watch(counterProvider)->state().value * 2);
}};

const Family<Service, int> itemFamily{QStringLiteral("itemProvider"), [](Ref &ref, const int &id) {
    g_log.events << QStringLiteral("build item %1").arg(id);
    // Captures the id by value because the callback runs long after the factory's reference
    // parameter has gone.
    ref.onDispose([id] { g_log.events << QStringLiteral("dispose item %1").arg(id); });
    return std::make_shared<Service>(id);
}, Disposal::autoDispose};

} // namespace

class TestContainer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function, so log entries and ids start afresh although the providers
    // are shared.
    void init() {
        g_log.events.clear();
        g_built = 0;
    }

    void lazySingleCreationInDependencyOrder() {
        Container container;
        QVERIFY(!container.exists(serviceProvider));
        QVERIFY(g_log.events.isEmpty());
        auto counter = container.read(counterProvider);
        auto again = container.read(counterProvider);
        QCOMPARE(counter.get(), again.get());
        // The counter's factory pulls the service in, and the second read adds no entry because
        // the instance is reused.
        QCOMPARE(g_log.events, (QStringList{"build counter", "build service"}));
        QCOMPARE(container.read(serviceProvider)->id, 1);
    }

    void watchRebuildsOnlyOnADifferentValue() {
        Container container;
        QCOMPARE(container.read(doubledProvider)->id, 0);
        auto counter = container.read(counterProvider);
        QSignalSpy changed(counter.get(), &StateNotifierBase::stateChanged);

        counter->set(0);  // equal: nobody is told
        QCOMPARE(changed.count(), 0);
        QCOMPARE(g_log.events.count(QStringLiteral("build doubled")), 1);

        counter->set(21);
        QCOMPARE(changed.count(), 1);
        // Checked before the next read: the stale value is disposed as part of the change, not
        // when somebody asks again.
        QVERIFY(g_log.events.contains(QStringLiteral("dispose doubled")));
        QCOMPARE(container.read(doubledProvider)->id, 42);
        // One build for the first read and one after the change to 21; the equal set(0) added
        // none.
        QCOMPARE(g_log.events.count(QStringLiteral("build doubled")), 2);
    }

    void updateEditsACopyAndPublishesOnlyADifference() {
        Counter counter;
        QSignalSpy changed(&counter, &StateNotifierBase::stateChanged);
        // The edited copy equals the current state, so nothing is published. The two later calls
        // publish once each and add up to 5.
        counter.add(0);
        QCOMPARE(changed.count(), 0);
        counter.add(2);
        counter.add(3);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(counter.state().value, 5);
    }

    void listenersHearStateChangesAndRebuilds() {
        Container container;
        QList<int> seen;
        // Subscribing builds the value but doesn't report it: the first entry seen is 10, from the
        // change to 5, with no 0 before it.
        Subscription sub = container.listen(doubledProvider, [&](const std::shared_ptr<Service> &s) { seen << s->id; });
        container.read(counterProvider)->set(5);
        QCOMPARE(seen, QList<int>{10});  // rebuilt at once because it is listened to
        container.invalidate(doubledProvider);
        // Invalidation rebuilds for the listener and reports the result even though the id is 10
        // again.
        QCOMPARE(seen, (QList<int>{10, 10}));
        sub.reset();
        container.read(counterProvider)->set(6);
        // With the subscription reset, the change to 6 would have given 12 but reaches nobody.
        QCOMPARE(seen, (QList<int>{10, 10}));
    }

    void invalidationDisposesDependentsAndRebuildsLazily() {
        Container container;
        container.read(doubledProvider);
        // Drops the build entries so that the comparison below sees the effects of the
        // invalidation alone.
        g_log.events.clear();
        container.invalidate(counterProvider);
        // The watcher goes down with the counter it depends on. Nobody listens, so no rebuild
        // follows until the read below.
        QCOMPARE(g_log.events, QStringList{"dispose doubled"});
        QVERIFY(!container.exists(counterProvider));
        QVERIFY(container.exists(serviceProvider));  // services it only read live on
        container.read(doubledProvider);
        QCOMPARE(g_log.events.count(QStringLiteral("build counter")), 1);
    }

    void familyEntriesAreKeyedByArgumentAndAutoDisposed() {
        Container container;
        {
            // Both subscriptions live until the end of this inner block; their destruction is what
            // makes the entries eligible for auto-disposal.
            Subscription one = container.listen(itemFamily(1), [](const auto &) {});
            Subscription two = container.listen(itemFamily(2), [](const auto &) {});
            QCOMPARE(container.read(itemFamily(1))->id, 1);
            QCOMPARE(container.read(itemFamily(2))->id, 2);
            // The listen call already built item 1, and the read with the same argument finds that
            // entry instead of building another.
            QCOMPARE(g_log.events.count(QStringLiteral("build item 1")), 1);

            container.invalidate(itemFamily);  // the whole family, rebuilt for its listeners
            QCOMPARE(g_log.events.count(QStringLiteral("build item 1")), 2);
            QCOMPARE(g_log.events.count(QStringLiteral("build item 2")), 2);
        }
        // Nothing listens any more: discarded on the next turn of the loop.
        QTRY_VERIFY(!container.exists(itemFamily(1)));
        QVERIFY(!container.exists(itemFamily(2)));
        // One disposal came from invalidating the family and the other from losing the last
        // listener.
        QCOMPARE(g_log.events.count(QStringLiteral("dispose item 1")), 2);
    }

    void autoDisposedEntryKeptWhileRelistenedInTheSameTurn() {
        Container container;
        auto sub = container.listen(itemFamily(7), [](const auto &) {});
        sub.reset();
        auto again = container.listen(itemFamily(7), [](const auto &) {});
        // Gives the event loop a turn, so that a disposal scheduled by the reset would have
        // happened by now. The new listener must have kept the entry, with its single build.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QVERIFY(container.exists(itemFamily(7)));
        QCOMPARE(g_log.events.count(QStringLiteral("build item 7")), 1);
    }

    void overridesReplaceFactories() {
        Container container;
        // Set before the first read, so the counter's factory finds the given instance and the
        // service's own factory doesn't run.
        container.overrideValue(serviceProvider, std::make_shared<Service>(99));
        QCOMPARE(container.read(counterProvider)->state().value, 0);
        QCOMPARE(container.read(serviceProvider)->id, 99);
        QVERIFY(!g_log.events.contains(QStringLiteral("build service")));
    }

    void destructionDisposesInReverseOrder() {
        {
            Container container;
            container.read(doubledProvider);
            g_log.events.clear();
        }
        // Dependents go before what they depend on: doubled, then the counter, which logs nothing,
        // then the service.
        QCOMPARE(g_log.events, (QStringList{"dispose doubled", "dispose service"}));
    }
};

QTEST_GUILESS_MAIN(TestContainer)
#include "tst_container.moc"
