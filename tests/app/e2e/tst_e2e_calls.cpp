// Calls through the real client's screens against devpbx with its SIP proxy
// and bot extension (1999, "Echo Bot"): dial the bot from the dial pad, watch
// the elapsed time, send keypad digits, hold and resume, hang up; take the
// bot's call from the incoming-call screen and decline another; hand a call
// on to a third agent with a blind transfer, and see a refused one fail;
// call waiting with a second agent (answer, swap, hang up either, decline);
// being held by the other side. The client runs offscreen with generated
// audio on loopback; the bot tells what it heard.

#include "SignedInRun.h"
#include "SipAgentProcess.h"

#include "features/call_screens/presentation/ActiveCallController.h"
#include "features/sip/SipProviders.h"
#include "shared/widgets/MessageBarController.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

using namespace corvane;
using ::test::ClientRun;

namespace {

constexpr int kWaitMs = 20000;
const QString kBot = QStringLiteral("1999");

} // namespace

class TestE2eCalls : public QObject {
    Q_OBJECT
    ::test::SignedInRun m_e2e;
    corvane::test::DevPbxProcess &m_devpbx = m_e2e.devpbx;
    std::unique_ptr<DevPbxClient> &m_dev = m_e2e.dev;
    std::unique_ptr<ClientRun> &m_run = m_e2e.run;
    MessageBarController *m_bar = nullptr;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!SipAgentProcess::program().isEmpty(), "corvane-sipcli is needed");
        if (!SipAgentProcess::hasMedia())
            QSKIP("corvane-sipcli was built without the media engine");
        QString why;
        QVERIFY2(m_e2e.start(&why), qPrintable(why));
        // The call screens are looked at in a larger window than the form.
        m_run->window()->resize(1100, 780);
        m_bar = m_run->window()->property("messageBar").value<MessageBarController *>();
        QVERIFY(m_bar);
        // Registered: the call button turns green.
        QTRY_VERIFY_WITH_TIMEOUT(phoneProperty("canCall").toBool(), kWaitMs);
    }

    void cleanupTestCase() {
        m_run.reset();
    }

    // Dial the bot from the pad; elapsed time, DTMF, hold and resume, hang up.
    void dialTheBot() {
        const qint64 after = lastSeq();
        for (const char *key : {"dialKey_1", "dialKey_9", "dialKey_9", "dialKey_9"})
            click(key);
        QCOMPARE(phoneProperty("text").toString(), QStringLiteral("(199) 9"));
        click("callButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(botHasCall(after, QStringLiteral("confirmed"), QString()), kWaitMs);

        // Keypad digits reach the bot as DTMF; the typed line shows them.
        click("control_keypad");
        for (const char *key : {"padKey_4", "padKey_2"})
            click(key);
        QTRY_COMPARE(itemProperty("typedKeys", "text").toString(), QStringLiteral("42"));
        QTRY_COMPARE_WITH_TIMEOUT(botDtmf(after), QStringLiteral("42"), kWaitMs);
        click("closeKeypadButton");

        // Hold: "On Hold" and "Resume"; resume: the time again.
        click("control_hold");
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(), QStringLiteral("On Hold"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("control_hold", "label").toString(), QStringLiteral("Resume"), kWaitMs);
        click("control_hold");
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);

        click("hangupButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(botHasCall(after, QStringLiteral("ended"), QStringLiteral("remote")), kWaitMs);
    }

    // The bot calls: the incoming screen with the caller, Answer, audio both ways.
    void answerTheBot() {
        const qint64 after = botCallsAlice();
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/incoming-call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!itemProperty("incomingCallName", "text").toString().isEmpty(), kWaitMs);
        const QString caller = itemProperty("incomingCallName", "text").toString();
        QVERIFY2(caller == QStringLiteral("Echo Bot") || caller == kBot, qPrintable(caller));
        click("answerButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);

        // Audio: the bot receives the client's, the client the bot's.
        QTRY_VERIFY_WITH_TIMEOUT(botStats(after).value(QStringLiteral("packets_received")).toInteger() > 25, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(
            m_run->container.read(callQualityMetricsProvider)->state().packetsReceived > 25, kWaitMs);

        click("hangupButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
    }

    // Decline answers the bot's call with 603.
    void declineTheBot() {
        const qint64 after = botCallsAlice();
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/incoming-call"), kWaitMs);
        click("declineButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(botFailureStatus(after), 603, kWaitMs);
    }

    // A blind transfer from the sheet hands the bot on to Ben's agent.
    void blindTransferToAThirdAgent() {
        auto ben = benAgent({QStringLiteral("--auto-answer"), QStringLiteral("0")});
        QVERIFY(ben);
        SipAgentProcess &agent = *ben;

        click("dialKey_1");
        for (int i = 0; i < 3; ++i)
            click("dialKey_9");
        click("callButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);

        // The destination keyed in on the sheet's pad.
        click("control_transfer");
        for (const char *key : {"padKey_1", "padKey_0", "padKey_0", "padKey_2"})
            click(key);
        QTRY_COMPARE(itemProperty("transferDestination", "text").toString(), QStringLiteral("1002"));
        click("blindTransferButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_bar->text(), QStringLiteral("Call transferred to 1002"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!item("blindTransferButton"), kWaitMs);  // the sheet closed

        // The bot follows the REFER and calls Ben.
        QTRY_VERIFY_WITH_TIMEOUT(agent.has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);
        QCOMPARE(agent.find(QStringLiteral("call"), QStringLiteral("call initiation"))->value(QStringLiteral("remote")).toString(),
                 kBot);
        // Once Ben answers, the bot ends Alice's leg, as a PBX does: her call
        // screen closes by itself.
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
        agent.command("hangup");
    }

    // The bot follows the REFER but Ben refuses the call it places: the
    // REFER went out (the sheet says so), then the call screen shows the
    // failure the bot notified, and the call with the bot goes on.
    void transferTargetRefusesShowsTheFailure() {
        auto agent = benAgent({QStringLiteral("--auto-answer"), QStringLiteral("0")});
        QVERIFY(agent);
        agent->command("reject-next 486");
        QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("rejectNext")), kWaitMs);
        dialTheBotFromThePad();

        click("control_transfer");
        for (const char *key : {"padKey_1", "padKey_0", "padKey_0", "padKey_2"})
            click(key);
        click("blindTransferButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_bar->text(), QStringLiteral("Call transferred to 1002"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(itemProperty("transferStatusLine", "text").toString().startsWith(QStringLiteral("Failed: ")),
                                 kWaitMs);
        QCOMPARE(m_run->location(), QStringLiteral("/call"));
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);  // still talking to the bot
        QTRY_VERIFY_WITH_TIMEOUT(!item("transferStatusLine"), kWaitMs);  // the text goes after a while
        click("hangupButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
    }

    // Ben's agent refuses the REFER itself, or accepts it and never sends a
    // NOTIFY: no "Call transferred", the sheet keeps its error, the call
    // screen says why, and the call with Ben goes on.
    void refusedReferShowsTheFailure_data() {
        QTest::addColumn<QString>("benOption");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("refused") << QStringLiteral("--refuse-refer") << QStringLiteral("Failed: ") << kWaitMs;
        // The client gives up 30 s after the REFER.
        QTest::newRow("never notified") << QStringLiteral("--silent-refer")
                                        << QStringLiteral("Failed: Transfer timed out") << 30000 + kWaitMs;
    }
    void refusedReferShowsTheFailure() {
        QFETCH(QString, benOption);
        QFETCH(QString, failure);
        QFETCH(int, waitMs);
        auto agent = benAgent({QStringLiteral("--auto-answer"), QStringLiteral("0"), benOption});
        QVERIFY(agent);
        for (const char *key : {"dialKey_1", "dialKey_0", "dialKey_0", "dialKey_2"})
            click(key);
        click("callButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);

        click("control_transfer");
        for (const char *key : {"padKey_1", "padKey_9", "padKey_9", "padKey_9"})
            click(key);
        click("blindTransferButton");
        QTRY_VERIFY_WITH_TIMEOUT(itemProperty("transferStatusLine", "text").toString().startsWith(failure), waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("transferDestination", "errorText").toString(),
                                  QStringLiteral("Transfer failed. Please try again."), kWaitMs);
        QVERIFY(m_bar->text() != QStringLiteral("Call transferred to 1999"));
        click("sheetCloseButton");
        QTRY_VERIFY_WITH_TIMEOUT(!item("blindTransferButton"), kWaitMs);
        QVERIFY(isElapsedTime(statusLine()));
        QVERIFY(!agent->has(QStringLiteral("call"), QStringLiteral("ended")));
        click("hangupButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("call"), QStringLiteral("ended")), kWaitMs);
    }

    // Call waiting: with the bot connected, Ben calls. "Answer" holds the bot
    // and connects Ben; swap to the bot and back; hanging up Ben brings the
    // bot's call back on screen, held, and it can be resumed and hung up.
    void callWaitingAnswerSwapAndHangUp() {
        auto agent = benAgent({});
        QVERIFY(agent);
        const qint64 after = lastSeq();
        dialTheBotFromThePad();
        const QString bot = itemProperty("callName", "text").toString();

        agent->command("call sip:1001@127.0.0.1");
        QTRY_VERIFY_WITH_TIMEOUT(item("waitingCallBar"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!itemProperty("waitingCallName", "text").toString().isEmpty(), kWaitMs);
        const QString ben = itemProperty("waitingCallName", "text").toString();
        QCOMPARE(m_run->location(), QStringLiteral("/call"));
        QVERIFY(isElapsedTime(statusLine()));  // the bot's call goes on meanwhile
        saveShot("call-waiting");

        click("answerWaitingButton");
        QTRY_VERIFY_WITH_TIMEOUT(botHasCall(after, QStringLiteral("hold"), QStringLiteral("remote")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("callName", "text").toString(), ben, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("secondCallName", "text").toString(), bot, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("secondCallStatus", "text").toString(), QStringLiteral("On Hold"), kWaitMs);
        QVERIFY(!item("waitingCallBar"));
        saveShot("two-calls");

        click("swapCallsButton");
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("callName", "text").toString(), bot, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("secondCallName", "text").toString(), ben, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("call"), QStringLiteral("hold")), kWaitMs);
        click("swapCallsButton");
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("callName", "text").toString(), ben, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);

        click("hangupButton");
        QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("call"), QStringLiteral("ended")), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("callName", "text").toString(), bot, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(), QStringLiteral("On Hold"), kWaitMs);
        QVERIFY(!item("secondCallBar"));
        QCOMPARE(m_run->location(), QStringLiteral("/call"));
        click("control_hold");
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);
        click("hangupButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(botHasCall(after, QStringLiteral("ended"), QStringLiteral("remote")), kWaitMs);
    }

    // "Decline" on a waiting call rejects it and leaves the bot's call alone.
    void declineAWaitingCall() {
        auto agent = benAgent({});
        QVERIFY(agent);
        const qint64 after = lastSeq();
        dialTheBotFromThePad();
        agent->command("call sip:1001@127.0.0.1");
        click("declineWaitingButton");
        QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("call"), QStringLiteral("failed")), kWaitMs);
        QCOMPARE(agent->find(QStringLiteral("call"), QStringLiteral("failed"))->value(QStringLiteral("status")).toInt(), 603);
        QTRY_VERIFY_WITH_TIMEOUT(!item("waitingCallBar"), kWaitMs);
        QCOMPARE(m_run->location(), QStringLiteral("/call"));
        QVERIFY(isElapsedTime(statusLine()));
        QVERIFY(!botHasCall(after, QStringLiteral("hold"), QString()));
        click("hangupButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
    }

    // Ben calls while the bot's call still rings in: the incoming screen
    // shows Ben waiting above the bot. "Answer" on Ben's bar connects Ben
    // and leaves the bot waiting on the call screen; "Decline" on it rejects
    // Ben only and the bot's call can still be answered.
    void secondCallWhileTheFirstRings_data() {
        QTest::addColumn<bool>("answerBen");
        QTest::newRow("answer the waiting call") << true;
        QTest::newRow("decline the waiting call") << false;
    }
    void secondCallWhileTheFirstRings() {
        QFETCH(bool, answerBen);
        auto agent = benAgent({});
        QVERIFY(agent);
        const qint64 after = botCallsAlice();
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/incoming-call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!itemProperty("incomingCallName", "text").toString().isEmpty(), kWaitMs);
        const QString bot = itemProperty("incomingCallName", "text").toString();

        agent->command("call sip:1001@127.0.0.1");
        QTRY_VERIFY_WITH_TIMEOUT(item("waitingCallBar"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!itemProperty("waitingCallName", "text").toString().isEmpty(), kWaitMs);
        const QString ben = itemProperty("waitingCallName", "text").toString();
        QVERIFY(ben != bot);
        QCOMPARE(itemProperty("incomingCallName", "text").toString(), bot);
        QCOMPARE(m_run->location(), QStringLiteral("/incoming-call"));
        saveShot(answerBen ? "incoming-with-waiting" : "incoming-with-waiting-decline");

        if (!answerBen) {
            click("declineWaitingButton");
            QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("call"), QStringLiteral("failed")), kWaitMs);
            QCOMPARE(agent->find(QStringLiteral("call"), QStringLiteral("failed"))->value(QStringLiteral("status")).toInt(),
                     603);
            QTRY_VERIFY_WITH_TIMEOUT(!item("waitingCallBar"), kWaitMs);
            QCOMPARE(m_run->location(), QStringLiteral("/incoming-call"));
            QCOMPARE(itemProperty("incomingCallName", "text").toString(), bot);
            QVERIFY(!botHasCall(after, QStringLiteral("failed"), QString()));
            click("answerButton");
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);
            QCOMPARE(itemProperty("callName", "text").toString(), bot);
            click("hangupButton");
            QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
            QTRY_VERIFY_WITH_TIMEOUT(botHasCall(after, QStringLiteral("ended"), QStringLiteral("remote")), kWaitMs);
            return;
        }

        click("answerWaitingButton");
        QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("callName", "text").toString(), ben, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);
        // The bot still rings: it waits now, on the call screen.
        QTRY_COMPARE_WITH_TIMEOUT(itemProperty("waitingCallName", "text").toString(), bot, kWaitMs);
        QVERIFY(!botHasCall(after, QStringLiteral("confirmed"), QString()));
        saveShot("answered-second-first-waiting");
        click("declineWaitingButton");
        QTRY_COMPARE_WITH_TIMEOUT(botFailureStatus(after), 603, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!item("waitingCallBar"), kWaitMs);
        QVERIFY(isElapsedTime(statusLine()));
        QVERIFY(!agent->has(QStringLiteral("call"), QStringLiteral("ended")));
        click("hangupButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("call"), QStringLiteral("ended")), kWaitMs);
    }

    // Held by the other side: "On hold by ...", not our hold; our own hold,
    // resume and the keypad still work.
    void heldByTheOtherSide() {
        auto agent = benAgent({});
        QVERIFY(agent);
        agent->command("call sip:1001@127.0.0.1");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/incoming-call"), kWaitMs);
        click("answerButton");
        QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);

        agent->command("hold");
        QTRY_VERIFY_WITH_TIMEOUT(statusLine().startsWith(QStringLiteral("On hold by ")), kWaitMs);
        QCOMPARE(itemProperty("control_hold", "label").toString(), QStringLiteral("Hold"));
        saveShot("held-by-remote");
        click("control_keypad");
        click("padKey_7");
        QTRY_VERIFY_WITH_TIMEOUT(agent->has(QStringLiteral("dtmf")), kWaitMs);
        click("closeKeypadButton");
        click("control_hold");
        QTRY_COMPARE_WITH_TIMEOUT(statusLine(), QStringLiteral("On Hold"), kWaitMs);
        click("control_hold");
        QTRY_VERIFY_WITH_TIMEOUT(statusLine().startsWith(QStringLiteral("On hold by ")), kWaitMs);
        agent->command("unhold");
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);
        click("hangupButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/phone"), kWaitMs);
    }

private:
    /// Ben (1002) as a corvane-sipcli agent with a test tone on 127.0.0.1,
    /// registered.
    std::unique_ptr<SipAgentProcess> benAgent(const QStringList &extra) {
        DevPbxClient ben(QUrl(m_devpbx.ready.value(QStringLiteral("base_url")).toString()));
        if (ben.login(QStringLiteral("ben@northwind.test")).isEmpty())
            return nullptr;
        const QString password = ben.get(QStringLiteral("/api/v1/mobile/telephony/config"))[QStringLiteral("sip_config")]
                                     .toObject().value(QStringLiteral("sip")).toObject()
                                     .value(QStringLiteral("password")).toString();
        auto agent = std::make_unique<SipAgentProcess>(
            quint16(m_devpbx.ready.value(QStringLiteral("sip_ws_port")).toInt()), QStringLiteral("1002"), password,
            extra + QStringList{QStringLiteral("--test-tone"), QStringLiteral("--ice-address"), QStringLiteral("127.0.0.1")});
        const bool registered = QTest::qWaitFor([&] { return agent->has(QStringLiteral("registered")); }, kWaitMs);
        return registered ? std::move(agent) : nullptr;
    }
    void dialTheBotFromThePad() {
        click("dialKey_1");
        for (int i = 0; i < 3; ++i)
            click("dialKey_9");
        click("callButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isElapsedTime(statusLine()), kWaitMs);
    }
    /// CORVANE_SCREENSHOT_DIR=dir: a picture of the window, to look at.
    void saveShot(const char *name) {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_run->window()->grabWindow().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png")));
    }

    QQuickItem *item(const char *name) { return ::test::findVisible(m_run->window()->contentItem(), QLatin1String(name)); }
    void click(const char *name) {
        QQuickItem *target = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((target = item(name)) != nullptr, kWaitMs);
        m_run->clickItem(target);
    }
    void type(const char *fieldName, const QString &text) {
        QQuickItem *field = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((field = item(fieldName)) != nullptr, kWaitMs);
        m_run->typeInto(field->property("inputItem").value<QQuickItem *>(), text);
    }
    QVariant itemProperty(const char *name, const char *property) {
        QQuickItem *found = item(name);
        return found ? found->property(property) : QVariant();
    }
    QVariant phoneProperty(const char *name) {
        QQuickItem *screen = item("phoneScreen");
        QObject *controller = screen ? screen->property("controller").value<QObject *>() : nullptr;
        return controller ? controller->property(name) : QVariant();
    }
    QString statusLine() {
        QQuickItem *line = item("callStatusLine");
        return line ? line->property("text").toString() : QString();
    }
    static bool isElapsedTime(const QString &text) {
        static const QRegularExpression time(QStringLiteral("^(\\d\\d:)?\\d\\d:\\d\\d$"));
        return time.match(text).hasMatch();
    }
    qint64 botCallsAlice() {
        const ApiReply r = m_dev->post(QStringLiteral("/dev/bot/call"),
                                       {{QStringLiteral("email"), QStringLiteral("alice@northwind.test")}});
        if (r.status != 202)
            qWarning() << "bot call refused:" << r.status << r.body;
        return qint64(r[QStringLiteral("after_seq")].toDouble());
    }
    QJsonArray botEvents(qint64 after, const QString &event) {
        return m_dev->get(QStringLiteral("/dev/bot/events?after_seq=%1&event=%2").arg(after).arg(event))
            [QStringLiteral("data")].toArray();
    }
    qint64 lastSeq() {
        const QJsonArray all = m_dev->get(QStringLiteral("/dev/bot/events"))[QStringLiteral("data")].toArray();
        return all.isEmpty() ? 0 : qint64(all.last().toObject().value(QStringLiteral("seq")).toDouble());
    }
    bool botHasCall(qint64 after, const QString &type, const QString &originator) {
        for (const QJsonValue &e : botEvents(after, QStringLiteral("call"))) {
            const QJsonObject data = e.toObject().value(QStringLiteral("data")).toObject();
            if (data.value(QStringLiteral("type")).toString() == type
                && (originator.isEmpty() || data.value(QStringLiteral("originator")).toString() == originator))
                return true;
        }
        return false;
    }
    int botFailureStatus(qint64 after) {
        for (const QJsonValue &e : botEvents(after, QStringLiteral("call"))) {
            const QJsonObject data = e.toObject().value(QStringLiteral("data")).toObject();
            if (data.value(QStringLiteral("type")).toString() == QLatin1String("failed"))
                return data.value(QStringLiteral("status")).toInt();
        }
        return 0;
    }
    QString botDtmf(qint64 after) {
        QString tones;
        for (const QJsonValue &e : botEvents(after, QStringLiteral("dtmf")))
            tones += e.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("tone")).toString();
        return tones;
    }
    QJsonObject botStats(qint64 after) {
        const QJsonArray stats = botEvents(after, QStringLiteral("stats"));
        return stats.isEmpty() ? QJsonObject() : stats.last().toObject().value(QStringLiteral("data")).toObject();
    }
};

QTEST_MAIN(TestE2eCalls)
#include "tst_e2e_calls.moc"
