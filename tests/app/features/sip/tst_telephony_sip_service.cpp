// The telephony engine against a scripted agent: configuration and start,
// status reporting, the retry back-off, call tracking, answering and the
// choice of hang-up signal.

#include "AwaitSync.h"
#include "FakeSipAgent.h"

#include "core/error/AppException.h"
#include "core/utils/JsonReader.h"
#include "features/sip/data/SipService.h"

#include <QJsonDocument>
#include <QTest>

using namespace corvane;
using namespace std::chrono_literals;
using test::awaitSync;
using test::FakeSipAgent;
using test::FakeSipCall;
using T = sip::CallEventType;

// The data tables below keep these types in a QVariant between addColumn and QFETCH, so the
// meta-type system has to know them. The macro must stay outside any namespace.
Q_DECLARE_METATYPE(sip::SessionState)
Q_DECLARE_METATYPE(std::optional<sip::TransactionState>)
Q_DECLARE_METATYPE(std::optional<SipHangupSignal>)
Q_DECLARE_METATYPE(SipConnectionStatus)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using Status = std::pair<SipConnectionStatus, std::optional<QString>>;

// The password is the text that startsWithTheConfiguredSettings searches the captured log for.
// Change it in both places, or that search passes without proving anything.
SipSettings sipSettings(const QString &user, const QString &domain = QStringLiteral("pbx.test")) {
    return SipSettings::fromJson(QJsonObject{{"username", user}, {"password", "s3cret-pw"}, {"domain", domain}});
}

// Goes through the real JSON parser, so a row can give "urls" as a string, an array or null.
// Malformed text does not fail here: QJsonDocument yields an empty object, and a typo in a row
// then looks like a configuration without servers.
QList<IceServerEntry> iceEntries(const QByteArray &json) {
    return IceSettings::fromJson(QJsonDocument::fromJson(json).object()).servers;
}

// Has to be a global because qInstallMessageHandler takes a plain function pointer, which cannot
// carry a reference to a local list.
QStringList messages;
void collect(QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; }

/// Swallows the deferred delete of the object it filters.
struct KeepAlive : QObject {
    // Tells the test that a deferred delete really arrived and was stopped, as opposed to never
    // having been posted.
    bool swallowed = false;
    // Returning true ends the delivery, so QObject never acts on the delete and the filtered
    // object lives on. Other events pass through untouched.
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        swallowed = true;
        return true;
    }
};

// Runs one service against fake agents and records what it reports. The service owns the agents;
// the harness only watches them. The lambdas set up in the constructor hold `this`, so a Harness
// must stay where it was built and must not be moved.
struct Harness {
    // One entry for each factory call, so the size counts the agents made so far, including those
    // already deleted. QPointer turns null when the service destroys an agent, which keeps old
    // entries harmless to look at.
    QList<QPointer<FakeSipAgent>> agents;
    // Copied into each agent as the factory makes it, so it must be set before the start it is
    // meant for. It stays in force until changed: one failure set here makes the retries fail too.
    sip::OpResult nextStart;
    std::unique_ptr<SipService> service;
    QList<Status> statuses;
    // Copies of the session, taken at each report, so a test can still look at an earlier state
    // after the call has moved on or is no longer tracked.
    QList<CallSession> changes;
    QList<CallSession> incoming;
    // The service reads its time from here. It moves only when a test adds seconds, which lets
    // start, connect and end times be compared exactly.
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(10, 0));
    QList<bool> speaker;

    Harness() {
        SipServiceOptions o;
        // The raw pointer is noted before ownership passes to the service with the returned
        // unique_ptr.
        o.agentFactory = [this]() -> std::unique_ptr<SipAgent> {
            auto agent = std::make_unique<FakeSipAgent>();
            agent->startResult = nextStart;
            agents << agent.get();
            return agent;
        };
        // Shrinks each second of the back-off to a millisecond. The whole table of 2+4+8+16+32
        // then takes 62 ms, while pendingRetrySeconds() still gives the unscaled figures such as 2
        // or 4.
        o.retrySecond = 1ms;
        o.defaultStunServer = QStringLiteral("stun:default.test:3478");
        o.clock = [this] { return now; };
        // Notes the request first and throws afterwards, so resetSpeakerFailureIsSwallowed can see
        // both that the device was asked and that the failure did not escape.
        o.setSpeakerphone = [this](bool on) {
            speaker << on;
            throw std::runtime_error("no audio device");
        };
        service = std::make_unique<SipService>(std::move(o));
        // The service is its own context object, so the connections end with it. Sender and
        // receiver share a thread, which makes delivery direct: the lists are already filled when
        // the emitting call returns, and tests can compare at once.
        QObject::connect(service.get(), &SipService::statusChanged, service.get(),
                         [this](SipConnectionStatus s, std::optional<QString> e) { statuses << Status{s, e}; });
        QObject::connect(service.get(), &SipService::sessionChanged, service.get(), [this](const CallSession &s) { changes << s; });
        QObject::connect(service.get(), &SipService::incomingCall, service.get(), [this](const CallSession &s) { incoming << s; });
    }
    // Leaves the agent started but not registered. Tests that need a registration emit
    // registered() on the agent themselves.
    void start(const QString &user = QStringLiteral("1001"), QList<IceServerEntry> ice = {},
               const QString &url = QStringLiteral("wss://pbx.test/ws")) {
        awaitSync(service->initialize(std::move(ice), sipSettings(user), url));
    }
    // The newest agent, or null when none was made or the newest is already destroyed. A retry may
    // put another agent here, so tests ask again after each one and do not hold on to the pointer.
    FakeSipAgent *agent() const { return agents.isEmpty() ? nullptr : agents.last().data(); }
    Status last() const { return statuses.isEmpty() ? Status{} : statuses.last(); }
    // A call taken to `status` through the agent's events.
    FakeSipCall *call(const QString &id, bool isIncoming, const QList<T> &events) {
        // Needs start() to have run first, since agent() is null until the factory has made one.
        FakeSipCall *c = agent()->addCall(id, isIncoming);
        for (T e : events)
            agent()->event(c, e);
        return c;
    }
};

// The expected waits, written out here independently of the service. Five entries mean five
// retries after the first attempt, so a connection that never succeeds uses six agents.
const QList<int> kTable{2, 4, 8, 16, 32};

// QTest would pick the engine's own text converters for these types; compare their texts.
QString show(const Status &s) { return toString(s.first) + QLatin1Char('/') + s.second.value_or(QStringLiteral("-")); }
// Turns a whole list into text, so one comparison covers order, length and content. An absent
// message prints as a dash, so it cannot be told from a message that is itself "-".
QStringList show(const QList<Status> &list) {
    QStringList out;
    for (const Status &s : list)
        out << show(s);
    return out;
}

} // namespace

// QTest calls each slot ending in _data to fill a table, then runs the slot of the same name once
// per row. Tests of the service build their own Harness, so agents, calls and retry counts never
// carry over. The global message list is the one thing shared, and the test that uses it clears it
// first.
class TestSipService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // --- connection ---------------------------------------------------------

    void startsWithTheConfiguredSettings() {
        messages.clear();
        // Installed before the harness exists, so that messages from building the service are
        // captured along with those from its start.
        const auto previous = qInstallMessageHandler(collect);
        Harness h;
        h.start(QStringLiteral("1001"), iceEntries(R"({"servers":[{"urls":["turn:t.test"],"username":"u","credential":"c"}]})"));
        // Put back before the first check. A failing QVERIFY or QCOMPARE returns from the function
        // at once, and the collector would otherwise stay installed and swallow the output of the
        // tests that follow.
        qInstallMessageHandler(previous);

        QVERIFY(h.agent() && h.agent()->started);
        // The settings exactly as the service handed them to the agent's start, so the checks
        // below cover the whole translation from the stored configuration.
        const sip::UserAgentSettings &s = *h.agent()->started;
        QCOMPARE(s.webSocketUrl, QUrl("wss://pbx.test/ws"));
        QCOMPARE(s.sipUri, QStringLiteral("sip:1001@pbx.test"));
        QCOMPARE(s.authorizationUser, QStringLiteral("1001"));
        // The settings give no separate display name, so the username takes its place.
        QCOMPARE(s.displayName, QStringLiteral("1001"));
        QCOMPARE(s.password, QStringLiteral("s3cret-pw"));
        QCOMPARE(s.userAgent, QStringLiteral("Corvane-Softphone/1.0.0"));
        QCOMPARE(s.iceGatheringTimeoutMs, 500);
        QCOMPARE(s.dtmfMode, sip::DtmfMode::rfc2833);
        QVERIFY(!s.autoReconnect);  // the engine's retry table is the only one
        QCOMPARE(s.incomingRefer, sip::IncomingRefer::decline);  // the client declines a far end's REFER
        // A single entry also shows that the default STUN server is not added once the
        // configuration brings a usable server of its own.
        QCOMPARE(s.iceServers.size(), 1);
        QCOMPARE(s.iceServers.first().credential, QStringLiteral("c"));
        // A start reports "connecting" twice before the test emits anything. agentEvents counts on
        // these two when it expects its own event to be the third.
        QCOMPARE(show(h.statuses), show(QList<Status>{{SipConnectionStatus::connecting, {}}, {SipConnectionStatus::connecting, {}}}));
        QVERIFY(messages.contains(QStringLiteral("SIP: Connecting to wss://pbx.test/ws")));
        QVERIFY(!messages.join('\n').contains(QStringLiteral("s3cret-pw")));
    }

    // Each entry contributes its first address only, entries without one are dropped, and the
    // default server steps in only when nothing is left. With null, "turn:x" and an empty array,
    // the result is just "turn:x"; with null and an empty array it is the default.
    void iceServers_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("urls");
        const QStringList fallback{QStringLiteral("stun:default.test:3478")};

        QTest::newRow("empty list") << QByteArray(R"({"servers":[]})") << fallback;
        QTest::newRow("three addresses, first used") << QByteArray(R"({"servers":[{"urls":["stun:a","stun:b","stun:c"]}]})")
                                                     << QStringList{"stun:a"};
        QTest::newRow("entries without address skipped")
            << QByteArray(R"({"servers":[{"urls":null},{"urls":"turn:x"},{"urls":[]}]})") << QStringList{"turn:x"};
        QTest::newRow("no entry has an address") << QByteArray(R"({"servers":[{"urls":null},{"urls":[]}]})") << fallback;
    }
    // Reads the list from the settings the agent was started with, not from the parsed
    // configuration, so that parsing, filtering and the default are tested together.
    void iceServers() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, urls);
        Harness h;
        h.start(QStringLiteral("1001"), iceEntries(json));
        QStringList got;
        for (const sip::IceServer &server : h.agent()->started->iceServers)
            got << server.url;
        QCOMPARE(got, urls);
    }

    // The event column names the signal to emit, and for a failed registration the text after the
    // colon is its cause. Losing the transport and being unregistered both show as disconnected,
    // but only the loss schedules a retry. An empty cause has to come out as no message, not as an
    // empty one.
    void agentEvents_data() {
        QTest::addColumn<QString>("event");
        QTest::addColumn<SipConnectionStatus>("status");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<bool>("retries");

        QTest::newRow("transport connecting") << "connecting" << SipConnectionStatus::connecting << std::optional<QString>() << false;
        QTest::newRow("transport connected") << "connected" << SipConnectionStatus::connected << std::optional<QString>() << false;
        QTest::newRow("transport lost") << "disconnected" << SipConnectionStatus::disconnected << std::optional<QString>() << true;
        QTest::newRow("registered") << "registered" << SipConnectionStatus::registered << std::optional<QString>() << false;
        QTest::newRow("unregistered") << "unregistered" << SipConnectionStatus::disconnected << std::optional<QString>() << false;
        QTest::newRow("registration failed") << "failed:Forbidden" << SipConnectionStatus::error
                                             << std::optional<QString>("Forbidden") << true;
        QTest::newRow("registration failed, no cause") << "failed:" << SipConnectionStatus::error
                                                       << std::optional<QString>() << true;
    }
    void agentEvents() {
        QFETCH(QString, event);
        QFETCH(SipConnectionStatus, status);
        QFETCH(std::optional<QString>, error);
        QFETCH(bool, retries);
        Harness h;
        h.start();
        FakeSipAgent *a = h.agent();
        // The last branch takes whatever was not matched above, so a misspelt event name in the
        // table would run as a failed registration. section(':', 1) returns everything after the
        // first colon: "failed:Forbidden" gives "Forbidden", and "failed:" gives an empty string.
        if (event == "connecting") Q_EMIT a->transportConnecting();
        else if (event == "connected") Q_EMIT a->transportConnected();
        else if (event == "disconnected") Q_EMIT a->transportDisconnected();
        else if (event == "registered") Q_EMIT a->registered();
        else if (event == "unregistered") Q_EMIT a->unregistered();
        else Q_EMIT a->registrationFailed(event.section(':', 1));
        // Repeats are reported as well: the first status was already "connecting".
        QCOMPARE(h.statuses.size(), 3);
        QCOMPARE(show(h.last()), show(Status{status, error}));
        QCOMPARE(toString(h.service->status()), toString(status));
        QCOMPARE(h.service->errorMessage(), error);
        // No events are processed between the signal and this check, so the shortened retry is
        // still pending and shows the first table entry, 2.
        QCOMPARE(h.service->pendingRetrySeconds(), retries ? std::optional<int>(2) : std::nullopt);
    }

    // An empty startError leaves the agent willing to start, so the first row fails on the missing
    // URL alone and the second on the agent's answer alone.
    void startFailures_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("startError");
        QTest::addColumn<QString>("error");
        QTest::newRow("no websocket url") << "" << "" << "No WebSocket URL configured";
        QTest::newRow("agent refuses") << "wss://pbx.test/ws" << "TypeError: bad URI" << "TypeError: bad URI";
    }
    void startFailures() {
        QFETCH(QString, url);
        QFETCH(QString, startError);
        QFETCH(QString, error);
        Harness h;
        if (!startError.isEmpty())
            h.nextStart = sip::OpResult::failure(startError);
        h.start(QStringLiteral("1001"), {}, url);
        QCOMPARE(show(h.last()), show(Status{SipConnectionStatus::error, error}));
        // A start that fails counts like a lost connection: it takes the first entry of the same
        // back-off table.
        QCOMPARE(h.service->pendingRetrySeconds(), std::optional<int>(2));
        // Every retry fails the same way until the table is spent: five more attempts.
        QTRY_COMPARE(show(h.last()), show(Status{SipConnectionStatus::error, "Max retries exceeded"}));
        // One first attempt plus five retries. The count holds for the row without a URL as well,
        // so an agent is made even when there is no address to connect to.
        QCOMPARE(h.agents.size(), 6);
        QVERIFY(!h.service->pendingRetrySeconds());
    }

    // Loses the connection again and again without ever registering, so the count is never reset
    // and each loss moves one entry down the table.
    void backOffTableThenMaxRetries() {
        Harness h;
        h.start();
        for (int i = 0; i < kTable.size(); ++i) {
            Q_EMIT h.agent()->transportDisconnected();
            QCOMPARE(h.service->pendingRetrySeconds(), std::optional<int>(kTable[i]));
            // Waits in the event loop until the retry has run. One agent comes from start() and
            // one from each retry so far: for i = 0 that makes 2, and after the last entry, i = 4,
            // it makes 6.
            QTRY_COMPARE(h.agents.size(), i + 2);
            QCOMPARE(toString(h.last().first), toString(SipConnectionStatus::connecting));
        }
        // The sixth loss finds the table used up. The loss itself is still reported first, and
        // giving up follows as a second status, so a listener sees both in this order.
        Q_EMIT h.agent()->transportDisconnected();
        QCOMPARE(show(h.statuses.mid(h.statuses.size() - 2)),
                 show(QList<Status>{{SipConnectionStatus::disconnected, {}}, {SipConnectionStatus::error, "Max retries exceeded"}}));
        QVERIFY(!h.service->pendingRetrySeconds());

        // A new start while the count is spent: one attempt, no timer.
        h.nextStart = sip::OpResult::failure(QStringLiteral("InvalidStateError: down"));
        // The spent count does not block an explicit start, but it is not reset by one either. The
        // attempt makes the seventh agent, and its failure leads straight to giving up.
        h.start();
        QCOMPARE(h.agents.size(), 7);
        QCOMPARE(show(h.statuses.mid(h.statuses.size() - 2)),
                 show(QList<Status>{{SipConnectionStatus::error, "InvalidStateError: down"},
                                {SipConnectionStatus::error, "Max retries exceeded"}}));
        QVERIFY(!h.service->pendingRetrySeconds());
    }

    // A socket lost to a certificate that does not verify shows as an error
    // naming the host and why; the retries go on as for any loss.
    void certificateFailureNamesTheHost() {
        Harness h;
        h.start();
        // The certificate problem arrives first and the lost socket after it. The loss must not
        // cover the explanation with the plain "disconnected" that agentEvents expects for an
        // ordinary loss.
        Q_EMIT h.agent()->secureConnectionFailed(QStringLiteral("pbx.example.com"),
                                                 {QStringLiteral("The certificate is self-signed, and untrusted")});
        Q_EMIT h.agent()->transportDisconnected(
            QStringLiteral("secure connection to pbx.example.com failed: The certificate is self-signed, and untrusted"));
        QCOMPARE(show(h.last()), show(Status{SipConnectionStatus::error,
                                             "Secure connection to pbx.example.com failed: The certificate is "
                                             "self-signed, and untrusted"}));
        QCOMPARE(h.service->pendingRetrySeconds(), std::optional<int>(kTable[0]));
        // This loss has no certificate report before it, so the status is a plain disconnected
        // again: the earlier reason must not stick to later losses.
        Q_EMIT h.agent()->transportDisconnected(QStringLiteral("Connection refused"));
        QCOMPARE(toString(h.last().first), toString(SipConnectionStatus::disconnected));
    }

    // A lost transport and a failed registration draw on the same count: the loss waits 2, the
    // refusal after it 4. Only registering sets the count back to 0, so the next loss waits 2
    // again, not 8.
    void registrationRestartsTheTable() {
        Harness h;
        h.start();
        Q_EMIT h.agent()->transportDisconnected();
        QTRY_COMPARE(h.agents.size(), 2);
        Q_EMIT h.agent()->registrationFailed(QStringLiteral("Request Timeout"));
        QCOMPARE(h.service->pendingRetrySeconds(), std::optional<int>(4));
        QTRY_COMPARE(h.agents.size(), 3);
        Q_EMIT h.agent()->registered();
        QCOMPARE(h.service->retryCount(), 0);
        Q_EMIT h.agent()->transportDisconnected();
        QCOMPARE(h.service->pendingRetrySeconds(), std::optional<int>(2));
    }

    void newStartReplacesPendingRetry() {
        Harness h;
        h.start();
        Q_EMIT h.agent()->transportDisconnected();
        QVERIFY(h.service->pendingRetrySeconds());
        // The loss has already scheduled a retry. The explicit start must cancel it and connect on
        // its own, which makes two agents in all; a retry left running would later replace the new
        // connection.
        h.start(QStringLiteral("1002"));
        QCOMPARE(h.agents.size(), 2);
        QVERIFY(!h.service->pendingRetrySeconds());
        QCOMPARE(h.agents.size(), 2);
    }

    void replacedAgentIsStoppedAndUnheard() {
        Harness h;
        h.start();
        QPointer<FakeSipAgent> first = h.agent();
        // Keep the replaced agent alive past its deleteLater, so that it can
        // still speak: the service must no longer listen.
        KeepAlive keep;
        // Has to be in place before the loss, because the replacement posts the deferred delete
        // that the filter is there to stop.
        first->installEventFilter(&keep);
        Q_EMIT first->transportDisconnected();
        QTRY_COMPARE(h.agents.size(), 2);
        QTest::qWait(0);  // delivers the deferred delete, which is swallowed
        QVERIFY(keep.swallowed);
        // The QPointer would be null had the object been destroyed, so this shows that the signal
        // emitted below comes from a live agent and that silence is the service's doing.
        QVERIFY(first);
        QVERIFY(first->stopped);
        const auto before = h.statuses.size();
        Q_EMIT first->registered();
        QCOMPARE(h.statuses.size(), before);
        // The service has already given the agent up and its deferred delete was swallowed, so
        // nobody else will free it.
        delete first.data();
    }

    // An agent that can reconnect is kept with its calls: each retry of the
    // table is one reconnection, and the table still ends in "Max retries exceeded".
    void lostConnectionKeepsTheAgentAndItsCalls() {
        Harness h;
        h.start();
        // Set on the agent already in use. With the flag off, a loss replaces the agent and ends
        // its calls, as callsEndWithTheReplacedAgent shows.
        h.agent()->canReconnect = true;
        h.call("out1", false, {T::callInitiation, T::connecting, T::confirmed});
        const auto before = h.changes.size();
        for (int i = 0; i < kTable.size(); ++i) {
            Q_EMIT h.agent()->transportDisconnected();
            QCOMPARE(h.service->pendingRetrySeconds(), std::optional<int>(kTable[i]));
            // Waits for the retry to reach the same agent as a reconnection. The agent count is
            // checked after the loop and must still be 1.
            QTRY_COMPARE(h.agent()->reconnects, i + 1);
            QCOMPARE(toString(h.last().first), toString(SipConnectionStatus::connecting));
        }
        Q_EMIT h.agent()->transportDisconnected();
        QCOMPARE(show(h.last()), show(Status{SipConnectionStatus::error, "Max retries exceeded"}));
        QCOMPARE(h.agents.size(), 1);
        QCOMPARE(h.changes.size(), before);  // the call was never reported ended
        QCOMPARE(h.agent()->reconnects, kTable.size());

        // Registered again: the table starts over, the call still there.
        Q_EMIT h.agent()->registered();
        QCOMPARE(h.service->retryCount(), 0);
        QCOMPARE(h.changes.size(), before);
    }

    // A lost connection replaces the agent and its calls with it: each tracked
    // call is reported ended once, so the call screen does not stay up.
    void callsEndWithTheReplacedAgent() {
        Harness h;
        h.start();
        h.call("out1", false, {T::callInitiation, T::connecting, T::confirmed});
        // One established and one ringing call, so that both kinds are seen to end with the agent.
        h.call("in2", true, {T::progress});
        QCOMPARE(toString(h.changes.last().status), toString(CallStatus::ringing));
        const auto before = h.changes.size();

        // Moves the clock before the loss, so the end time checked below can only come from the
        // moment of the loss or replacement, not from when the calls began.
        h.now = h.now.addSecs(30);
        Q_EMIT h.agent()->transportDisconnected();
        // The calls are looked at only once the second agent exists, since it is the replacement
        // that ends them.
        QTRY_COMPARE(h.agents.size(), 2);
        QCOMPARE(h.changes.size(), before + 2);
        QStringList ended;
        for (qsizetype i = before; i < h.changes.size(); ++i) {
            QCOMPARE(toString(h.changes[i].status), toString(CallStatus::ended));
            QCOMPARE(h.changes[i].endTime, std::optional<QDateTime>(h.now));
            ended << h.changes[i].id;
        }
        // The order in which the calls are reported is not fixed by this test, only that each
        // appears once.
        ended.sort();
        QCOMPARE(ended, (QStringList{"in2", "out1"}));
        QVERIFY(!h.service->session("out1") && !h.service->session("in2"));
        QVERIFY(!h.service->currentCallId());

        // Without calls, the next replacement reports nothing.
        Q_EMIT h.agent()->transportDisconnected();
        QTRY_COMPARE(h.agents.size(), 3);
        QCOMPARE(h.changes.size(), before + 2);
    }

    // The agents column is the total made: 2 means the second initialize() took effect, 1 that it
    // was ignored. A registered service starts over only for a different username or domain. While
    // a start is still under way, even another user is ignored.
    void initializeAgain_data() {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<int>("agents");
        QTest::newRow("registered, same user") << true << "1001" << "pbx.test" << 1;
        QTest::newRow("registered, other user") << true << "1002" << "pbx.test" << 2;
        QTest::newRow("registered, other domain") << true << "1001" << "other.test" << 2;
        QTest::newRow("start under way, other user") << false << "1002" << "pbx.test" << 1;
    }
    void initializeAgain() {
        QFETCH(bool, registered);
        QFETCH(QString, user);
        QFETCH(QString, domain);
        QFETCH(int, agents);
        Harness h;
        h.start();
        if (registered)
            Q_EMIT h.agent()->registered();
        awaitSync(h.service->initialize({}, sipSettings(user, domain), QStringLiteral("wss://pbx.test/ws")));
        QCOMPARE(h.agents.size(), agents);
        // An ignored call must not leave its settings behind either. In the last row the service
        // still holds 1001 although 1002 was asked for, so the stored settings match the running
        // agent.
        QCOMPARE(h.service->sipSettings()->username, agents == 2 ? user : QStringLiteral("1001"));
    }

    // Disconnecting clears what belongs to the connection, namely the pending retry and the
    // tracked calls, and keeps what belongs to the configuration. The retry count survives too:
    // two losses happen before it, so it stays at 2.
    void disconnectKeepsSettingsAndCount() {
        Harness h;
        h.start();
        Q_EMIT h.agent()->transportDisconnected();
        QTRY_COMPARE(h.agents.size(), 2);
        FakeSipCall *c = h.call("c1", true, {T::progress});
        Q_UNUSED(c);
        Q_EMIT h.agent()->transportDisconnected();
        // A QPointer, because disconnect() may destroy the agent before the next line looks at it.
        // Either being gone or being stopped is accepted.
        QPointer<FakeSipAgent> agent = h.agent();
        awaitSync(h.service->disconnect());
        QVERIFY(agent.isNull() || agent->stopped);
        QCOMPARE(show(h.last()), show(Status{SipConnectionStatus::disconnected, {}}));
        QVERIFY(!h.service->pendingRetrySeconds());
        QVERIFY(!h.service->currentCallId());
        QVERIFY(h.service->trackedCallIds().isEmpty());
        QCOMPARE(h.service->retryCount(), 2);
        QVERIFY(h.service->sipSettings());
        QCOMPARE(h.agents.size(), 2);  // the cancelled retry never runs
    }

    // --- calls -----------------------------------------------------------------

    void incomingCallTrackedAtProgress() {
        Harness h;
        h.start();
        // The empty remote number must reach the listener as "Unknown", while the display name is
        // passed on by itself.
        FakeSipCall *c = h.agent()->addCall("in1", true, QString());
        c->displayName = QStringLiteral("Ada");
        // An inbound call is not tracked at its initiation, only at its first progress. An
        // outbound call differs: outgoingCallLifecycle sees it reported from initiation on.
        h.agent()->event(c, T::callInitiation);
        QVERIFY(!h.service->session("in1"));
        QVERIFY(h.changes.isEmpty());
        h.agent()->event(c, T::progress);
        // A repeated progress counts as another session change but must not announce the call
        // again: two changes, one incomingCall.
        h.agent()->event(c, T::progress);
        QCOMPARE(h.incoming.size(), 1);
        QCOMPARE(toString(h.incoming.first().direction), toString(CallDirection::inbound));
        QCOMPARE(h.incoming.first().remoteNumber, QStringLiteral("Unknown"));
        QCOMPARE(h.incoming.first().remoteName, std::optional<QString>("Ada"));
        QCOMPARE(h.changes.size(), 2);
        QCOMPARE(toString(h.changes.last().status), toString(CallStatus::ringing));
    }

    // Follows one outbound call from initiation to its end. The steps build on each other, since
    // mute, hold and connected time are expected to carry over from one to the next.
    void outgoingCallLifecycle() {
        Harness h;
        h.start();
        FakeSipCall *c = h.call("out1", false, {T::callInitiation, T::connecting});
        QCOMPARE(h.changes.size(), 2);
        QCOMPARE(toString(h.changes.first().direction), toString(CallDirection::outbound));
        QVERIFY(h.incoming.isEmpty());

        h.now = h.now.addSecs(3);
        // Accepted comes 3 seconds after the start and confirmed 1 second later. The connected
        // time first set by one event is moved by the other, so it ends up at 4 seconds.
        h.agent()->event(c, T::accepted);
        h.now = h.now.addSecs(1);
        h.agent()->event(c, T::confirmed);
        QCOMPARE(toString(h.changes.last().status), toString(CallStatus::active));
        QCOMPARE(h.changes.last().connectedTime, std::optional<QDateTime>(h.now));  // the later event's time
        QVERIFY(h.service->isSipConfirmed("out1"));

        int held = 0;
        // The completer works once: two local holds follow, and the count stays at 1. It has to be
        // set again before another hold is to be waited for.
        h.service->setHoldCompleter([&held] { ++held; });
        h.agent()->event(c, T::muted);
        h.agent()->event(c, T::hold, sip::Originator::local);
        h.agent()->event(c, T::hold, sip::Originator::local);
        QCOMPARE(held, 1);
        QCOMPARE(toString(h.changes.last().status), toString(CallStatus::held));
        QVERIFY(h.changes.last().isOnHold && h.changes.last().isMuted);
        // Releasing the hold restores the active status and leaves the mute flag alone, as the two
        // are kept separately.
        h.agent()->event(c, T::unhold, sip::Originator::local);
        QCOMPARE(toString(h.changes.last().status), toString(CallStatus::active));
        QVERIFY(!h.changes.last().isOnHold && h.changes.last().isMuted);

        // Held by the far end: shown as such; our own hold is not touched and
        // the hold completer waits for ours.
        h.service->setHoldCompleter([&held] { ++held; });
        h.agent()->event(c, T::hold, sip::Originator::remote);
        QCOMPARE(toString(h.changes.last().status), toString(CallStatus::active));
        QVERIFY(h.changes.last().isHeldByRemote && !h.changes.last().isOnHold);
        QCOMPARE(held, 1);
        h.agent()->event(c, T::hold, sip::Originator::local);
        QCOMPARE(held, 2);
        QVERIFY(h.changes.last().isHeldByRemote && h.changes.last().isOnHold);
        // Both sides hold at this point. When the far end lets go, the status is still held,
        // because it follows our own hold and not the remote one.
        h.agent()->event(c, T::unhold, sip::Originator::remote);
        QCOMPARE(toString(h.changes.last().status), toString(CallStatus::held));
        QVERIFY(!h.changes.last().isHeldByRemote && h.changes.last().isOnHold);
        h.agent()->event(c, T::unhold, sip::Originator::local);
        QCOMPARE(h.changes.last().connectedTime, std::optional<QDateTime>(h.now));

        // Puts the call into a transfer directly, without a REFER, to show that a call can end
        // from this status as well.
        h.service->_updateSessionStatus("out1", CallStatus::transferring);
        QCOMPARE(toString(h.changes.last().status), toString(CallStatus::transferring));

        h.now = h.now.addSecs(60);
        const auto before = h.changes.size();
        // The end is reported once, with the ended status and time in the copy handed out, and
        // only then are the session, its confirmed mark and the current call id gone.
        h.agent()->event(c, T::ended);
        QCOMPARE(h.changes.size(), before + 1);
        QCOMPARE(toString(h.changes.last().status), toString(CallStatus::ended));
        QCOMPARE(h.changes.last().endTime, std::optional<QDateTime>(h.now));
        QVERIFY(!h.service->session("out1"));
        QVERIFY(!h.service->isSipConfirmed("out1"));
        QVERIFY(!h.service->currentCallId());
        h.agent()->event(c, T::ended);  // never tracked any more: changes nothing
        QCOMPARE(h.changes.size(), before + 1);
    }

    // Only a remote stream on an outbound call turns ringing into active, which covers early media
    // sent before the answer. Our own stream says nothing about the far end, and an inbound call
    // keeps ringing until it is answered.
    void remoteStreamMakesRingingOutboundActive_data() {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<int>("originator");
        QTest::addColumn<CallStatus>("status");
        QTest::newRow("outbound, remote stream") << false << int(sip::Originator::remote) << CallStatus::active;
        QTest::newRow("outbound, local stream") << false << int(sip::Originator::local) << CallStatus::ringing;
        QTest::newRow("inbound, remote stream") << true << int(sip::Originator::remote) << CallStatus::ringing;
    }
    void remoteStreamMakesRingingOutboundActive() {
        QFETCH(bool, incoming);
        QFETCH(int, originator);
        QFETCH(CallStatus, status);
        Harness h;
        h.start();
        FakeSipCall *c = h.call("c", incoming, {T::callInitiation, T::progress});
        // Does nothing on purpose. The test needs only a non-null session whose address it can
        // find again in the renderers.
        struct NullMedia : sip::MediaSession {
            void createOffer(sip::MediaDirection, sip::SdpCallback) override {}
            void createAnswer(const QString &, sip::MediaDirection, sip::SdpCallback) override {}
            void setRemoteAnswer(const QString &, sip::SdpCallback) override {}
            void setMuted(bool) override {}
            bool isMuted() const override { return false; }
            bool sendDtmf(const QString &, int, int) override { return false; }
            void getStats(sip::StatsCallback) override {}
            State state() const override { return State::connected; }
            void close() override {}
        } media;
        h.agent()->event(c, T::stream, sip::Originator(originator), nullptr);  // no stream: ignored
        QCOMPARE(toString(h.service->session("c")->status), toString(CallStatus::ringing));
        h.agent()->event(c, T::stream, sip::Originator(originator), &media);
        QCOMPARE(toString(h.service->session("c")->status), toString(status));
        const bool local = sip::Originator(originator) == sip::Originator::local;
        // The stream goes to the renderer of the side it came from, and the other renderer must
        // stay empty.
        QCOMPARE(h.service->localRenderer().source(), local ? &media : nullptr);
        QCOMPARE(h.service->remoteRenderer().source(), local ? nullptr : &media);
    }

    // With three calls up, A is the current call, B the consultation, and C is tracked in neither
    // role. When A ends, B moves up and the consultation place stays empty, so C is not drawn in.
    // When C ends, neither role changes.
    void consultationCall_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<std::optional<QString>>("current");
        QTest::addColumn<std::optional<QString>>("consult");
        QTest::newRow("primary ends: consultation promoted") << "A" << std::optional<QString>("B") << std::optional<QString>();
        QTest::newRow("consultation ends first") << "B" << std::optional<QString>("A") << std::optional<QString>();
        QTest::newRow("third call ends") << "C" << std::optional<QString>("A") << std::optional<QString>("B");
    }
    void consultationCall() {
        QFETCH(QString, ending);
        QFETCH(std::optional<QString>, current);
        QFETCH(std::optional<QString>, consult);
        Harness h;
        h.start();
        QMap<QString, FakeSipCall *> calls;
        for (const QString id : {"A", "B", "C"})
            calls[id] = h.call(id, false, {T::callInitiation, T::confirmed});
        QCOMPARE(h.service->currentCallId(), std::optional<QString>("A"));
        QCOMPARE(h.service->consultCallId(), std::optional<QString>("B"));
        h.agent()->event(calls[ending], T::ended);
        // The ended session was notified while it was still the current/consultation call.
        QCOMPARE(h.changes.last().id, ending);
        QCOMPARE(h.service->currentCallId(), current);
        QCOMPARE(h.service->consultCallId(), consult);
    }

    void reinviteAcceptedAndFailureSwallowed() {
        Harness h;
        h.start();
        FakeSipCall *c = h.call("c", false, {T::callInitiation, T::confirmed});
        c->reinviteResult = sip::OpResult::failure(QStringLiteral("InvalidStateError: busy"));
        // Hides the expected warning and also demands it: QTest fails the test if the message
        // never comes. It therefore has to stand before the signal that causes it.
        QTest::ignoreMessage(QtWarningMsg, "SIP: Re-INVITE accept failed: InvalidStateError: busy");
        Q_EMIT h.agent()->reinviteReceived(c);
        // Shows that the acceptance was tried; its failure ends in the log and does not reach the
        // caller.
        QCOMPARE(c->ops, QStringList{"reinvite"});
    }

    // The requested id wins when it is tracked. An id that matches nothing falls back to the
    // current call, here the outbound one, and not to the call that is ringing.
    void answerSearchOrder_data() {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("answered");  // empty: none
        QTest::newRow("by id") << "in2" << "in2";
        QTest::newRow("unknown id: the current call") << "zzz" << "out1";
    }
    void answerSearchOrder() {
        QFETCH(QString, requested);
        QFETCH(QString, answered);
        Harness h;
        h.start();
        QMap<QString, FakeSipCall *> calls;
        calls["out1"] = h.call("out1", false, {T::callInitiation});
        calls["in2"] = h.call("in2", true, {T::callInitiation, T::progress});
        h.service->answer(requested);
        // Checks both calls, so the one that was not meant is shown to have received no answer.
        for (auto it = calls.cbegin(); it != calls.cend(); ++it)
            QCOMPARE(it.value()->ops, it.key() == answered ? QStringList{"answer"} : QStringList{});
    }

    // Covers the two reasons an answer can come to nothing: no agent before the start, and no call
    // after it. Each gives its own warning and must not crash or throw.
    void answerWithoutAgentOrCall() {
        Harness h;
        QTest::ignoreMessage(QtWarningMsg, "SIP: Cannot answer - helper not initialized (callId: x)");
        h.service->answer("x");
        h.start();
        QTest::ignoreMessage(QtWarningMsg, "SIP: Cannot answer - no matching call found (callId: x, trackedCalls: [])");
        h.service->answer("x");
    }

    // The signal column is what hangupCurrentCall() returns, ops is what the call was told to do.
    // The two can differ: some rows send a BYE before the hang-up and still return cancel, because
    // the session state has not caught up with the call.
    void hangupSignal_data() {
        QTest::addColumn<bool>("incoming");
        QTest::addColumn<QList<int>>("events");
        QTest::addColumn<sip::SessionState>("state");
        QTest::addColumn<std::optional<sip::TransactionState>>("tx");
        QTest::addColumn<int>("code");
        QTest::addColumn<std::optional<SipHangupSignal>>("signal");
        QTest::addColumn<QStringList>("ops");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("phrase");

        using S = sip::SessionState;
        using X = sip::TransactionState;
        // Events are listed as int so that the column has a type QTest can already store; the test
        // casts them back.
        const QList<int> ringingIn{int(T::callInitiation), int(T::progress)};
        const QList<int> ringingOut{int(T::callInitiation), int(T::connecting)};
        const QList<int> confirmed{int(T::callInitiation), int(T::connecting), int(T::confirmed)};
        // The remote stream makes the outbound call active although no confirmed event was seen.
        // This is what separates the early media row from those that are still ringing.
        const QList<int> earlyMedia{int(T::callInitiation), int(T::connecting), int(T::stream)};
        const std::optional<X> unknown;

        QTest::newRow("ringing inbound, 603") << true << ringingIn << S::waitingForAnswer << unknown << 603
                                              << std::optional(SipHangupSignal::reject) << QStringList{"hangup"}
                                              << "Rejected" << sip::UserAgent::reasonPhrase(603);
        // A code without a known phrase is still sent as 699; only its phrase falls back to "Busy
        // Here".
        QTest::newRow("ringing inbound, code not in table") << true << ringingIn << S::waitingForAnswer << unknown << 699
                                                            << std::optional(SipHangupSignal::reject)
                                                            << QStringList{"hangup"} << "Rejected" << "Busy Here";
        // The inbound call has seen only its initiation, so the service does not track a session
        // for it yet. It must be found and rejected all the same.
        QTest::newRow("incoming answered, session not yet active")
            << true << QList<int>{int(T::callInitiation)} << S::answered << unknown << 486
            << std::optional(SipHangupSignal::reject) << QStringList{"hangup"} << "Rejected" << "Busy Here";
        QTest::newRow("outgoing, invite sent") << false << ringingOut << S::inviteSent << std::optional(X::calling) << 486
                                               << std::optional(SipHangupSignal::cancel) << QStringList{"hangup"}
                                               << "Canceled" << "";
        // A final transaction is not enough for a BYE: the call is still ringing, so it is only
        // cancelled. Two rows further down the transaction is accepted and the call active through
        // early media, and there the BYE goes out first.
        QTest::newRow("outgoing, 1xx, transaction final, still ringing")
            << false << ringingOut << S::provisionalResponseReceived << std::optional(X::terminated) << 486
            << std::optional(SipHangupSignal::cancel) << QStringList{"hangup"} << "Canceled" << "";
        // The confirmed event has arrived while the session still says the invite is only sent. A
        // cancel alone would come too late for an answered call, so the BYE goes ahead of it.
        QTest::newRow("outgoing, invite sent but confirmed: BYE first")
            << false << confirmed << S::inviteSent << unknown << 486 << std::optional(SipHangupSignal::cancel)
            << QStringList{"BYE", "hangup"} << "Canceled" << "";
        QTest::newRow("outgoing early media, transaction accepted: BYE first")
            << false << earlyMedia << S::provisionalResponseReceived << std::optional(X::accepted) << 486
            << std::optional(SipHangupSignal::cancel) << QStringList{"BYE", "hangup"} << "Canceled" << "";
        QTest::newRow("established") << false << confirmed << S::confirmed << std::optional(X::terminated) << 486
                                     << std::optional(SipHangupSignal::bye) << QStringList{"hangup"} << "Terminated" << "";
        QTest::newRow("inbound established") << true << QList<int>{int(T::progress), int(T::confirmed)} << S::confirmed
                                             << unknown << 486 << std::optional(SipHangupSignal::bye)
                                             << QStringList{"hangup"} << "Terminated" << "";
    }
    void hangupSignal() {
        QFETCH(bool, incoming);
        QFETCH(QList<int>, events);
        QFETCH(sip::SessionState, state);
        QFETCH(std::optional<sip::TransactionState>, tx);
        QFETCH(int, code);
        QFETCH(std::optional<SipHangupSignal>, signal);
        QFETCH(QStringList, ops);
        QFETCH(QString, cause);
        QFETCH(QString, phrase);
        Harness h;
        h.start();
        struct NullMedia : sip::MediaSession {
            void createOffer(sip::MediaDirection, sip::SdpCallback) override {}
            void createAnswer(const QString &, sip::MediaDirection, sip::SdpCallback) override {}
            void setRemoteAnswer(const QString &, sip::SdpCallback) override {}
            void setMuted(bool) override {}
            bool isMuted() const override { return false; }
            bool sendDtmf(const QString &, int, int) override { return false; }
            void getStats(sip::StatsCallback) override {}
            State state() const override { return State::connected; }
            void close() override {}
        } media;
        FakeSipCall *c = h.agent()->addCall("c", incoming);
        // Sends the events one by one instead of through Harness::call(), because the stream event
        // needs a media session and the remote side as its originator.
        for (int e : events)
            h.agent()->event(c, T(e), sip::Originator::remote, T(e) == T::stream ? &media : nullptr);
        // Set after the events, so the hang-up sees the row's states whatever the events did to
        // the call.
        c->state = state;
        c->txState = tx;

        // False for the row whose inbound call has seen only its initiation, so the check at the
        // end compares with this value and does not demand a session.
        const bool tracked = h.service->session("c").has_value();
        QCOMPARE(h.service->hangupCurrentCall(code), signal);
        QCOMPARE(c->ops, ops);
        QCOMPARE(c->lastHangup.cause, cause);
        // Only a rejection carries a status code and a phrase. The other rows leave the phrase
        // empty, and it is not compared for them.
        if (signal == SipHangupSignal::reject) {
            QCOMPARE(c->lastHangup.statusCode, code);
            QCOMPARE(c->lastHangup.reasonPhrase, phrase);
            QVERIFY(!phrase.isEmpty());
        }
        QCOMPARE(h.service->session("c").has_value(), tracked);  // unchanged until the agent reports the end
    }

    // An empty result stands both for having no call and for a hang-up that could not be sent, so
    // a caller cannot tell the two apart from it.
    void hangupWithoutCallOrWhenSendingFails() {
        Harness h;
        h.start();
        QCOMPARE(h.service->hangupCurrentCall(486), std::nullopt);
        FakeSipCall *c = h.call("c", false, {T::callInitiation, T::confirmed});
        c->state = sip::SessionState::confirmed;
        c->hangupResult = sip::OpResult::failure(QStringLiteral("InvalidStateError: gone"));
        QCOMPARE(h.service->hangupCurrentCall(486), std::nullopt);
    }

    // --- dialling, transfer and conference ----------------------------------------

    void dialling() {
        Harness h;
        QVERIFY_THROWS_EXCEPTION(AppException, h.service->dialConference("8000"));  // no agent yet
        h.start();
        try {
            h.service->makeCall("2002");
            QFAIL("expected a failure");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QStringLiteral("SIP not registered"));
        }
        h.service->dialConference("8000");  // the agent is enough
        Q_EMIT h.agent()->registered();
        h.service->makeCall("2002");
        QCOMPARE(h.agent()->placed, (QStringList{"sip:8000@pbx.test", "sip:2002@pbx.test"}));
        // An empty number is not stopped by the service. It reaches the agent, and the agent's
        // error text comes back unchanged in the exception.
        h.agent()->callError = QStringLiteral("TypeError: invalid target: sip:@pbx.test");
        try {
            h.service->makeCall("");
            QFAIL("expected a failure");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QStringLiteral("TypeError: invalid target: sip:@pbx.test"));
        }
    }

    // A transfer moves the call to transferring and back to active when it is refused, passing on
    // the cause or a standard text when there is none. A conference leaves the status active
    // throughout, reports no progress, and always fails with its own fixed text, even when the
    // cause is "Not Found".
    void referOutcome_data() {
        QTest::addColumn<bool>("conference");
        QTest::addColumn<QList<int>>("events");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QStringList>("statuses");   // of the session after each event
        QTest::addColumn<QStringList>("callbacks");
        using R = sip::ReferEventType;
        QTest::newRow("transferred") << false << QList<int>{int(R::trying), int(R::progress), int(R::accepted)} << ""
                                     << QStringList{"transferring", "transferring", "transferring"}
                                     << QStringList{"progress:Trying...", "progress:In progress...", "complete"};
        QTest::newRow("refused") << false << QList<int>{int(R::trying), int(R::failed)} << "Busy Here"
                                 << QStringList{"transferring", "active"}
                                 << QStringList{"progress:Trying...", "failed:Busy Here"};
        QTest::newRow("refused without a cause") << false << QList<int>{int(R::failed)} << ""
                                                 << QStringList{"active"} << QStringList{"failed:Transfer failed"};
        QTest::newRow("conference joined") << true << QList<int>{int(R::trying), int(R::accepted)} << ""
                                           << QStringList{"active", "active"} << QStringList{"complete"};
        QTest::newRow("conference refused") << true << QList<int>{int(R::trying), int(R::failed)} << "Not Found"
                                            << QStringList{"active", "active"}
                                            << QStringList{"failed:Conference transfer failed"};
    }
    void referOutcome() {
        QFETCH(bool, conference);
        QFETCH(QList<int>, events);
        QFETCH(QString, cause);
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, callbacks);
        Harness h;
        QStringList seen;
        SipService *service = h.service.get();
        QObject::connect(service, &SipService::transferProgress, service, [&seen](const QString &t) { seen << "progress:" + t; });
        QObject::connect(service, &SipService::transferCompleted, service, [&seen] { seen << "complete"; });
        QObject::connect(service, &SipService::transferFailed, service, [&seen](const QString &t) { seen << "failed:" + t; });
        // The recorders are already connected, so this early refusal must emit nothing. A signal
        // from here would show up as an extra entry in the comparison of the callbacks.
        QVERIFY(!h.service->blindTransfer("2003"));  // no settings, no call
        h.start();
        FakeSipCall *c = h.call("c", false, {T::callInitiation, T::confirmed});
        QVERIFY(conference ? h.service->transferToConference("8000") : h.service->blindTransfer("2003"));
        QCOMPARE(c->ops.last(), conference ? QStringLiteral("refer:sip:8000@pbx.test") : QStringLiteral("refer:sip:2003@pbx.test"));
        QStringList after;
        for (int e : events) {
            c->referEvent(sip::ReferEventType(e), sip::ReferEventType(e) == sip::ReferEventType::failed ? cause : QString());
            // Reads the status after each event and not just at the end. This also requires the
            // session to be still current once the transfer is accepted, since it is the agent's
            // end event that removes it.
            after << toString(h.service->currentSession()->status);
        }
        QCOMPARE(after, statuses);
        QCOMPARE(seen, callbacks);

        // A REFER that cannot be sent.
        seen.clear();
        // The refusal shows twice, as a false return value and as a failed signal. Its text
        // differs from the one used when the far end turns the transfer down.
        c->referRefused = true;
        QVERIFY(!(conference ? h.service->transferToConference("8000") : h.service->blindTransfer("2003")));
        QCOMPARE(seen, QStringList{conference ? "failed:Failed to transfer to conference" : "failed:Failed to initiate transfer"});
    }

    void dtmfTransferPauses() {
        Harness h;
        h.start();
        awaitSync(h.service->blindTransferDtmf("2003"));  // no call: nothing to send
        FakeSipCall *c = h.call("c", false, {T::callInitiation, T::confirmed});
        c->referRefused = true;
        // The REFER is refused, so the number goes out as tones between "*1" and "#". The result
        // is true because the fallback was carried out.
        QVERIFY(awaitSync(h.service->blindTransferWithFallback("2003")));
        QCOMPARE(c->ops, (QStringList{"refer:sip:2003@pbx.test", "dtmf:*1", "dtmf:2003", "dtmf:#"}));
        // These pauses are real time and are not shortened by retrySecond, so this test takes at
        // least 800 ms. They are lower limits only, since a loaded machine may wait longer.
        QVERIFY(c->dtmfAt[1] - c->dtmfAt[0] >= 500ms);
        QVERIFY(c->dtmfAt[2] - c->dtmfAt[1] >= 300ms);
    }

    void resetSpeakerFailureIsSwallowed() {
        Harness h;
        QTest::ignoreMessage(QtWarningMsg, "Reset speaker on call end failed: no audio device");
        h.service->resetSpeakerOnCallEnd();
        QCOMPARE(h.speaker, QList<bool>{false});
    }

    void callSessionTextAndEquality() {
        CallSession a;
        a.id = QStringLiteral("x");
        a.remoteNumber = QStringLiteral("2002");
        a.startTime = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5));
        // with() returns a changed copy and leaves the original as it was, which is why a still
        // has no held call and differs from b.
        CallSession b = a.with([](CallSession &s) { s.heldCall = std::make_shared<CallSession>(); });
        CallSession c = a.with([](CallSession &s) { s.heldCall = std::make_shared<CallSession>(); });
        QVERIFY(a != b);
        QCOMPARE(b, c);  // the held call compares by content
        // Equal sessions must have equal hashes, or they would be lost in a QHash or QSet. Hashing
        // the pointer of the held call would break this, as b and c point to different objects.
        QCOMPARE(qHash(b), qHash(c));
        const QString text = a.toString();
        // Only the beginning and the end of the text are compared, which leaves the date format in
        // between open.
        QVERIFY(text.startsWith(QStringLiteral("CallSession(id: x, direction: outbound, remoteNumber: 2002, remoteName: null, status: ringing, ")));
        QVERIFY(text.endsWith(QStringLiteral("conferenceParticipants: [], heldCall: null)")));
    }
};

// Provides a QCoreApplication without a display. The event loop is still needed, because the
// retries and the deferred deletes are delivered through it.
QTEST_GUILESS_MAIN(TestSipService)
#include "tst_telephony_sip_service.moc"
