// Voicemail in the real client against devpbx with its SIP proxy and bot
// extension (1999): the voicemail section's detail pane plays a message and
// devpbx then holds it as read; the voicemail tab of the recent-calls column
// calls the bot back through the dialer card, and deletes a message that
// devpbx then no longer lists.

#include "SignedInRun.h"
#include "SipAgentProcess.h"

#include "core/network/ApiEndpoints.h"
#include "features/voicemail_screens/presentation/VoicemailListController.h"
#include "features/voicemail_screens/presentation/VoicemailPlayerController.h"
#include "shared/widgets/MessageBarController.h"

#include <QDir>
#include <QJsonArray>

using namespace corvane;
using ::test::ClientRun;

namespace {

// The same limit as the sign-in helper uses, so both change together.
constexpr int kWaitMs = ::test::SignedInRun::kWaitMs;
// Used both as the caller number of the added voicemails and as the number the dialer must show
// after "Call back".
const QString kBot = QStringLiteral("1999");

} // namespace

// One devpbx and one signed-in client serve all the tests, which run in the order of their
// declaration and build on shared state. initTestCase adds a message from the bot before the
// sign-in; playing, calling back and the final listing check all refer to it by m_fromBot. Most
// checks come in pairs: what the window shows, then what devpbx reports over HTTP.
class TestE2eVoicemail : public QObject {
    Q_OBJECT
    ::test::SignedInRun m_signedIn;
    // m_dev, m_run and m_bar are not owned here. They point into what m_signedIn holds and are set
    // during initTestCase.
    DevPbxClient *m_dev = nullptr;
    ClientRun *m_run = nullptr;
    MessageBarController *m_bar = nullptr;
    // Id devpbx gave to the bot's message; 0 means that none was added.
    qint64 m_fromBot = 0;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!SipAgentProcess::program().isEmpty(), "corvane-sipcli is needed");
        if (!SipAgentProcess::hasMedia())
            QSKIP("corvane-sipcli was built without the media engine");
        // The bot's message is there before the client's first load.
        QString why;
        // Set before start() so that it is in place in time. m_dev is taken inside the hook
        // because addVoicemail posts through it, and the lines after the sign-in would be too
        // late.
        m_signedIn.beforeSignIn = [this](QString *reason) {
            m_dev = m_signedIn.dev.get();
            m_fromBot = addVoicemail(QStringLiteral("Echo Bot"), 6, QStringLiteral("Please call me back about the order."));
            if (m_fromBot <= 0)
                *reason = QStringLiteral("devpbx did not take the voicemail");
            return m_fromBot > 0;
        };
        QVERIFY2(m_signedIn.start(&why), qPrintable(why));
        QVERIFY2(m_signedIn.signInRest(&why), qPrintable(why));
        m_run = m_signedIn.run.get();
        m_run->window()->resize(1280, 800);
        m_bar = m_run->window()->property("messageBar").value<MessageBarController *>();
        QVERIFY(m_bar);
    }

    // Ends the client while the rest of m_signedIn still exists. m_run must not be used after
    // this.
    void cleanupTestCase() { m_signedIn.run.reset(); }

    // The voicemail section, the bot's message: the detail pane's player
    // loads and plays it, and devpbx holds it as read.
    void playMarksRead() {
        // The message must start out unread, or the check for read further down would prove
        // nothing.
        QVERIFY(!isReadAtDevpbx(m_fromBot));
        click("rail_voicemail");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/voicemail"), kWaitMs);
        // Row names and detail routes carry the voicemail's id: id 42 gives row_42 and
        // /voicemail/42.
        click(qPrintable(QStringLiteral("row_%1").arg(m_fromBot)));
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/voicemail/%1").arg(m_fromBot), kWaitMs);
        VoicemailPlayerController *player = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((player = detailPlayer()) != nullptr, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!player->loading(), kWaitMs);
        // Loading also ends when it fails, so the empty error text is what tells success.
        QCOMPARE(player->errorText(), QString());
        click("playerPlayButton");
        // A position past 200 shows that playback moves forward, not just that the state changed
        // to playing.
        QTRY_VERIFY_WITH_TIMEOUT(player->playing() && player->position() > 200, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(isReadAtDevpbx(m_fromBot), kWaitMs);
        saveShot("voicemail-detail-playing");
        // The same button pauses while the message plays.
        click("playerPlayButton");
        QTRY_VERIFY(!player->playing());
    }

    // The column's voicemail tab: "Call back" on the bot's message puts its
    // number in the dialer card, whose call reaches the bot.
    void callBackReachesTheBot() {
        VoicemailListController *list = openColumnVoicemails();
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(canCall(), kWaitMs);
        QQuickItem *tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tile = item(qPrintable(QStringLiteral("voicemailTile_%1").arg(m_fromBot)))) != nullptr,
                                 kWaitMs);
        // Searched inside the tile, since other tiles can have a menu button of the same name. The
        // menu's entries are then looked up in the whole window.
        clickIn(tile, "voicemailMenuButton");
        saveShot("voicemail-column-menu");
        click("menu_callBack");

        // Taken before the call is placed, so that only events of this call count in botHasCall.
        const qint64 after = lastSeq();
        QQuickItem *dialer = item("phoneScreen");
        QVERIFY(dialer);
        QObject *phone = dialer->property("controller").value<QObject *>();
        QVERIFY(phone);
        // Strips everything but digits, so the comparison does not depend on how the dialer
        // formats the number: "19-99" would still match 1999.
        QTRY_COMPARE(phone->property("text").toString().remove(QRegularExpression(QStringLiteral("\\D"))), kBot);
        QTRY_VERIFY_WITH_TIMEOUT(phone->property("canCall").toBool(), kWaitMs);
        clickIn(dialer, "callButton");
        QTRY_COMPARE_WITH_TIMEOUT(m_run->location(), QStringLiteral("/call"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(botHasCall(after, QStringLiteral("confirmed")), kWaitMs);
        click("hangupButton");
        QTRY_VERIFY_WITH_TIMEOUT(m_run->location() != QLatin1String("/call"), kWaitMs);
    }

    // "Delete" from a tile's menu: the row goes, "Voicemail deleted" shows,
    // and devpbx no longer lists it.
    void deleteIsGoneAtDevpbx() {
        // A message of its own to delete, so that the bot's message stays for the other checks.
        const qint64 doomed = addVoicemail(QStringLiteral("Wrong Number"), 3, QString());
        QVERIFY(doomed > 0);
        VoicemailListController *list = openColumnVoicemails();
        QVERIFY(list);
        // The message was added after the client had loaded its list, so the list is fetched
        // again.
        list->refresh();
        QQuickItem *tile = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((tile = item(qPrintable(QStringLiteral("voicemailTile_%1").arg(doomed)))) != nullptr,
                                 kWaitMs);
        clickIn(tile, "voicemailMenuButton");
        click("menu_delete");
        QTRY_COMPARE_WITH_TIMEOUT(m_bar->text(), QStringLiteral("Voicemail deleted"), kWaitMs);
        QTRY_VERIFY(!item(qPrintable(QStringLiteral("voicemailTile_%1").arg(doomed))));
        QVERIFY(!listedAtDevpbx(doomed));
        // Shows that only the chosen message went, and that the check above did not pass merely
        // because the listing came back empty.
        QVERIFY(listedAtDevpbx(m_fromBot));
    }

private:
    QQuickItem *item(const char *name) { return ::test::findVisible(m_run->window()->contentItem(), QLatin1String(name)); }
    VoicemailPlayerController *detailPlayer() {
        QQuickItem *view = item("voicemailAudioPlayer");
        return view ? view->property("controller").value<VoicemailPlayerController *>() : nullptr;
    }
    // Opens the voicemail tab and gives its controller, or null if the panel or screen does not
    // appear. The QTRY macros contain a plain return, which does not compile in a function with a
    // result, so each sits in a small void lambda. A failure there leaves only the lambda, hence
    // the null checks that follow.
    VoicemailListController *openColumnVoicemails() {
        m_run->app->router()->go(QStringLiteral("/phone"));
        QQuickItem *panel = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((panel = item("callHistoryPanel")) != nullptr, kWaitMs); }();
        if (!panel)
            return nullptr;
        clickIn(panel, "voicemailTab");
        QQuickItem *screen = nullptr;
        [&] { QTRY_VERIFY_WITH_TIMEOUT((screen = item("voicemailListScreen")) != nullptr, kWaitMs); }();
        auto *list = screen ? screen->property("controller").value<VoicemailListController *>() : nullptr;
        if (list)
            [&] { QTRY_COMPARE_WITH_TIMEOUT(list->listView(), QStringLiteral("rows"), kWaitMs); }();
        return list;
    }
    bool canCall() {
        QQuickItem *screen = item("phoneScreen");
        QObject *controller = screen ? screen->property("controller").value<QObject *>() : nullptr;
        return controller && controller->property("canCall").toBool();
    }
    // Waits for the item before clicking. On a timeout the macro returns from here, so clickItem
    // is not reached with a null pointer.
    void click(const char *name) {
        QQuickItem *target = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((target = item(name)) != nullptr, kWaitMs);
        m_run->clickItem(target);
    }
    void clickIn(QQuickItem *root, const char *name) {
        QQuickItem *target = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((target = ::test::findVisible(root, QLatin1String(name))) != nullptr, kWaitMs);
        m_run->clickItem(target);
    }
    /// CORVANE_SCREENSHOT_DIR=dir: a picture of the window, to look at.
    void saveShot(const char *name) {
        const QString dir = qEnvironmentVariable("CORVANE_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            m_run->window()->grabWindow().save(QDir(dir).filePath(QLatin1String(name) + QStringLiteral(".png")));
    }
    // Returns the new id, or 0 if the reply holds none, since a missing JSON value converts to 0.
    // Callers test for > 0. An empty transcription is left out of the body, not sent as an empty
    // string.
    qint64 addVoicemail(const QString &name, int seconds, const QString &transcription) {
        QJsonObject body{{"email", "alice@northwind.test"}, {"caller_number", kBot}, {"caller_name", name},
                         {"duration", seconds}};
        if (!transcription.isEmpty())
            body.insert("transcription", transcription);
        const ApiReply r = m_dev->post(QStringLiteral("/dev/voicemails"), body);
        return qint64(r[QStringLiteral("data")].toObject().value(QStringLiteral("id")).toDouble());
    }
    // Looks through the listing page by page and returns the entry, or an empty object if it is
    // not found. A page with fewer than 100 entries is the last: with 130 messages, page 1 has
    // 100, page 2 has 30 and the loop ends. The page limit stops it after 19 pages, 1900 messages.
    QJsonObject atDevpbx(qint64 id) {
        for (int page = 1; page < 20; ++page) {
            const ApiReply r = m_dev->get(QStringLiteral("/api/v1/mobile/voicemails?page=%1&per_page=100").arg(page));
            const QJsonArray data = r[QStringLiteral("data")].toArray();
            for (const QJsonValue &v : data) {
                if (qint64(v.toObject().value(QStringLiteral("id")).toDouble()) == id)
                    return v.toObject();
            }
            if (data.size() < 100)
                break;
        }
        return {};
    }
    bool listedAtDevpbx(qint64 id) { return !atDevpbx(id).isEmpty(); }
    // False for an unread message and also for one that is not listed, as the empty object has no
    // is_read.
    bool isReadAtDevpbx(qint64 id) { return atDevpbx(id).value(QStringLiteral("is_read")).toBool(); }
    qint64 lastSeq() {
        const QJsonArray all = m_dev->get(QStringLiteral("/dev/bot/events"))[QStringLiteral("data")].toArray();
        return all.isEmpty() ? 0 : qint64(all.last().toObject().value(QStringLiteral("seq")).toDouble());
    }
    // True if the bot reported a call event of this type after the given sequence number. The type
    // sits in the event's nested data object, not at its top level.
    bool botHasCall(qint64 after, const QString &type) {
        const QJsonArray events = m_dev->get(QStringLiteral("/dev/bot/events?after_seq=%1&event=call").arg(after))
                                      [QStringLiteral("data")].toArray();
        for (const QJsonValue &e : events) {
            if (e.toObject().value(QStringLiteral("data")).toObject().value(QStringLiteral("type")).toString() == type)
                return true;
        }
        return false;
    }
};

QTEST_MAIN(TestE2eVoicemail)
#include "tst_e2e_voicemail.moc"
