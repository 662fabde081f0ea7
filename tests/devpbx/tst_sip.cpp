// devpbx with the real SIP proxy: the users file it exports lets its
// extensions register (and nobody with a wrong password), a call routed
// between two SIP agents shows up as the active call of both ends, then in
// their call history, and agents on UDP and on WebSocket complete calls with
// each other (INVITE, ACK and BYE all answered through the proxy).
#include "DevPbxClient.h"
#include "DevPbxServer.h"
#include "SipAgentProcess.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

using namespace corvane::devpbx;

namespace {
// Binding to port 0 lets the system pick an unused port. The socket closes on return, which frees
// the port for sipp to bind itself; the number is a pick and not a reservation, so use it soon.
// Gives 0 when the bind fails.
quint16 freeUdpPort()
{
    QUdpSocket socket;
    return socket.bind(QHostAddress::LocalHost, 0) ? socket.localPort() : 0;
}
} // namespace

// One server serves the whole run, so calls and registrations made by one test are still known to
// it when the next starts. Each test therefore fetches fresh ports and registers the agent it
// needs instead of relying on what an earlier test left.
class TestSip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("kamailio")).isEmpty()
                     && !QStandardPaths::findExecutable(QStringLiteral("sipp")).isEmpty(),
                 "kamailio and sipp (sip-tester) are needed (scripts/packages.txt)");
        // The database lives in memory, so each run starts from the seeded demo accounts, which
        // the logins below depend on.
        DevPbxOptions options;
        options.dbPath = QStringLiteral(":memory:");
        options.seedDemo = true;
        options.devControls = true;
        // Zeros here mean the numbers are known only after start(). Everything that needs a port
        // reads it from ports() afterwards, which is why m_base is built below and proxy() is a
        // function.
        options.ports = {0, 0, 0, 0};
        options.bot = false;
        m_server = std::make_unique<DevPbxServer>(options);
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        // A server that started is not enough for these tests: the ready info must also report
        // SIP, or every later test would fail with a less telling message.
        QVERIFY2(m_server->readyInfo().value(QStringLiteral("sip")).toBool(), qPrintable(m_server->banner()));
        m_base = QStringLiteral("http://127.0.0.1:%1").arg(m_server->ports().http);
        m_alice = std::make_unique<DevPbxClient>(QUrl(m_base));
        m_ben = std::make_unique<DevPbxClient>(QUrl(m_base));
        QVERIFY(!m_alice->login(QStringLiteral("alice@northwind.test")).isEmpty());
        QVERIFY(!m_ben->login(QStringLiteral("ben@northwind.test")).isEmpty());
        // Diego and Emma only need their SIP passwords, so their clients last one turn of the
        // loop. Alice's and Ben's are kept because a later test queries active calls and history
        // through them.
        for (const char *name : {"diego", "emma"}) {
            DevPbxClient api{QUrl(m_base)};
            QVERIFY(!api.login(QStringLiteral("%1@northwind.test").arg(QLatin1String(name))).isEmpty());
            m_sipPasswords.insert(QLatin1String(name), sipPassword(api));
        }
    }

    void cleanupTestCase()
    {
        // A test that fails part way returns at once and can leave its agents running. They are
        // stopped here, before the proxy they talk to, with a bounded wait for each.
        for (QProcess *p : std::as_const(m_background)) {
            p->kill();
            p->waitForFinished(3000);
        }
        qDeleteAll(m_background);
        m_server.reset(); // stops Kamailio
    }

    void registerChecksThePassword_data()
    {
        QTest::addColumn<bool>("rightPassword");
        QTest::newRow("right password") << true;
        QTest::newRow("wrong password") << false;
    }
    void registerChecksThePassword()
    {
        // The row picks both the password and the scenario, and the two must agree: register.xml
        // succeeds on a 200, register-refused.xml on a second 401. A proxy that let everyone in
        // would thus fail the second row.
        QFETCH(bool, rightPassword);
        const QString password = rightPassword ? sipPassword(*m_ben) : QStringLiteral("not-the-password");
        // Each scenario ends on the answer it expects (200, or a second 401
        // for the wrong password), so any other failure fails the test.
        QProcess sipp;
        // No agent listens on the contact port given here, as only the answer to the REGISTER
        // matters.
        sipp.start(QStringLiteral("sipp"),
                   registerArgs(QStringLiteral("1002"), password, freeUdpPort(),
                                rightPassword ? "register.xml" : "register-refused.xml"));
        // Longer than the 10 s limit in registerArgs(), so a silent proxy makes sipp give up first
        // and the failure shows in its exit code and error output.
        QVERIFY(sipp.waitForFinished(20000));
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        // The message keeps the last 2000 bytes of the error output.
        QVERIFY2(sipp.exitStatus() == QProcess::NormalExit && sipp.exitCode() == 0,
                 qPrintable(QString::fromLocal8Bit(sipp.readAllStandardError().right(2000))));
    }

    void routedCallIsTracked()
    {
        // Ben registers an answering agent; Alice calls him and hangs up after a while.
        const quint16 answerPort = freeUdpPort();
        // One sipp process registers and ends, and another answers. The first sends from a port of
        // its own and merely names answerPort as the contact, which leaves that port free for the
        // answering agent to bind.
        QProcess reg;
        reg.start(QStringLiteral("sipp"), registerArgs(QStringLiteral("1002"), sipPassword(*m_ben), answerPort));
        QVERIFY(reg.waitForFinished(20000));
        QCOMPARE(reg.exitCode(), 0);

        // The answering agent is started before the caller, so that something can take the INVITE
        // the proxy passes to answerPort.
        QProcess *answerer = startBackground(answerArgs(answerPort));
        // The call is held for 3000 ms. The checks that see it active have to fit into that time,
        // so a shorter hold would make them miss the call on a slow machine.
        QProcess *caller = startBackground(callArgs(QStringLiteral("1001"), sipPassword(*m_alice), QStringLiteral("1002"), 3000));

        QTRY_VERIFY_WITH_TIMEOUT(!activeCall(*m_ben).isEmpty(), 15000);
        // Kept because the call is gone from the active-call answer after the BYE; this id ties
        // the history records of both ends to the call seen here.
        const QString uuid = activeCall(*m_ben);
        QCOMPARE(activeCall(*m_alice), uuid);
        // A call may be listed before it is answered, so the state is polled until it becomes
        // active.
        QTRY_COMPARE_WITH_TIMEOUT(callState(uuid), QStringLiteral("active"), 10000);

        // The BYE ends it: no active call any more, and a history record for each end.
        QTRY_VERIFY_WITH_TIMEOUT(activeCall(*m_ben).isEmpty(), 20000);
        // Takes the first record of the first page as the newest call. Comparing its call_uuid
        // with the id seen during the call shows that it is this call and not an older one.
        const QJsonObject newest = m_ben->get(QStringLiteral("/api/v1/calls-management/recent?page=1&per_page=50"))[QStringLiteral("data")]
                                       .toArray().first().toObject();
        QCOMPARE(newest.value(QStringLiteral("call_uuid")).toString(), uuid);
        QCOMPARE(newest.value(QStringLiteral("direction")).toString(), QStringLiteral("inbound"));
        QCOMPARE(newest.value(QStringLiteral("disposition")).toString(), QStringLiteral("answered"));
        QCOMPARE(newest.value(QStringLiteral("remote_number")).toString(), QStringLiteral("1001"));
        // The same call seen from the other end: the id is shared, but the direction is outbound
        // for Alice where it is inbound for Ben.
        const QJsonObject alices = m_alice->get(QStringLiteral("/api/v1/calls-management/recent?page=1&per_page=50"))[QStringLiteral("data")]
                                       .toArray().first().toObject();
        QCOMPARE(alices.value(QStringLiteral("call_uuid")).toString(), uuid);
        QCOMPARE(alices.value(QStringLiteral("direction")).toString(), QStringLiteral("outbound"));

        // Both scenarios ran to their end: the ACK and the BYE reached the
        // answering agent and the BYE got its 200.
        QTRY_COMPARE_WITH_TIMEOUT(caller->state(), QProcess::NotRunning, 20000);
        // The exit codes below are valid only once the processes have ended, hence the wait for
        // both of them first.
        QTRY_COMPARE_WITH_TIMEOUT(answerer->state(), QProcess::NotRunning, 20000);
        QCOMPARE(caller->exitCode(), 0);
        QCOMPARE(answerer->exitCode(), 0);
    }

    void udpAndWebSocketAgentsCallEachOther_data()
    {
        QTest::addColumn<bool>("udpCalls");
        QTest::newRow("UDP caller, WebSocket callee") << true;
        QTest::newRow("WebSocket caller, UDP callee") << false;
    }
    // In both directions the callee is reachable before the caller starts, and the process on each
    // side has to confirm the call. Diego's side is judged by sipp's exit code, Emma's by the
    // events her agent reports.
    void udpAndWebSocketAgentsCallEachOther()
    {
        QVERIFY2(!SipAgentProcess::program().isEmpty(), "corvane-sipcli is needed");
        QFETCH(bool, udpCalls);
        // Emma is on WebSocket (signalling only), Diego on UDP (sipp).
        const quint16 wsPort = m_server->ports().sipWs;
        if (udpCalls) {
            SipAgentProcess emma(wsPort, QStringLiteral("1005"), m_sipPasswords.value(QStringLiteral("emma")),
                                 {QStringLiteral("--auto-answer"), QStringLiteral("0"), QStringLiteral("--stub-media")});
            // Until Emma has registered, the proxy has no contact for 1005, and Diego's INVITE
            // would have nowhere to go.
            QTRY_VERIFY_WITH_TIMEOUT(emma.has(QStringLiteral("registered")), 15000);
            QProcess *caller = startBackground(callArgs(QStringLiteral("1004"), m_sipPasswords.value(QStringLiteral("diego")),
                                                        QStringLiteral("1005"), 1000));
            QTRY_COMPARE_WITH_TIMEOUT(caller->state(), QProcess::NotRunning, 30000);
            QCOMPARE(caller->exitCode(), 0); // 200 to the INVITE and to the BYE
            QVERIFY(emma.has(QStringLiteral("call"), QStringLiteral("confirmed"))); // the ACK arrived
            // Polled, because sipp can exit before the event from Emma's process has been read.
            QTRY_VERIFY_WITH_TIMEOUT(emma.has(QStringLiteral("call"), QStringLiteral("ended")), 10000);
            // Reached only when the wait above succeeded, so find() has an event to give. The
            // originator shows that Diego's BYE ended the call, not Emma's own agent.
            QCOMPARE(emma.find(QStringLiteral("call"), QStringLiteral("ended"))->value(QStringLiteral("originator")).toString(),
                     QStringLiteral("remote"));
        } else {
            // As in routedCallIsTracked(), a short sipp run registers the port and a second one
            // answers on it.
            const quint16 answerPort = freeUdpPort();
            QProcess reg;
            reg.start(QStringLiteral("sipp"), registerArgs(QStringLiteral("1004"), m_sipPasswords.value(QStringLiteral("diego")), answerPort));
            QVERIFY(reg.waitForFinished(20000));
            QCOMPARE(reg.exitCode(), 0);
            QProcess *answerer = startBackground(answerArgs(answerPort));
            // Emma starts last because her arguments make her place the call. She also ends it,
            // after 1000 ms, so here the BYE travels from WebSocket to UDP.
            SipAgentProcess emma(wsPort, QStringLiteral("1005"), m_sipPasswords.value(QStringLiteral("emma")),
                                 {QStringLiteral("--call"), QStringLiteral("1004"), QStringLiteral("--hangup-after"),
                                  QStringLiteral("1000"), QStringLiteral("--stub-media")});
            QTRY_VERIFY_WITH_TIMEOUT(emma.has(QStringLiteral("call"), QStringLiteral("confirmed")), 15000);
            QTRY_VERIFY_WITH_TIMEOUT(emma.has(QStringLiteral("call"), QStringLiteral("ended")), 15000);
            // sipp got the ACK and the BYE, and its 200 for the BYE went back.
            QTRY_COMPARE_WITH_TIMEOUT(answerer->state(), QProcess::NotRunning, 20000);
            QCOMPARE(answerer->exitCode(), 0);
        }
    }

private:
    QString proxy() const
    {
        return QStringLiteral("127.0.0.1:%1").arg(m_server->ports().sipUdp);
    }
    // SIPP_SCENARIO_DIR must be defined by the build as a quoted string, since it is joined to the
    // slash at compile time.
    static QString scenario(const char *name)
    {
        return QStringLiteral(SIPP_SCENARIO_DIR "/") + QLatin1String(name);
    }
    // Arguments for one registration (-m 1). The -key pairs fill the scenario's user and
    // contact_port keywords, and -au and -ap answer the digest challenge. The -p port is sipp's
    // own and differs in purpose from contactPort, where later calls are to be delivered.
    QStringList registerArgs(const QString &user, const QString &password, quint16 contactPort,
                             const char *file = "register.xml") const
    {
        return {proxy(), QStringLiteral("-sf"), scenario(file), QStringLiteral("-m"), QStringLiteral("1"),
                QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(freeUdpPort()),
                QStringLiteral("-key"), QStringLiteral("user"), user, QStringLiteral("-key"), QStringLiteral("contact_port"),
                QString::number(contactPort), QStringLiteral("-au"), user, QStringLiteral("-ap"), password,
                QStringLiteral("-timeout"), QStringLiteral("10"), QStringLiteral("-nostdin")};
    }
    // Without a remote address sipp waits for a call instead of placing one. The port must be the
    // contactPort registered before. After one call, or 30 s without one, the agent ends by
    // itself.
    static QStringList answerArgs(quint16 port)
    {
        return {QStringLiteral("-sf"), scenario("answer.xml"), QStringLiteral("-m"), QStringLiteral("1"),
                QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port),
                QStringLiteral("-timeout"), QStringLiteral("30"), QStringLiteral("-nostdin")};
    }
    // Arguments for one outgoing call: -s puts the target into the request and -d sets the
    // scenario's pause, in milliseconds, which is how long the call is held. The 30 s limit covers
    // the whole run, so holdMs has to stay well below it.
    QStringList callArgs(const QString &user, const QString &password, const QString &target, int holdMs) const
    {
        return {proxy(), QStringLiteral("-sf"), scenario("call.xml"), QStringLiteral("-s"), target,
                QStringLiteral("-m"), QStringLiteral("1"), QStringLiteral("-i"), QStringLiteral("127.0.0.1"),
                QStringLiteral("-p"), QString::number(freeUdpPort()), QStringLiteral("-key"), QStringLiteral("user"),
                user, QStringLiteral("-au"), user, QStringLiteral("-ap"), password, QStringLiteral("-d"),
                QString::number(holdMs), QStringLiteral("-timeout"), QStringLiteral("30"), QStringLiteral("-nostdin")};
    }
    // The returned process belongs to m_background and is deleted in cleanupTestCase(); callers
    // may wait on it but must not delete it.
    QProcess *startBackground(const QStringList &args)
    {
        auto *p = new QProcess;
        // Errors from sipp go straight to the test's own error output, while its screen output is
        // dropped by the next line.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->setWorkingDirectory(QDir::tempPath()); // sipp may leave log files
        p->start(QStringLiteral("sipp"), args);
        p->waitForStarted(5000);
        m_background << p;
        return p;
    }
    // Needs a client that has logged in. Walks sip_config, sip, password:
    // {"sip_config":{"sip":{"password":"abc"}}} gives abc. A missing level gives an empty string,
    // not an error.
    static QString sipPassword(DevPbxClient &api)
    {
        return api.get(QStringLiteral("/api/v1/mobile/telephony/config"))[QStringLiteral("sip_config")].toObject()
            .value(QStringLiteral("sip")).toObject().value(QStringLiteral("password")).toString();
    }
    // An answer without a uuid gives an empty string, which the tests read as no active call.
    static QString activeCall(DevPbxClient &api)
    {
        return api.get(QStringLiteral("/api/v1/mobile/calls/active-call"))[QStringLiteral("uuid")].toString();
    }
    // Searches the server's own call list by id. An unknown call gives an empty string, so a
    // polling caller simply keeps waiting.
    QString callState(const QString &uuid)
    {
        DevPbxClient dev{QUrl(m_base)};
        for (const QJsonValue &c : dev.get(QStringLiteral("/dev/calls"))[QStringLiteral("data")].toArray()) {
            if (c.toObject().value(QStringLiteral("uuid")).toString() == uuid)
                return c.toObject().value(QStringLiteral("state")).toString();
        }
        return {};
    }

    std::unique_ptr<DevPbxServer> m_server;
    QString m_base;
    std::unique_ptr<DevPbxClient> m_alice;
    std::unique_ptr<DevPbxClient> m_ben;
    // Owned raw pointers, kept after the processes end so that their state and exit code stay
    // readable.
    QList<QProcess *> m_background;
    // Keyed by the lower-case login name, such as emma, not by extension.
    QHash<QString, QString> m_sipPasswords;
};

// Runs without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestSip)
#include "tst_sip.moc"
