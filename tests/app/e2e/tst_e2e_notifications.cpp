// Desktop notifications end to end: the client signed in against its own
// devpbx with the bot, a real notification daemon (dunst, the notify
// fixture) on the session bus. A message notification opens its
// conversation, none comes for the conversation on screen, a call the bot
// gives up on leaves a missed-call notification, Accept on a ringing call's
// notification answers it with audio; the answered report and the sign-out's
// unregistration carry this installation's device identifier.

#include "AwaitSync.h"
#include "SignedInRun.h"

#include "features/desktop_alerts/presentation/TrayIcon.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/notifications/data/NotificationService.h"
#include "features/settings/data/SettingsController.h"
#include "features/sip/SipProviders.h"

#include <QDir>
#include <QMenu>
#include <QProcess>

using namespace corvane;
using corvane::test::awaitSync;

namespace {

/// One line of the daemon's log of shown notifications.
struct Shown {
    // The order of these fields is that of the tab-separated columns in the log. shown() fills
    // them by position, so a changed order here has to be matched there.
    QString id, app, summary, body, category, urgency;
};

} // namespace

// Each test causes an event through devpbx, waits for the client's notification to appear in the
// daemon's log, and acts on it with dunstctl as a user would. The log is shared, so tests that
// read it empty it first with closeAll(). The sign-out test has to stay last because it ends the
// session the others need.
class TestE2eNotifications : public QObject {
    Q_OBJECT

    static constexpr int kWaitMs = 20000;
    ::test::SignedInRun m_signedIn;
    ::test::ClientRun *m_run = nullptr;
    // This pointer and m_run are borrowed from m_signedIn, which owns both objects; they are null
    // until initTestCase has started it.
    DevPbxClient *m_dev = nullptr;
    // The notify fixture's directory. The test reads the log and the display name from it and
    // writes the menu choice into it.
    QString m_notifyDir;
    // Read once after sign-in, then compared with what the answered and unregister reports carry.
    QString m_deviceId;

    // Reads the whole log again on each call, so it can be polled. A log that cannot be opened
    // counts as nothing shown.
    QList<Shown> shown() const {
        QFile file(m_notifyDir + QStringLiteral("/shown.log"));
        QList<Shown> out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
            // Splitting at newlines leaves an empty piece after the last one, and a line may be
            // only partly written when it is read. Both have too few fields and are passed over
            // until a later call.
            if (f.size() >= 6)
                out.append({f[0], f[1], f[2], f[3], f[4], f[5]});
        }
        return out;
    }
    // Blocks until the command ends and returns its exit code, 0 for success. QProcess gives a
    // negative value if it could not be started or crashed.
    static int dunstctl(const QStringList &args) {
        return QProcess::execute(QStringLiteral("dunstctl"), args);
    }
    // Clears the screen and the log together. Afterwards shown() holds only what came since, and
    // the action at position 0 cannot hit an older notification.
    void closeAll() {
        dunstctl({QStringLiteral("close-all")});
        QFile::resize(m_notifyDir + QStringLiteral("/shown.log"), 0);
    }
    /// The daemon's screen, when pictures are asked for.
    void picture(const QString &name, const QRect &area = QRect(880, 0, 400, 260)) {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        // The daemon draws on a display of its own, named in this file. DISPLAY is changed only in
        // the environment of the capturing process, so the client keeps its own.
        QFile display(m_notifyDir + QStringLiteral("/display-name"));
        if (!display.open(QIODevice::ReadOnly))
            return;
        QProcess gst;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromUtf8(display.readAll()).trimmed());
        gst.setProcessEnvironment(env);
        QTest::qWait(400);
        // One buffer makes the pipeline end by itself after a single frame. QRect's right and
        // bottom are the last pixels inside, so the default area ends at 1279 and 259.
        gst.start(QStringLiteral("gst-launch-1.0"),
                  {QStringLiteral("-q"), QStringLiteral("ximagesrc"), QStringLiteral("num-buffers=1"),
                   QStringLiteral("startx=%1").arg(area.left()), QStringLiteral("starty=%1").arg(area.top()),
                   QStringLiteral("endx=%1").arg(area.right()), QStringLiteral("endy=%1").arg(area.bottom()),
                   QStringLiteral("!"), QStringLiteral("videoconvert"), QStringLiteral("!"), QStringLiteral("pngenc"),
                   QStringLiteral("!"), QStringLiteral("filesink"),
                   QStringLiteral("location=%1/%2.png").arg(dir, name)});
        // The result is not checked, so a picture that could not be taken does not fail a test.
        gst.waitForFinished(20000);
    }
    // A negative time leaves hangup_after_ms out of the request, so only a call given a time asks
    // the bot to give up. The returned sequence number marks where this call's events begin; pass
    // it to botStats() to leave out earlier calls.
    qint64 botCallsAlice(int hangupAfterMs = -1) {
        QJsonObject body{{QStringLiteral("email"), QStringLiteral("alice@northwind.test")}};
        if (hangupAfterMs >= 0)
            body.insert(QStringLiteral("hangup_after_ms"), hangupAfterMs);
        const ApiReply r = m_dev->post(QStringLiteral("/dev/bot/call"), body);
        if (r.status != 202)
            qWarning() << "bot call refused:" << r.status << r.body;
        return qint64(r[QStringLiteral("after_seq")].toDouble());
    }
    // Gives the data of the last stats event after that number, or an empty object while there is
    // none. A counter read from the empty object is 0, so waits simply go on.
    QJsonObject botStats(qint64 after) {
        const QJsonArray events = m_dev->get(QStringLiteral("/dev/bot/events?after_seq=%1&event=stats").arg(after))
                                      [QStringLiteral("data")].toArray();
        return events.isEmpty() ? QJsonObject() : events.last().toObject().value(QStringLiteral("data")).toObject();
    }
    // Keeps the server's order. The reports are not cleared between tests, so callers choose by
    // position or check the count.
    QJsonArray reports(const QString &kind) {
        QJsonArray out;
        for (const QJsonValue &r : m_dev->get(QStringLiteral("/dev/reports"))[QStringLiteral("data")].toArray()) {
            if (r.toObject().value(QStringLiteral("kind")).toString() == kind)
                out.append(r);
        }
        return out;
    }
    std::shared_ptr<SipController> sip() { return m_run->container.read(sipControllerProvider); }

private Q_SLOTS:
    void initTestCase() {
        m_notifyDir = qEnvironmentVariable("CORVANE_NOTIFY_DIR");
        // Without the fixture's directory there is no log to read, so the run stops here instead
        // of timing out in each test.
        QVERIFY2(!m_notifyDir.isEmpty(), "the notify fixture is needed");
        QString why;
        if (!m_signedIn.start(&why))
            QFAIL(qPrintable(why));
        QVERIFY2(m_signedIn.signInRest(&why), qPrintable(why));
        m_run = m_signedIn.run.get();
        m_dev = m_signedIn.dev.get();
        auto notifications = m_run->container.read(notificationServiceProvider);
        // Both waits are needed before the first test: notifications need the daemon to be found
        // on the bus, and the bot's calls need the client to be registered.
        QTRY_VERIFY_WITH_TIMEOUT(notifications->local()->isAvailable(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(sip()->state().status == SipConnectionStatus::registered, kWaitMs);
        // The device identifier was made at sign-in.
        SecureStorageService store(std::make_shared<KeychainSecretBackend>());
        // Opens the keychain store a second time to read the identifier the client saved. If none
        // is there, the fallback fails the prefix check below.
        m_deviceId = awaitSync(store.getDeviceId()).value_or(QString());
        QVERIFY2(m_deviceId.startsWith(QStringLiteral("corvane-")), qPrintable(m_deviceId));
        // Anything shown during sign-in would otherwise be taken for the first test's
        // notification.
        closeAll();
    }

    // An inbound SMS shows the sender; clicking the notification opens that
    // conversation; while it is open, its messages raise none.
    void messageNotificationOpensConversation() {
        auto conversations = m_run->container.read(conversationsProvider);
        QTRY_VERIFY_WITH_TIMEOUT(!conversations->state().conversations.isEmpty(), kWaitMs);
        // Copied by value, because the inbound message moves this conversation from the end of the
        // list to its head.
        const Conversation target = conversations->state().conversations.last();
        const QString id = QString::number(target.id);
        closeAll();
        QCOMPARE(m_dev->post(QStringLiteral("/dev/sms/inbound"),
                             {{QStringLiteral("conversation_id"), target.id}, {QStringLiteral("content"), QStringLiteral("Are you free at three?")}})
                     .status,
                 201);
        QTRY_VERIFY_WITH_TIMEOUT(!shown().isEmpty(), kWaitMs);
        const Shown message = shown().first();
        QCOMPARE(message.category, QStringLiteral("im.received"));
        // A conversation without a name is titled by its number.
        const QString expectedTitle = target.name.isEmpty() ? target.externalNumber : target.name;
        QVERIFY2(message.summary == expectedTitle || message.summary == target.externalNumber,
                 qPrintable(message.summary + QStringLiteral(" / ") + expectedTitle));
        picture(QStringLiteral("notification-message"));

        // Position 0 is the newest notification, and its default action stands for a click on it.
        QCOMPARE(dunstctl({QStringLiteral("action"), QStringLiteral("0")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/messages/timeline/") + id, kWaitMs);
        auto notifications = m_run->container.read(notificationServiceProvider);
        // The service has to know that the conversation is on screen before the next message is
        // sent; one that came sooner could still be notified.
        QTRY_COMPARE_WITH_TIMEOUT(notifications->activeConversationId(), std::optional<QString>(id), kWaitMs);

        closeAll();
        QCOMPARE(m_dev->post(QStringLiteral("/dev/sms/inbound"),
                             {{QStringLiteral("conversation_id"), target.id}, {QStringLiteral("content"), QStringLiteral("Seen on screen")}})
                     .status,
                 201);
        // Seeing the text in the list proves that the message arrived. Without this, an empty log
        // could just mean that it was still on its way.
        QTRY_VERIFY_WITH_TIMEOUT(conversations->state().conversations.first().lastMessageText()
                                     == std::optional<QString>(QStringLiteral("Seen on screen")),
                                 kWaitMs);
        // Nothing signals that a notification was held back, so a late one is given time to
        // appear.
        QTest::qWait(1500);
        QVERIFY(shown().isEmpty());
        m_run->app->router()->go(QStringLiteral("/phone"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
    }

    // The bot rings and gives up: a missed-call notification stays, and its
    // click opens the recent calls.
    void missedCallNotification() {
        closeAll();
        // The bot rings for 2.5 seconds, which has to be long enough for the incoming-call screen
        // to be seen by the next wait.
        botCallsAlice(2500);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/incoming-call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!sip()->state().currentSession, kWaitMs);
        QList<Shown> missed;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The list is built afresh on each poll; without clearing it, one log line could
                // be counted several times. The category leaves out the notification for the
                // ringing itself.
                missed.clear();
                for (const Shown &s : shown())
                    if (s.category == QLatin1String("call.unanswered"))
                        missed << s;
                return !missed.isEmpty();
            }(),
            kWaitMs);
        QCOMPARE(missed.size(), 1);
        QVERIFY2(missed.first().body.startsWith(QStringLiteral("Missed call from ")), qPrintable(missed.first().body));
        picture(QStringLiteral("notification-missed-call"));
        QCOMPARE(dunstctl({QStringLiteral("action"), QStringLiteral("0")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/recents"), kWaitMs);
    }

    // With the window hidden, the bot's call shows a notification with
    // Accept and Decline; Accept answers it (audio both ways) and brings the
    // window back. The server's answered report carries the device id.
    void acceptFromNotification() {
        closeAll();
        // With the window hidden, the visibility check further down can pass only if accepting the
        // call brings it back.
        m_run->window()->hide();
        const qint64 after = botCallsAlice();
        Shown ringing;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const Shown &s : shown())
                    if (s.category == QLatin1String("call.incoming")) {
                        // The match is copied out of the polled expression so that its urgency can
                        // be checked after the wait.
                        ringing = s;
                        return true;
                    }
                return false;
            }(),
            kWaitMs);
        QCOMPARE(ringing.urgency, QStringLiteral("CRITICAL"));
        picture(QStringLiteral("notification-incoming-call"));
        {
            // The inner block matters: leaving it closes the file and writes the word to disk
            // before dunstctl opens the menu that needs it.
            QFile choice(m_notifyDir + QStringLiteral("/choice"));
            QVERIFY(choice.open(QIODevice::WriteOnly | QIODevice::Truncate));
            choice.write("Accept");
        }
        QCOMPARE(dunstctl({QStringLiteral("context")}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->window()->isVisible(), kWaitMs);
        // The bot's count covers audio sent by the client, and the client's own count on the next
        // line covers the other direction. More than 25 packets each way shows a running stream,
        // not a stray first packet.
        QTRY_VERIFY_WITH_TIMEOUT(botStats(after).value(QStringLiteral("packets_received")).toInteger() > 25, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_run->container.read(callQualityMetricsProvider)->state().packetsReceived > 25, kWaitMs);

        QTRY_VERIFY_WITH_TIMEOUT(!reports(QStringLiteral("answered")).isEmpty(), kWaitMs);
        const QJsonObject answered = reports(QStringLiteral("answered")).last().toObject();
        QCOMPARE(answered.value(QStringLiteral("body")).toObject().value(QStringLiteral("device_id")).toString(), m_deviceId);

        sip()->hangup(QStringLiteral("active_call_button"));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
        // Answered and hung up here: not missed.
        QTest::qWait(500);
        // The log was last emptied before the call, so it covers the call from its first ring to
        // the hang-up.
        for (const Shown &s : shown())
            QVERIFY2(s.category != QLatin1String("call.unanswered"), qPrintable(s.body));
    }

    // The tray's menu as the client builds it (this display has no tray to
    // show the icon in).
    void trayMenuPicture() {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("pictures only with CORVANE_SCREENSHOT_DIR");
        // A tray icon of the test's own, fed by the client's providers, so the menu reflects the
        // state of the running session.
        TrayIcon tray(sip(), m_run->container.read(conversationsProvider), m_run->container.read(dndStateProvider),
                      m_run->container.read(preferencesProvider), m_run->window());
        // popup() returns at once, unlike exec(), so the test can go on to grab the open menu.
        tray.menu()->popup(QPoint(100, 100));
        QTest::qWait(300);
        QVERIFY(tray.menu()->grab().save(dir + QStringLiteral("/tray-menu.png")));
        TrayIcon::draw(tray.status(), 128).save(dir + QStringLiteral("/tray-icon.png"));
        tray.menu()->hide();
    }

    // Sign-out asks the server to forget the device, by its identifier.
    void signOutUnregistersDevice() {
        m_run->app->auth()->signOut();
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/login"), kWaitMs);
        // Read without waiting, so the server has to have the report by the time the login page
        // shows. Exactly one is expected for the whole run.
        const QJsonArray unregistered = reports(QStringLiteral("unregister"));
        QCOMPARE(unregistered.size(), 1);
        QCOMPARE(unregistered.first().toObject().value(QStringLiteral("body")).toObject().value(QStringLiteral("device_id")).toString(),
                 m_deviceId);
    }
};

QTEST_MAIN(TestE2eNotifications)
#include "tst_e2e_notifications.moc"
