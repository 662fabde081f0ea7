// The bot extension of devpbx: a real corvane-sipcli on the real proxy that
// answers with audio, hears DTMF, calls users on request, follows a transfer,
// refuses a call when told, hangs up when told, comes back after a crash and
// goes away with devpbx.
// Its calls are tracked like anyone's.
#include "DevPbxClient.h"
#include "DevPbxServer.h"
#include "SipAgentProcess.h"

#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <memory>

using namespace corvane::devpbx;

namespace {
// Upper limit for the polling waits. They return as soon as their condition holds, so a generous
// value costs time only when a test is about to fail.
constexpr int kWaitMs = 20000;
// Extension the bot must register as. initTestCase compares it with the server's own status before
// the other tests dial it.
const QString kBot = QStringLiteral("1999");

// Added to the arguments of the agents started here. The tone gives the packet counters something
// to count, and the loopback ICE address is what the bot's statistics must later show as the
// remote end.
const QStringList kMedia{QStringLiteral("--test-tone"), QStringLiteral("--ice-address"), QStringLiteral("127.0.0.1"),
                         QStringLiteral("--stats"), QStringLiteral("500")};
} // namespace

// Runs a DevPbxServer inside the test process, with demo data in memory, and watches its bot from
// two sides: SIP agents that place or take calls, and the /dev endpoints that report the bot's
// state and events. Qt Test runs the slots in the order they are declared, on one shared server.
// The event log keeps growing, so tests note the last sequence number first and look only at later
// events. The last test destroys the server, so new tests that need it must be declared before
// botStopsWithDevpbx.
class TestBot : public QObject
{
    Q_OBJECT

private slots:
    // A missing kamailio or corvane-sipcli is a failure, while a build without media only skips
    // the suite, because the call tests depend on real audio. The checks come before the server
    // starts, so a bad setup is reported by its cause and not by a timeout.
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("kamailio")).isEmpty(),
                 "kamailio is needed (scripts/packages.txt)");
        QVERIFY2(!SipAgentProcess::program().isEmpty(), "corvane-sipcli is needed");
        if (!SipAgentProcess::hasMedia())
            QSKIP("corvane-sipcli was built without the media engine");
        DevPbxOptions options;
        options.dbPath = QStringLiteral(":memory:");
        options.seedDemo = true;
        options.devControls = true;
        // Port 0 lets the system pick free ports, so the test does not collide with another
        // running server. The real numbers can be read only after start(), as is done below.
        options.ports = {0, 0, 0, 0};
        options.sipcliPath = SipAgentProcess::program();
        m_server = std::make_unique<DevPbxServer>(options);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        // start() can succeed without SIP being available, so this is checked separately, with the
        // banner as the explanation.
        QVERIFY2(m_server->readyInfo().value(QStringLiteral("sip")).toBool(), qPrintable(m_server->banner()));
        m_base = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server->ports().http));
        m_wsPort = m_server->ports().sipWs;
        // The bot registers on its own some time after start() returns. Calls to it before that
        // could fail for no reason of their own.
        QTRY_VERIFY_WITH_TIMEOUT(botStatus().value(QStringLiteral("registered")).toBool(), kWaitMs);
        QCOMPARE(botStatus().value(QStringLiteral("extension")).toString(), kBot);
        for (const char *email : {"ben@northwind.test", "emma@northwind.test", "diego@northwind.test"}) {
            auto api = std::make_unique<DevPbxClient>(m_base);
            QVERIFY(!api->login(QString::fromLatin1(email)).isEmpty());
            m_users.insert(QString::fromLatin1(email).section(u'@', 0, 0), std::shared_ptr<DevPbxClient>(std::move(api)));
        }
    }

    void cleanupTestCase()
    {
        // Normally the last test has already released the server and this does nothing. It matters
        // when that test did not run or failed early.
        m_server.reset();
    }

    // The team list must contain one entry that has both the bot's extension and its name; the two
    // found on different entries would not count.
    void theBotIsAColleague()
    {
        bool listed = false;
        for (const QJsonValue &u : user("ben").get(QStringLiteral("/api/v1/mobile/presence/team"))[QStringLiteral("users")].toArray())
            listed |= u.toObject().value(QStringLiteral("extension")).toString() == kBot
                      && u.toObject().value(QStringLiteral("name")).toString() == u"Echo Bot";
        QVERIFY(listed);
    }

    // Follows one call from Ben through its whole life: media in both directions, a DTMF digit,
    // the server's view of the live call, and the history entry once it has ended.
    void callToTheBotCarriesAudioAndDtmf()
    {
        // Taken before Ben's agent starts, so that events left by earlier calls cannot satisfy the
        // checks below.
        const qint64 after = lastSeq();
        SipAgentProcess ben(m_wsPort, QStringLiteral("1002"), sipPassword(user("ben")),
                            QStringList{QStringLiteral("--call"), kBot, QStringLiteral("--dtmf"), QStringLiteral("5")} + kMedia);
        QTRY_VERIFY_WITH_TIMEOUT(ben.has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);

        // Audio both ways, on loopback only.
        QTRY_VERIFY_WITH_TIMEOUT(ben.packetsReceived() > 25, kWaitMs);
        // Ben's own counter proves the direction from bot to Ben; the bot's counter proves the
        // other. Before the bot has printed statistics, botStats() gives an empty object, which
        // reads as 0 and keeps the wait going.
        QTRY_VERIFY_WITH_TIMEOUT(botStats(after).value(QStringLiteral("packets_received")).toInteger() > 25, kWaitMs);
        const QJsonObject stats = botStats(after);
        QVERIFY(stats.value(QStringLiteral("packets_sent")).toInteger() > 25);
        QCOMPARE(stats.value(QStringLiteral("local_address")).toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(stats.value(QStringLiteral("remote_address")).toString(), QStringLiteral("127.0.0.1"));

        // The tone Ben sent reached the bot.
        QTRY_VERIFY_WITH_TIMEOUT(!botEvents(after, QStringLiteral("dtmf")).isEmpty(), kWaitMs);
        // Subscripting goes through the event's data object to the tone, which is a string and not
        // a number.
        QCOMPARE(botEvents(after, QStringLiteral("dtmf")).first().toObject()[QStringLiteral("data")][QStringLiteral("tone")].toString(),
                 QStringLiteral("5"));

        // Tracked like any call: Ben's active call, on /dev/calls, then in his history.
        const QString uuid = activeCall(user("ben"));
        // An empty uuid would mean the server did not link the SIP call to Ben. The same uuid is
        // then used to find the call in /dev/calls and in the history.
        QVERIFY(!uuid.isEmpty());
        const QJsonObject call = devCall(uuid);
        QCOMPARE(call.value(QStringLiteral("from_extension")).toString(), QStringLiteral("1002"));
        QCOMPARE(call.value(QStringLiteral("to_extension")).toString(), kBot);
        QCOMPARE(call.value(QStringLiteral("state")).toString(), QStringLiteral("active"));

        ben.command("hangup");
        // The originator is told from the side that logs the event: Ben hung up, so the bot
        // records "remote".
        QTRY_VERIFY_WITH_TIMEOUT(hasCallEvent(after, QStringLiteral("ended"), QStringLiteral("remote")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(activeCall(user("ben")).isEmpty(), kWaitMs);
        // The history is read only after the active call has gone. The list has the newest call
        // first, so its first entry must be this one, and the uuid check proves it.
        const QJsonObject newest = user("ben").get(QStringLiteral("/api/v1/calls-management/recent?page=1&per_page=5"))[QStringLiteral("data")]
                                       .toArray().first().toObject();
        QCOMPARE(newest.value(QStringLiteral("call_uuid")).toString(), uuid);
        QCOMPARE(newest.value(QStringLiteral("remote_number")).toString(), kBot);
        QCOMPARE(newest.value(QStringLiteral("remote_name")).toString(), QStringLiteral("Echo Bot"));
    }

    // The reverse direction: the server is asked over HTTP to make the bot call Emma, whose agent
    // answers by itself.
    void botCallsAUser()
    {
        SipAgentProcess emma(m_wsPort, QStringLiteral("1005"), sipPassword(user("emma")),
                             QStringList{QStringLiteral("--auto-answer"), QStringLiteral("0")} + kMedia);
        // Emma must be registered before the bot is told to call, or there would be nowhere to
        // deliver the call.
        QTRY_VERIFY_WITH_TIMEOUT(emma.has(QStringLiteral("registered")), kWaitMs);

        const ApiReply r = dev().post(QStringLiteral("/dev/bot/call"),
                                      {{QStringLiteral("email"), QStringLiteral("emma@northwind.test")},
                                       {QStringLiteral("hangup_after_ms"), 2500}});
        QCOMPARE(r.status, 202);
        QCOMPARE(r[QStringLiteral("extension")].toString(), QStringLiteral("1005"));
        // The answer to the request carries the sequence number to search from, so lastSeq() is
        // not needed here. JSON numbers are read as doubles, which hold whole numbers exactly up
        // to 2^53.
        const qint64 after = qint64(r[QStringLiteral("after_seq")].toDouble());

        QTRY_VERIFY_WITH_TIMEOUT(emma.has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);
        QCOMPARE(emma.find(QStringLiteral("call"), QStringLiteral("call initiation"))->value(QStringLiteral("remote")).toString(), kBot);
        QVERIFY(!activeCall(user("emma")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(emma.packetsReceived() > 10, kWaitMs);

        // The bot hangs up by itself after the delay asked for.
        QTRY_VERIFY_WITH_TIMEOUT(emma.has(QStringLiteral("call"), QStringLiteral("ended")), kWaitMs);
        // The same hangup is seen from both ends: Emma's agent reports "remote", and the bot's
        // event below must say "local". Together they show that the bot ended the call.
        QCOMPARE(emma.find(QStringLiteral("call"), QStringLiteral("ended"))->value(QStringLiteral("originator")).toString(),
                 QStringLiteral("remote"));
        QVERIFY(hasCallEvent(after, QStringLiteral("confirmed"), QString()));
        QTRY_VERIFY_WITH_TIMEOUT(hasCallEvent(after, QStringLiteral("ended"), QStringLiteral("local")), kWaitMs);
    }

    void rejectRefusesTheNextCallOnly_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("decline") << 603;
        QTest::newRow("busy here") << 486;
    }
    // Sets a refusal code, checks that the next caller receives exactly that code, then calls
    // again to show that the refusal was used up by one call.
    void rejectRefusesTheNextCallOnly()
    {
        QFETCH(int, code);
        const ApiReply r = dev().post(QStringLiteral("/dev/bot/reject"), {{QStringLiteral("code"), code}});
        QCOMPARE(r.status, 200);
        {
            // The inner scope destroys this agent before the next one starts, as both use
            // extension 1004.
            SipAgentProcess diego(m_wsPort, QStringLiteral("1004"), sipPassword(user("diego")),
                                  QStringList{QStringLiteral("--call"), kBot} + kMedia);
            QTRY_VERIFY_WITH_TIMEOUT(diego.has(QStringLiteral("call"), QStringLiteral("failed")), kWaitMs);
            QCOMPARE(diego.find(QStringLiteral("call"), QStringLiteral("failed"))->value(QStringLiteral("status")).toInt(), code);
        }
        SipAgentProcess again(m_wsPort, QStringLiteral("1004"), sipPassword(user("diego")),
                              QStringList{QStringLiteral("--call"), kBot, QStringLiteral("--hangup-after"), QStringLiteral("200")} + kMedia);
        // Confirmed, not failed: a refusal that stayed in force would show up here. This caller
        // hangs up by itself, so the next data row does not start with its call still open.
        QTRY_VERIFY_WITH_TIMEOUT(again.has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(again.has(QStringLiteral("call"), QStringLiteral("ended")), kWaitMs);
    }

    void hangupEndsTheBotsCall()
    {
        SipAgentProcess ben(m_wsPort, QStringLiteral("1002"), sipPassword(user("ben")),
                            QStringList{QStringLiteral("--call"), kBot} + kMedia);
        QTRY_VERIFY_WITH_TIMEOUT(ben.has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);
        // Ben's side can be confirmed before the server's count has caught up, so the count is
        // polled. The next line needs exactly one call in progress.
        QTRY_COMPARE_WITH_TIMEOUT(botStatus().value(QStringLiteral("calls")).toInt(), 1, kWaitMs);
        // The reply says how many calls were told to end, which is 1 here.
        QCOMPARE(dev().post(QStringLiteral("/dev/bot/hangup"))[QStringLiteral("calls")].toInt(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(ben.has(QStringLiteral("call"), QStringLiteral("ended")), kWaitMs);
        QCOMPARE(ben.find(QStringLiteral("call"), QStringLiteral("ended"))->value(QStringLiteral("originator")).toString(),
                 QStringLiteral("remote"));
        QTRY_COMPARE_WITH_TIMEOUT(botStatus().value(QStringLiteral("calls")).toInt(), 0, kWaitMs);
        // With no call left, hanging up is still a success that reports 0, not an error.
        const ApiReply none = dev().post(QStringLiteral("/dev/bot/hangup"));
        QCOMPARE(none.status, 200);
        QCOMPARE(none[QStringLiteral("calls")].toInt(), 0);
    }

    // Needs three parties: Emma waits for the call, Ben calls the bot and then refers it to her
    // extension. The checks follow the transfer in order, from the accepted REFER to the call that
    // remains.
    void botFollowsATransfer()
    {
        // Ben calls the bot and transfers it to Emma: the bot calls her, and
        // Ben hears through NOTIFY that the transfer went through.
        SipAgentProcess emma(m_wsPort, QStringLiteral("1005"), sipPassword(user("emma")),
                             QStringList{QStringLiteral("--auto-answer"), QStringLiteral("0")} + kMedia);
        QTRY_VERIFY_WITH_TIMEOUT(emma.has(QStringLiteral("registered")), kWaitMs);
        const qint64 after = lastSeq();
        SipAgentProcess ben(m_wsPort, QStringLiteral("1002"), sipPassword(user("ben")),
                            QStringList{QStringLiteral("--call"), kBot, QStringLiteral("--refer"), QStringLiteral("1005")} + kMedia);
        QTRY_VERIFY_WITH_TIMEOUT(ben.has(QStringLiteral("refer"), QStringLiteral("accepted")), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(emma.has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);
        QCOMPARE(emma.find(QStringLiteral("call"), QStringLiteral("call initiation"))->value(QStringLiteral("remote")).toString(), kBot);
        bool referSeen = false;
        // Looks in the bot's own log for the REFER it received. Only the start of the target is
        // compared, because the host after "sip:1005@" depends on the server's setup.
        for (const QJsonValue &e : botEvents(after, QStringLiteral("call"))) {
            const QJsonObject data = e.toObject().value(QStringLiteral("data")).toObject();
            referSeen |= data.value(QStringLiteral("type")).toString() == u"refer"
                         && data.value(QStringLiteral("referTo")).toString().startsWith(QStringLiteral("sip:1005@"));
        }
        QVERIFY(referSeen);
        // Emma answered: the bot ends Ben's call, as a PBX does, and keeps Emma's.
        QTRY_VERIFY_WITH_TIMEOUT(ben.has(QStringLiteral("call"), QStringLiteral("ended")), kWaitMs);
        QCOMPARE(ben.find(QStringLiteral("call"), QStringLiteral("ended"))->value(QStringLiteral("originator")).toString(),
                 QStringLiteral("remote"));
        // Checked after Ben's call has ended, so it shows that ending one leg left the other
        // alone.
        QVERIFY(!emma.has(QStringLiteral("call"), QStringLiteral("ended")));
        emma.command("hangup");
        // Waiting for zero calls keeps late events of this call out of badControlRequests, which
        // fails on any new bot event.
        QTRY_COMPARE_WITH_TIMEOUT(botStatus().value(QStringLiteral("calls")).toInt(), 0, kWaitMs);
    }

    void badControlRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        const QJsonObject ben{{QStringLiteral("email"), QStringLiteral("ben@northwind.test")}};
        // Takes the object by value, so each row gets its own changed copy and ben itself stays as
        // it is.
        const auto with = [](QJsonObject o, const QString &key, const QJsonValue &value) {
            o.insert(key, value);
            return o;
        };
        QTest::newRow("call: unknown user") << "/dev/bot/call" << QJsonObject{{QStringLiteral("email"), QStringLiteral("nobody@northwind.test")}} << 404;
        // Naming nobody gets the same 404 as naming an unknown user. The 422 rows are for a target
        // or value that was given but cannot be used.
        QTest::newRow("call: nobody named") << "/dev/bot/call" << QJsonObject{} << 404;
        QTest::newRow("call: the bot itself") << "/dev/bot/call" << QJsonObject{{QStringLiteral("extension"), kBot}} << 422;
        QTest::newRow("call: negative delay") << "/dev/bot/call" << with(ben, QStringLiteral("hangup_after_ms"), -1) << 422;
        QTest::newRow("call: delay as words") << "/dev/bot/call" << with(ben, QStringLiteral("hangup_after_ms"), QStringLiteral("soon")) << 422;
        // A JSON number alone is not enough: 1.5 must be refused and not cut down to 1.
        QTest::newRow("call: fractional delay") << "/dev/bot/call" << with(ben, QStringLiteral("hangup_after_ms"), 1.5) << 422;
        QTest::newRow("reject: a success code") << "/dev/bot/reject" << QJsonObject{{QStringLiteral("code"), 200}} << 422;
        // A missing code is an error; there is no default refusal to fall back on.
        QTest::newRow("reject: no code") << "/dev/bot/reject" << QJsonObject{} << 422;
        QTest::newRow("reject: code as words") << "/dev/bot/reject" << QJsonObject{{QStringLiteral("code"), QStringLiteral("busy")}} << 422;
    }
    // Checks the refusal itself and also that it had no side effect on the bot.
    void badControlRequests()
    {
        QFETCH(QString, path);
        QFETCH(QJsonObject, body);
        const qint64 before = lastSeq();
        const ApiReply r = dev().post(path, body);
        // QTEST compares with the value in the data column named here, so no separate fetch of the
        // status is needed.
        QTEST(r.status, "status");
        QVERIFY(r[QStringLiteral("message")].isString());
        // Nothing reached the bot.
        QTest::qWait(200);
        // An empty event name leaves the filter off, so an event of any kind after the marker
        // counts. The wait before it gives a wrongly forwarded command time to show up.
        QCOMPARE(botEvents(before, QString()).size(), 0);
    }

    // Kills the bot's process outright and waits for the server to bring it back. A call at the
    // end proves that the new process works and is not merely running.
    void botComesBackAfterACrash()
    {
        const QJsonObject before = botStatus();
        const qint64 pid = before.value(QStringLiteral("pid")).toInteger();
        // Guards the kill below. kill() treats 0 and negative numbers as process groups, so a
        // missing pid, read as 0, would kill the test itself.
        QVERIFY(pid > 0);
        ::kill(pid_t(pid), SIGKILL);
        // The restart count is awaited before the registration. A registered status alone would
        // not prove that it belongs to a new process.
        QTRY_VERIFY_WITH_TIMEOUT(botStatus().value(QStringLiteral("restarts")).toInt() > before.value(QStringLiteral("restarts")).toInt(),
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(botStatus().value(QStringLiteral("registered")).toBool(), kWaitMs);
        QVERIFY(botStatus().value(QStringLiteral("pid")).toInteger() != pid);

        // And answers again.
        SipAgentProcess ben(m_wsPort, QStringLiteral("1002"), sipPassword(user("ben")),
                            QStringList{QStringLiteral("--call"), kBot, QStringLiteral("--hangup-after"), QStringLiteral("200")} + kMedia);
        QTRY_VERIFY_WITH_TIMEOUT(ben.has(QStringLiteral("call"), QStringLiteral("confirmed")), kWaitMs);
    }

    // Must stay last among the tests, because it destroys the shared server. The pid is read
    // first, since there is no server left to ask afterwards.
    void botStopsWithDevpbx()
    {
        const qint64 pid = botStatus().value(QStringLiteral("pid")).toInteger();
        QVERIFY(pid > 0);
        m_server.reset();
        // Signal 0 sends nothing and only reports whether the process exists. An exited child that
        // nobody has waited for still exists in this sense, so the server's destructor must have
        // stopped the bot and collected it before returning.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
    }

private:
    // The name must be one of those signed in by initTestCase: ben, emma or diego. Any other gives
    // a null pointer, which is dereferenced here.
    DevPbxClient &user(const char *name) { return *m_users.value(QString::fromLatin1(name)); }
    // Creates the client on first use, because the base URL is known only once the server has
    // started. It never signs in, as the /dev endpoints are used here without a user.
    DevPbxClient &dev()
    {
        if (!m_dev)
            m_dev = std::make_unique<DevPbxClient>(m_base);
        return *m_dev;
    }
    QJsonObject botStatus() { return dev().get(QStringLiteral("/dev/state"))[QStringLiteral("bot")].toObject(); }
    // Reads the whole log and takes the last entry's number, relying on the log being in order. An
    // empty log gives 0, which as a marker means "from the beginning".
    qint64 lastSeq()
    {
        const QJsonArray all = botEvents(0, QString());
        return all.isEmpty() ? 0 : all.last().toObject().value(QStringLiteral("seq")).toInteger();
    }
    // Returns the events after the given number, of one kind or, with an empty name, of all kinds.
    // The name goes into the query as it is, so it must be a plain word that needs no escaping.
    QJsonArray botEvents(qint64 after, const QString &event)
    {
        QString path = QStringLiteral("/dev/bot/events?after_seq=%1").arg(after);
        if (!event.isEmpty())
            path += QStringLiteral("&event=") + event;
        return dev().get(path)[QStringLiteral("data")].toArray();
    }
    // The newest media statistics the bot printed since `after`.
    QJsonObject botStats(qint64 after)
    {
        const QJsonArray stats = botEvents(after, QStringLiteral("stats"));
        // The log is oldest first, so the last entry holds the latest counters.
        return stats.isEmpty() ? QJsonObject() : stats.last().toObject().value(QStringLiteral("data")).toObject();
    }
    // An empty originator matches any. With "ended" and "remote", for example, an event that the
    // bot ended itself is passed over.
    bool hasCallEvent(qint64 after, const QString &type, const QString &originator)
    {
        for (const QJsonValue &e : botEvents(after, QStringLiteral("call"))) {
            const QJsonObject data = e.toObject().value(QStringLiteral("data")).toObject();
            if (data.value(QStringLiteral("type")).toString() == type
                && (originator.isEmpty() || data.value(QStringLiteral("originator")).toString() == originator))
                return true;
        }
        return false;
    }
    // An unknown uuid gives an empty object, so the caller's comparisons fail with a readable
    // difference.
    QJsonObject devCall(const QString &uuid)
    {
        for (const QJsonValue &c : dev().get(QStringLiteral("/dev/calls"))[QStringLiteral("data")].toArray()) {
            if (c.toObject().value(QStringLiteral("uuid")).toString() == uuid)
                return c.toObject();
        }
        return {};
    }
    // Asks the server for the password the same way a client app would, from the user's telephony
    // configuration. If a level of the JSON is missing, the result is an empty string and the
    // agent then fails to register.
    static QString sipPassword(DevPbxClient &api)
    {
        return api.get(QStringLiteral("/api/v1/mobile/telephony/config"))[QStringLiteral("sip_config")].toObject()
            .value(QStringLiteral("sip")).toObject().value(QStringLiteral("password")).toString();
    }
    // A null uuid, meaning no current call, turns into an empty string here, which is why callers
    // test with isEmpty().
    static QString activeCall(DevPbxClient &api)
    {
        return api.get(QStringLiteral("/api/v1/mobile/calls/active-call"))[QStringLiteral("uuid")].toString();
    }

    std::unique_ptr<DevPbxServer> m_server;
    QUrl m_base;
    quint16 m_wsPort = 0;
    // Signed-in clients keyed by the first part of the email address; see user().
    QHash<QString, std::shared_ptr<DevPbxClient>> m_users;
    std::unique_ptr<DevPbxClient> m_dev;
};

QTEST_GUILESS_MAIN(TestBot)
#include "tst_bot.moc"
