// The notification coordinator over a fake notification service: which
// messages raise a notification, what a click opens and when, the device
// identifier, and the freedesktop service when no daemon is on the bus.

#include "AwaitSync.h"
#include "FakeNotificationBackend.h"
#include "LogCapture.h"

#include "core/network/DioClient.h"
#include "core/storage/SecureStorageService.h"
#include "features/notifications/data/NotificationPayload.h"
#include "features/notifications/data/NotificationService.h"
#include "features/notifications/platform/FreedesktopNotificationBackend.h"

#include <QDBusConnection>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace corvane;
using corvane::test::awaitSync;
using corvane::test::FakeNotificationBackend;
using corvane::test::LogCapture;

namespace {

// Records where navigation went. go and push land in the same list, so a test sees the places and
// their order but not which of the two was used.
class FakeRouter : public Router {
public:
    QStringList visited;
    QString location() const override { return visited.isEmpty() ? QStringLiteral("/phone") : visited.last(); }
    void go(const QString &location, const QVariant &) override { visited << location; }
    void push(const QString &location, const QVariant &) override { visited << location; }
};

/// A coordinator over a fake service, a memory secure store and a server
/// nobody listens on.
struct Rig {
    // Declared first and so destroyed last, because the service is built with a pointer to it.
    Container container;
    // The test and the local service share this object, so a test can read what was shown and send
    // clicks into the same backend.
    std::shared_ptr<FakeNotificationBackend> backend = std::make_shared<FakeNotificationBackend>();
    std::shared_ptr<MemorySecretBackend> secrets = std::make_shared<MemorySecretBackend>();
    std::shared_ptr<SecureStorageService> storage = std::make_shared<SecureStorageService>(secrets);
    std::shared_ptr<LocalNotificationService> local = std::make_shared<LocalNotificationService>(backend);
    FakeRouter router;
    // Looked at anew on each request for the router, so a test may flip it while navigation is
    // being retried.
    bool routerReady = true;
    std::shared_ptr<NotificationService> service;

    explicit Rig(int retries = 10) {
        DioClientOptions options;
        options.baseUrl = QStringLiteral("http://127.0.0.1:9");  // discard port: refused
        auto client = std::make_shared<DioClient>(options, storage);
        auto api = std::make_shared<PushTokenApi>(client, storage);
        NotificationServiceOptions serviceOptions;
        // Short, so that using up ten retries takes about 50 ms of waiting.
        serviceOptions.retryWait = std::chrono::milliseconds(5);
        serviceOptions.navigationRetries = retries;
        service = std::make_shared<NotificationService>(&container, api, local, serviceOptions);
        // Stands in for the signed-in frame: a null router means not ready yet. The lambda
        // captures this, so a Rig must stay where it was built and not be copied or moved.
        container.read(notificationNavigationProvider)->readyRouter = [this]() -> Router * {
            return routerReady ? &router : nullptr;
        };
    }
};

} // namespace

// Tests that need the coordinator build their own Rig, so stored values, shown notifications and
// visited places do not carry over from one test or data row to the next.
class TestNotifications : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Where a click leads, for every kind of payload.
    void tapTargets_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("target");  // empty: nowhere
        QTest::addColumn<bool>("parseError");
        QTest::newRow("message, text id") << NotificationPayload::message(QStringLiteral("42"))
                                          << QStringLiteral("/messages/timeline/42") << false;
        QTest::newRow("message, numeric id") << QStringLiteral(R"({"type":"new_message","conversation_id":42})")
                                             << QStringLiteral("/messages/timeline/42") << false;
        // Well-formed but without a conversation: the click leads nowhere, and this is not
        // reported as a parse error.
        QTest::newRow("message without conversation") << QStringLiteral(R"({"type":"new_message"})") << QString() << false;
        QTest::newRow("missed call") << NotificationPayload::missedCall(QStringLiteral("c-1")) << QStringLiteral("/recents") << false;
        QTest::newRow("missed call without uuid") << NotificationPayload::missedCall(std::nullopt) << QStringLiteral("/recents") << false;
        QTest::newRow("other type") << QStringLiteral(R"({"type":"voicemail"})") << QString() << false;
        QTest::newRow("no type") << QStringLiteral(R"({"conversation_id":"42"})") << QString() << false;
        QTest::newRow("not JSON") << QStringLiteral("conversation 42") << QString() << true;
        // Valid JSON is not enough; a payload that is not an object is reported like unreadable
        // text.
        QTest::newRow("JSON array") << QStringLiteral(R"(["new_message"])") << QString() << true;
    }
    void tapTargets() {
        QFETCH(QString, payload);
        QFETCH(QString, target);
        QFETCH(bool, parseError);
        Rig rig;
        // Created after the Rig, so that only lines logged from the tap onwards are counted.
        LogCapture log;
        rig.service->handleTap(payload);
        // A fixed wait, because rows that lead nowhere give no event to wait for; it leaves time
        // for a wrong navigation to show up.
        QTest::qWait(20);
        QCOMPARE(rig.router.visited, target.isEmpty() ? QStringList() : QStringList{target});
        QCOMPARE(log.count(QStringLiteral("Failed to parse notification payload: ")), parseError ? 1 : 0);
    }

    // Identifiers are a fixed function of the text: the same in every run
    // (so a newer notification replaces the older), apart per conversation.
    void identifiers() {
        QCOMPARE(NotificationIds::forConversation(QStringLiteral("42")), NotificationIds::forConversation(QStringLiteral("42")));
        QVERIFY(NotificationIds::forConversation(QStringLiteral("42")) != NotificationIds::forConversation(QStringLiteral("43")));
        // Pins the actual value, so a changed hash fails here even if it is consistent with
        // itself. The 32-bit hash of "42" is 0x87e38583; without the top bit it is 0x07e38583,
        // which stays positive in an int.
        QCOMPARE(NotificationIds::forKey(QStringLiteral("42")), 0x07e38583);  // FNV-1a of "42", 31 bits
        QCOMPARE(NotificationIds::forMissedCall(QStringLiteral("c-1")), NotificationIds::forKey(QStringLiteral("c-1")));
        // The same call has different identifiers while ringing and once missed, so the missed
        // notification does not replace the ringing one, and cancelling one leaves the other.
        QVERIFY(NotificationIds::forIncomingCall(QStringLiteral("c-1")) != NotificationIds::forMissedCall(QStringLiteral("c-1")));
        QVERIFY(NotificationIds::forKey(QString()) > 0);
    }

    // A message notification for every conversation but the one on screen;
    // opening a conversation removes its notification; closing it removes
    // nothing. Preferences not loaded count as sound and vibration on.
    void messageNotifications() {
        Rig rig;
        awaitSync(rig.service->initializeForDesktop());
        awaitSync(rig.service->showIncomingMessageFromWebSocket(QStringLiteral("7"), QStringLiteral("Ann Lee"),
                                                                QStringLiteral("+15550177001")));
        // Derived with the same function the notification is filed under, so the fake's map can be
        // searched by it.
        const int id7 = NotificationIds::forConversation(QStringLiteral("7"));
        QVERIFY(rig.backend->shown.contains(id7));
        const DesktopNotification n = rig.backend->shown.value(id7);
        // With both a name and a number, the name is the title and the number goes into the body.
        QCOMPARE(n.title, QStringLiteral("Ann Lee"));
        QVERIFY2(n.body.contains(QStringLiteral("+15550177001")), qPrintable(n.body));
        QVERIFY(n.playSound);
        QCOMPARE(n.vibrationPattern, (QList<int>{0, 250, 150, 250}));

        // A second message of the conversation replaces the first.
        awaitSync(rig.service->showIncomingMessageFromWebSocket(QStringLiteral("7"), QStringLiteral("Ann Lee"), QString()));
        // history grows with each show while shown is keyed by identifier, so two shows with one
        // entry left on screen prove a replacement.
        QCOMPARE(rig.backend->history.size(), 2);
        QCOMPARE(rig.backend->shown.size(), 1);

        rig.service->setActiveConversationId(QStringLiteral("7"));
        // setActiveConversationId is not awaited here, so the removal is polled for instead of
        // checked at once.
        QTRY_VERIFY(!rig.backend->shown.contains(id7));
        awaitSync(rig.service->showIncomingMessageFromWebSocket(QStringLiteral("7"), QStringLiteral("Ann Lee"), QString()));
        // Still 2: the message for the conversation on screen never reached the backend.
        QCOMPARE(rig.backend->history.size(), 2);
        // Without a name the number takes its place as the title. Conversation 8 is notified
        // although 7 is still active.
        awaitSync(rig.service->showIncomingMessageFromWebSocket(QStringLiteral("8"), QString(), QStringLiteral("+15550100")));
        QCOMPARE(rig.backend->shown.value(NotificationIds::forConversation(QStringLiteral("8"))).title, QStringLiteral("+15550100"));

        // The timeline closes: silent no longer, and nothing is removed.
        const qsizetype closes = rig.backend->closedIds.size();
        // The fake records each close, even for an identifier that is not on screen, so an
        // unchanged count shows that no close was requested.
        rig.service->clearActiveConversationId(QStringLiteral("7"));
        QVERIFY(!rig.service->activeConversationId());
        QCOMPARE(rig.backend->closedIds.size(), closes);
        // Another screen's clear does not clear the one now active.
        rig.service->setActiveConversationId(QStringLiteral("9"));
        // The clear names its conversation, so one that comes late from a screen being left cannot
        // undo the newer choice of 9.
        rig.service->clearActiveConversationId(QStringLiteral("7"));
        QCOMPARE(rig.service->activeConversationId(), std::optional<QString>(QStringLiteral("9")));
    }

    // Before initialisation a message is only logged; a click on a shown
    // notification reaches the tap handler and navigates.
    void clickAndUninitialized() {
        Rig rig;
        LogCapture log;
        // Called on the local service directly, before the coordinator has initialised it.
        awaitSync(rig.local->showMessageNotification(QStringLiteral("5"), true, true, QStringLiteral("Ann"), QString()));
        QCOMPARE(log.count(QStringLiteral("LocalNotificationService not initialized, skipping")), 1);
        QVERIFY(rig.backend->history.isEmpty());

        awaitSync(rig.service->initializeForDesktop());
        awaitSync(rig.service->initializeForDesktop());
        // The second initialisation must not start the backend again.
        QCOMPARE(rig.backend->starts, 1);
        awaitSync(rig.service->showIncomingMessageFromWebSocket(QStringLiteral("5"), QStringLiteral("Ann"), QString()));
        QCOMPARE(log.count(QStringLiteral("Local notification shown for conversation: 5")), 1);
        // The fake emits actionInvoked with the default action, as a daemon would for a click on
        // the notification itself. The payload stored with it then gives the route, and navigation
        // may finish later, hence the polling below.
        rig.backend->click(NotificationIds::forConversation(QStringLiteral("5")));
        QTRY_COMPARE(rig.router.visited, QStringList{QStringLiteral("/messages/timeline/5")});
        QCOMPARE(log.count(QStringLiteral("Navigated to: /messages/timeline/5")), 1);
    }

    // A click before the signed-in frame is up is retried until it is, at
    // most ten times after the first attempt.
    void navigationRetries() {
        {
            Rig rig;
            rig.routerReady = false;
            LogCapture log;
            // Started but not awaited, so that the router can be made ready while the retries are
            // running.
            auto navigating = rig.service->navigateWhenReady(QStringLiteral("/recents"), 10);
            // Waits for three failed attempts first, so that the success below really comes from a
            // retry.
            QTRY_VERIFY(log.count(QStringLiteral("retries left)")) >= 3);
            rig.routerReady = true;
            QTRY_COMPARE(rig.router.visited, QStringList{QStringLiteral("/recents")});
            // The line with 10 left appears once, so the count goes down with each retry. The
            // 500ms is part of the logged text; the wait in this rig is 5 ms.
            QCOMPARE(log.count(QStringLiteral("Router not ready, retrying in 500ms (10 retries left)")), 1);
        }
        {
            Rig rig;
            rig.routerReady = false;
            LogCapture log;
            auto navigating = rig.service->navigateWhenReady(QStringLiteral("/recents"), 10);
            QTRY_COMPARE(log.count(QStringLiteral("Failed to navigate after all retries: /recents")), 1);
            // Ten retry lines and one failure line: eleven attempts in all, counting the first.
            QCOMPARE(log.count(QStringLiteral("retries left)")), 10);
            QVERIFY(rig.router.visited.isEmpty());
        }
    }

    // The device identifier: kept when stored, new when absent or blank.
    void deviceId_data() {
        // Separate from stored, because a missing key and a key holding an empty text are
        // different cases; in the absent row stored is not used.
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("kept");
        QTest::newRow("absent") << false << QString() << false;
        QTest::newRow("empty") << true << QString() << false;
        QTest::newRow("blanks") << true << QStringLiteral("  \t ") << false;
        QTest::newRow("stored") << true << QStringLiteral("corvane-1b4e28ba-2fa1-41d2-883f-0016d3cca427") << true;
    }
    void deviceId() {
        QFETCH(bool, present);
        QFETCH(QString, stored);
        QFETCH(bool, kept);
        Rig rig;
        if (present)
            rig.secrets->values.insert(SecureStorageService::deviceIdKey, stored);
        // The value is put straight into the memory store above, before the service first asks for
        // it.
        const QString id = awaitSync(rig.service->pushTokens()->getOrCreateDeviceId());
        if (kept) {
            QCOMPARE(id, stored);
            // The checks below are for newly made identifiers only.
            return;
        }
        // The prefix followed by a random (version 4) UUID in lower case: the third group starts
        // with 4 and the fourth with 8, 9, a or b.
        static const QRegularExpression form(
            QStringLiteral("^corvane-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
        // A new identifier must be saved as well as returned; otherwise the second call below
        // would make another one and the device would change identity.
        QCOMPARE(rig.secrets->values.value(SecureStorageService::deviceIdKey), id);
        QCOMPARE(awaitSync(rig.service->pushTokens()->getOrCreateDeviceId()), id);
    }

    // Sign-out goes on when the server cannot be reached: logged, not raised.
    void unregisterSwallowsServerFailure() {
        Rig rig;
        LogCapture log;
        awaitSync(rig.service->unregister());
        QCOMPARE(log.count(QStringLiteral("Failed to unregister push token: ")), 1);
        // The store began empty, so the key being there shows that unregister made and saved an
        // identifier before the request failed, and that the failure did not remove it.
        QVERIFY(rig.secrets->values.contains(SecureStorageService::deviceIdKey));
    }

    // No notification daemon on the bus: one warning, nothing raised, the
    // messages go unnotified.
    void absentDaemon() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        // A machine without the program skips this test instead of failing it.
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is needed (scripts/packages.txt)");
        QProcess bus;
        // A private bus, so a notification daemon running on the developer's desktop cannot
        // answer. With --nofork the daemon stays the process QProcess started, so terminate below
        // reaches it; --print-address writes the address to standard output.
        bus.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        // The address has to be read before anything can connect.
        QVERIFY(bus.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        {
            // Registered under a name of its own, which disconnectFromBus uses below. The block
            // ends first, so that the services and this handle are gone by then.
            QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("no-daemon"));
            QVERIFY(connection.isConnected());
            auto backend = std::make_shared<FreedesktopNotificationBackend>(connection);
            LocalNotificationService local(backend);
            LogCapture log;
            awaitSync(local.initialize([](std::optional<QString>) {}));
            awaitSync(local.initialize([](std::optional<QString>) {}));
            // Initialised and available are separate: a failed start still completes
            // initialisation, which is why the second call gives no second warning.
            QVERIFY(local.isInitialized());
            QVERIFY(!local.isAvailable());
            QCOMPARE(log.count(QStringLiteral("Desktop notifications are unavailable")), 1);
            awaitSync(local.showMessageNotification(QStringLiteral("1"), true, true, QStringLiteral("Ann"), QString()));
            awaitSync(local.cancelConversationNotification(QStringLiteral("1")));
            awaitSync(local.showMissedCallNotification(QStringLiteral("c"), QString(), QStringLiteral("1999")));
            // Showing and cancelling while unavailable add no further warning; the count stays at
            // 1.
            QCOMPARE(log.count(QStringLiteral("Desktop notifications are unavailable")), 1);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("no-daemon"));
        bus.terminate();
        // Waits for the daemon to exit, as the QProcess destructor would kill one that is still
        // running.
        bus.waitForFinished(5000);
    }
};

// Supplies main and the application object whose event loop drives the retries, the polling checks
// and D-Bus.
QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
