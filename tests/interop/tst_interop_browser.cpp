// corvane-sipcli and a JsSIP softphone in headless Chromium on one Kamailio:
// calls both ways with audio both ways, hold and unhold, DTMF. Both peers are
// processes printing JSON lines; the test reads them back.
//
// run_isolated.sh puts this test, Kamailio and both peers in a network
// namespace that has only loopback (CORVANE_INTEROP_NETNS=private) when one can
// be made; both peers also keep ICE on 127.0.0.1 themselves, checked below.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QTest>

namespace {
constexpr int kStartMs = 90000; // Chromium's first start on a busy machine
constexpr int kWaitMs = 20000;
// Passed to both peers as their reporting interval, and used in holdAndUnhold to work out how long
// the counters need to catch up.
constexpr int kStatsMs = 250;

// Reads KEY=value lines, splitting at the first '=' so that a value may contain more of them.
// Lines without a key are skipped. A missing file gives an empty map, which initTestCase takes to
// mean that Kamailio did not start.
QHash<QString, QString> kamailioEndpoint()
{
    QHash<QString, QString> values;
    QFile file(qEnvironmentVariable("CORVANE_SIP_KAMAILIO_DIR") + QStringLiteral("/endpoint.env"));
    if (!file.open(QIODevice::ReadOnly))
        return values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)).trimmed());
    }
    return values;
}

/// Packet counters and the selected ICE pair, as one peer last reported them.
struct Media {
    // -1 means nothing has been reported yet, as distinct from a reported count of 0;
    // audioRisesBothWays treats both as 0.
    qint64 in = -1;
    qint64 out = -1;
    // Local address first, then remote. For corvane-sipcli it stays empty until a report marks a
    // candidate pair as selected.
    QStringList pair;
};

/// One softphone process: corvane-sipcli or the browser driver. Commands go to
/// stdin; every JSON line it prints is kept.
class Peer {
public:
    // Selects the program to start and also how its JSON is read, since the two peers name
    // incoming calls and lay out statistics differently.
    enum class Kind { Sipcli, Browser };

    // Starts the process at once. Registration happens later and is seen as a "registered" line,
    // so a caller has to wait for that before placing calls.
    Peer(Kind kind, const QString &user)
        : kind(kind)
        , user(user)
    {
        const auto endpoint = kamailioEndpoint();
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_SIP_PASSWORD"), user + QStringLiteral("-secret"));
        process.setProcessEnvironment(env);
        // Standard error is kept apart so that diagnostics cannot break into the JSON lines on
        // standard output.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            // A line still being written stays buffered until its newline arrives, so a JSON
            // object is not parsed in halves. Output that is not a JSON object is dropped.
            while (process.canReadLine()) {
                const QByteArray line = process.readLine();
                const auto doc = QJsonDocument::fromJson(line);
                if (doc.isObject())
                    lines.append(doc.object());
            }
        });
        // Gathered over the whole run and not cut at the mark, so messages from a failed start are
        // still there to be shown.
        QObject::connect(&process, &QProcess::readyReadStandardError, [this] {
            stderrText += QString::fromUtf8(process.readAllStandardError());
        });
        // Both programs take the same options, so a peer differs only in how it is launched and in
        // what is added around this list.
        const QStringList common = {QStringLiteral("--ws"), endpoint.value(QStringLiteral("KAMAILIO_WS_URL")),
                                    QStringLiteral("--user"), user, QStringLiteral("--ice-address"),
                                    QStringLiteral("127.0.0.1"), QStringLiteral("--stats"), QString::number(kStatsMs)};
        if (kind == Kind::Sipcli) {
            process.start(qEnvironmentVariable("CORVANE_SIPCLI"), common + QStringList{QStringLiteral("--test-tone")});
        } else {
            process.start(QStringLiteral("node"),
                          QStringList{qEnvironmentVariable("CORVANE_INTEROP_DRIVER"), QStringLiteral("--modules"),
                                      qEnvironmentVariable("CORVANE_INTEROP_NODE_DIR")}
                              + common);
        }
    }
    ~Peer()
    {
        // Asks the peer to quit and gives it 8 seconds, then kills it and waits up to 2 more for
        // it to go, so teardown of one peer is bounded at about 10 seconds.
        if (process.state() != QProcess::NotRunning) {
            send(QStringLiteral("quit"));
            if (!process.waitForFinished(8000))
                process.kill();
            process.waitForFinished(2000);
        }
    }

    QString name() const { return kind == Kind::Sipcli ? QStringLiteral("corvane-sipcli") : QStringLiteral("browser"); }
    void send(const QString &command) { process.write(command.toUtf8() + '\n'); }

    /// Where the current test's lines start.
    void markStart() { mark = lines.size(); }

    // Returns matching lines from the mark onwards, oldest first; an empty type matches any.
    // Events from earlier rows lie before the mark, so an old "ended" cannot satisfy a wait in the
    // current test.
    QList<QJsonObject> since(const QString &event, const QString &type = QString()) const
    {
        QList<QJsonObject> out;
        for (qsizetype i = mark; i < lines.size(); ++i) {
            const QJsonObject &o = lines.at(i);
            if (o.value(QStringLiteral("event")).toString() == event
                && (type.isEmpty() || o.value(QStringLiteral("type")).toString() == type))
                out.append(o);
        }
        return out;
    }
    bool has(const QString &event, const QString &type = QString()) const { return !since(event, type).isEmpty(); }
    bool hasCallEvent(const QString &type) const { return has(QStringLiteral("call"), type); }
    // The type under which each peer announces an incoming call: corvane-sipcli and JsSIP use
    // different words for the same moment.
    QString incomingCallType() const
    {
        return kind == Kind::Sipcli ? QStringLiteral("call initiation") : QStringLiteral("newRTCSession");
    }

    /// The latest statistics line of this test, in one shape for both peers.
    Media media() const
    {
        // Without a statistics line since the mark this gives -1 for both counters and no pair.
        const auto stats = since(QStringLiteral("stats"));
        return stats.isEmpty() ? Media{} : mediaOf(stats.last());
    }
    Media mediaOf(const QJsonObject &line) const
    {
        Media m;
        // The browser driver prints flat totals with both addresses, while corvane-sipcli prints
        // an array of separate reports that has to be pieced together below.
        if (kind == Kind::Browser) {
            m.in = line.value(QStringLiteral("inboundPackets")).toInteger();
            m.out = line.value(QStringLiteral("outboundPackets")).toInteger();
            m.pair = {line.value(QStringLiteral("localAddress")).toString(),
                      line.value(QStringLiteral("remoteAddress")).toString()};
            return m;
        }
        // The pair report names its candidates by id and may come before them in the array, so
        // addresses are collected here and looked up after the loop.
        QHash<QString, QString> candidates;
        QString localId;
        QString remoteId;
        for (const auto &v : line.value(QStringLiteral("reports")).toArray()) {
            const QJsonObject r = v.toObject();
            const QString type = r.value(QStringLiteral("type")).toString();
            if (type == u"inbound-rtp")
                m.in = qint64(r.value(QStringLiteral("packetsReceived")).toDouble());
            else if (type == u"outbound-rtp")
                m.out = qint64(r.value(QStringLiteral("packetsSent")).toDouble());
            else if (type == u"local-candidate" || type == u"remote-candidate")
                candidates.insert(r.value(QStringLiteral("id")).toString(), r.value(QStringLiteral("address")).toString());
            else if (type == u"candidate-pair" && r.value(QStringLiteral("selected")).toBool()) {
                localId = r.value(QStringLiteral("localCandidateId")).toString();
                remoteId = r.value(QStringLiteral("remoteCandidateId")).toString();
            }
        }
        if (!localId.isEmpty())
            m.pair = {candidates.value(localId), candidates.value(remoteId)};
        return m;
    }
    /// Lines printed since the mark, for failure messages.
    QString transcript() const
    {
        QStringList out;
        for (qsizetype i = mark; i < lines.size(); ++i) {
            const QJsonObject &o = lines.at(i);
            // Statistics lines are cut down to a time and two counters, because the full report
            // arrays would bury the call events in a failure message.
            if (o.value(QStringLiteral("event")).toString() != u"stats") {
                out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
            } else {
                const Media m = mediaOf(o);
                out << QStringLiteral("stats %1 in=%2 out=%3")
                           .arg(o.value(o.contains(QStringLiteral("t")) ? QStringLiteral("t") : QStringLiteral("time"))
                                    .toVariant().toString())
                           .arg(m.in)
                           .arg(m.out);
            }
        }
        return name() + QStringLiteral(":\n  ") + out.join(QStringLiteral("\n  "));
    }

    Kind kind;
    QString user;
    QProcess process;
    QList<QJsonObject> lines;
    QString stderrText;
    // An index into lines, not a count of new ones. Older lines are kept but skipped by since and
    // transcript.
    qsizetype mark = 0;
};

/// Waits `ms` while the event loop keeps reading the peers.
void settle(int ms)
{
    QTest::qWait(ms);
}
} // namespace

class TstInteropBrowser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void callWithAudioBothWays_data();
    void callWithAudioBothWays();
    void holdAndUnhold_data();
    void holdAndUnhold();
    void dtmf_data();
    void dtmf();

private:
    // Any name other than "sipcli" yields the browser, so a misspelt data row would silently pick
    // it.
    Peer *peer(const QString &name) const { return name == u"sipcli" ? m_sipcli.get() : m_browser.get(); }
    Peer *other(const Peer *p) const { return p == m_sipcli.get() ? m_browser.get() : m_sipcli.get(); }
    /// Caller calls the other peer, which answers; both confirmed, audio both ways.
    bool establish(Peer *caller);
    bool audioRisesBothWays();
    void verifyLocalPair(const Peer *p) const;

    std::unique_ptr<Peer> m_sipcli;
    std::unique_ptr<Peer> m_browser;
};

void TstInteropBrowser::initTestCase()
{
    const QString netns = qEnvironmentVariable("CORVANE_INTEROP_NETNS");
    if (netns == u"private") {
        // Nothing but loopback in here.
        // (/proc/self/net follows the namespace; /sys/class/net is the host's mount.)
        QFile dev(QStringLiteral("/proc/self/net/dev"));
        QVERIFY(dev.open(QIODevice::ReadOnly));
        QStringList interfaces;
        // An interface line looks like "lo: 0 0 ..." and gives "lo"; the two header lines of this
        // table have no colon and drop out.
        for (const QByteArray &line : dev.readAll().split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0)
                interfaces << QString::fromUtf8(line.left(colon)).trimmed();
        }
        QCOMPARE(interfaces, QStringList{QStringLiteral("lo")});
        qInfo("network: private namespace with only loopback");
    } else {
        // Running without the namespace is allowed, but verifyLocalPair then applies its looser
        // address check.
        qWarning("network: NO private namespace (%s); running on the host network, both peers offering 127.0.0.1 only",
                 qPrintable(netns.isEmpty() ? QStringLiteral("not run through run_isolated.sh") : netns));
    }
    QVERIFY2(!kamailioEndpoint().isEmpty(), "Kamailio did not start (endpoint.env missing)");
    QVERIFY(QFile::exists(qEnvironmentVariable("CORVANE_SIPCLI")));
    QVERIFY2(QFile::exists(qEnvironmentVariable("CORVANE_INTEROP_NODE_DIR") + QStringLiteral("/jssip.bundle.js")),
             "JsSIP bundle missing: the interop_peers fixture did not install it");

    // Both processes are started before either is waited for, so Chromium's slow start overlaps
    // with the registration of corvane-sipcli.
    m_sipcli = std::make_unique<Peer>(Peer::Kind::Sipcli, QStringLiteral("alice"));
    m_browser = std::make_unique<Peer>(Peer::Kind::Browser, QStringLiteral("bob"));
    QTRY_VERIFY2_WITH_TIMEOUT(m_sipcli->has(QStringLiteral("registered")), qPrintable(m_sipcli->transcript()), kWaitMs);
    // The browser's standard error is added here because a Chromium that fails to launch may print
    // no JSON at all.
    QTRY_VERIFY2_WITH_TIMEOUT(m_browser->has(QStringLiteral("registered")),
                              qPrintable(m_browser->transcript() + m_browser->stderrText), kStartMs);
    const auto browser = m_browser->since(QStringLiteral("browser"));
    if (!browser.isEmpty())
        qInfo("browser: Chromium %s", qPrintable(browser.first().value(QStringLiteral("version")).toString()));
}

// Runs before each data row, so a row sees neither the registration lines nor the calls of earlier
// rows.
void TstInteropBrowser::init()
{
    m_sipcli->markStart();
    m_browser->markStart();
}

void TstInteropBrowser::cleanup()
{
    // Leave no call behind for the next row.
    for (Peer *p : {m_sipcli.get(), m_browser.get()}) {
        // Only a call that was confirmed and has not finished is hung up. A test that ended its
        // own call, such as callWithAudioBothWays, passes through here without sending anything.
        if (p->hasCallEvent(QStringLiteral("confirmed")) && !p->hasCallEvent(QStringLiteral("ended"))
            && !p->hasCallEvent(QStringLiteral("failed"))) {
            p->send(QStringLiteral("hangup"));
            QTRY_VERIFY_WITH_TIMEOUT(p->hasCallEvent(QStringLiteral("ended")), kWaitMs);
        }
    }
    if (QTest::currentTestFailed()) {
        qInfo("%s", qPrintable(m_sipcli->transcript()));
        qInfo("%s", qPrintable(m_browser->transcript()));
    }
    // Gives late lines of this row time to arrive before init moves the mark, so that they do not
    // count towards the next row.
    settle(300);
}

void TstInteropBrowser::cleanupTestCase()
{
    m_browser.reset();
    m_sipcli.reset();
}

// Relies on the mark: it looks for events since the start of the row, so a second call in the same
// row would be satisfied by the first one's events. Returns false on a timeout and leaves the
// reporting to the caller, which has the transcripts.
bool TstInteropBrowser::establish(Peer *caller)
{
    Peer *callee = other(caller);
    caller->send(QStringLiteral("call ") + callee->user);
    // The answer must not be sent before the callee has reported the call, or there would be
    // nothing for it to answer. The lambda is polled while the event loop reads the peers.
    if (!QTest::qWaitFor([&] { return callee->hasCallEvent(callee->incomingCallType()); }, kWaitMs))
        return false;
    callee->send(QStringLiteral("answer"));
    return QTest::qWaitFor([&] {
        return caller->hasCallEvent(QStringLiteral("confirmed")) && callee->hasCallEvent(QStringLiteral("confirmed"));
    }, kWaitMs);
}

// Compares fresh statistics with a baseline taken on entry, so it proves that audio flows now and
// not merely that it once did. All four counters have to rise by more than 25 packets in the same
// check: from 400 a counter must reach 426, and from -1, taken as 0, it must reach 26.
bool TstInteropBrowser::audioRisesBothWays()
{
    const Media a = m_sipcli->media();
    const Media b = m_browser->media();
    return QTest::qWaitFor([&] {
        const Media a2 = m_sipcli->media();
        const Media b2 = m_browser->media();
        return a2.in > qMax<qint64>(a.in, 0) + 25 && a2.out > qMax<qint64>(a.out, 0) + 25
            && b2.in > qMax<qint64>(b.in, 0) + 25 && b2.out > qMax<qint64>(b.out, 0) + 25;
    }, kWaitMs);
}

/// The selected ICE pair is 127.0.0.1 at both ends. Without a private
/// namespace, Chromium also gathers on the machine's other interfaces (it
/// cannot be limited to loopback), so there an address of this machine's own
/// is let through, loudly: such packets are delivered locally too.
void TstInteropBrowser::verifyLocalPair(const Peer *p) const
{
    const QStringList pair = p->media().pair;
    // Fails when no pair has been reported. The check macros return only from this helper, so the
    // test that called it has to look at currentTestFailed itself.
    QCOMPARE(pair.size(), 2);
    const bool isolated = qEnvironmentVariable("CORVANE_INTEROP_NETNS") == u"private";
    const auto own = QNetworkInterface::allAddresses();
    for (const QString &address : pair) {
        if (address == u"127.0.0.1")
            continue;
        QVERIFY2(!isolated, qPrintable(p->name() + QStringLiteral(" paired with ") + pair.join(u' ')));
        QVERIFY2(std::any_of(own.cbegin(), own.cend(), [&](const QHostAddress &a) { return a.toString() == address; }),
                 qPrintable(p->name() + QStringLiteral(" paired with a foreign address ") + address));
        qWarning("%s pairs with %s, an address of this machine (no private namespace)", qPrintable(p->name()),
                 qPrintable(address));
    }
}

void TstInteropBrowser::callWithAudioBothWays_data()
{
    QTest::addColumn<QString>("caller");
    QTest::newRow("corvane-sipcli calls the browser") << "sipcli";
    QTest::newRow("the browser calls corvane-sipcli") << "browser";
}

void TstInteropBrowser::callWithAudioBothWays()
{
    QFETCH(QString, caller);
    Peer *from = peer(caller);
    Peer *to = other(from);
    QVERIFY2(establish(from), qPrintable(from->transcript() + u'\n' + to->transcript()));

    // Audio both ways, counted by each side, over loopback only.
    QVERIFY2(audioRisesBothWays(), qPrintable(from->transcript() + u'\n' + to->transcript()));
    verifyLocalPair(m_sipcli.get());
    verifyLocalPair(m_browser.get());
    // A failure inside verifyLocalPair has not left this function, so the test stops here and
    // leaves the hangup to cleanup.
    if (QTest::currentTestFailed())
        return;

    // The caller hangs up; the callee sees the remote end it.
    from->send(QStringLiteral("hangup"));
    QTRY_VERIFY_WITH_TIMEOUT(to->hasCallEvent(QStringLiteral("ended")), kWaitMs);
    // "remote" shows that the callee learned of the hangup through signalling and did not end the
    // call by itself.
    QCOMPARE(to->since(QStringLiteral("call"), QStringLiteral("ended")).first().value(QStringLiteral("originator")).toString(),
             QStringLiteral("remote"));
    QTRY_VERIFY_WITH_TIMEOUT(from->hasCallEvent(QStringLiteral("ended")), kWaitMs);
    QVERIFY(!from->hasCallEvent(QStringLiteral("failed")) && !to->hasCallEvent(QStringLiteral("failed")));
}

void TstInteropBrowser::holdAndUnhold_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<QString>("holder");
    // Caller and holder vary independently, so each peer holds both a call it placed and one it
    // answered.
    QTest::newRow("corvane-sipcli calls and holds") << "sipcli" << "sipcli";
    QTest::newRow("corvane-sipcli calls, the browser holds") << "sipcli" << "browser";
    QTest::newRow("the browser calls and holds") << "browser" << "browser";
    QTest::newRow("the browser calls, corvane-sipcli holds") << "browser" << "sipcli";
}

void TstInteropBrowser::holdAndUnhold()
{
    QFETCH(QString, caller);
    QFETCH(QString, holder);
    Peer *h = peer(holder);
    Peer *held = other(h);
    QVERIFY2(establish(peer(caller)), qPrintable(h->transcript() + u'\n' + held->transcript()));
    QVERIFY2(audioRisesBothWays(), qPrintable(h->transcript() + u'\n' + held->transcript()));

    // Hold: both sides report it, and the held side stops sending to the holder.
    h->send(QStringLiteral("hold"));
    QTRY_VERIFY2_WITH_TIMEOUT(h->hasCallEvent(QStringLiteral("hold")) && held->hasCallEvent(QStringLiteral("hold")),
                              qPrintable(h->transcript() + u'\n' + held->transcript()), kWaitMs);
    QCOMPARE(held->since(QStringLiteral("call"), QStringLiteral("hold")).first().value(QStringLiteral("originator")).toString(),
             QStringLiteral("remote"));
    // Four reporting intervals plus a margin, 4 * 250 + 300 = 1300 ms, so the baselines below come
    // from reports made after the hold took effect.
    settle(4 * kStatsMs + 300); // counters catch up, stragglers arrive
    const Media before = h->media();
    const qint64 heldSentBefore = held->media().out;
    settle(1500);
    // The 1.5 seconds span about six reports. Two packets are tolerated as stragglers; audio still
    // flowing at, say, one packet per 20 ms would add about 75. Only the direction from the held
    // side to the holder is checked.
    QVERIFY2(h->media().in - before.in <= 2,
             qPrintable(QStringLiteral("%1 still receives on hold: %2 -> %3").arg(h->name()).arg(before.in).arg(h->media().in)));
    QVERIFY2(held->media().out - heldSentBefore <= 2,
             qPrintable(QStringLiteral("%1 still sends while held: %2 -> %3")
                            .arg(held->name()).arg(heldSentBefore).arg(held->media().out)));

    // Unhold: reported on both sides, and audio flows both ways again.
    h->send(QStringLiteral("unhold"));
    QTRY_VERIFY2_WITH_TIMEOUT(h->hasCallEvent(QStringLiteral("unhold")) && held->hasCallEvent(QStringLiteral("unhold")),
                              qPrintable(h->transcript() + u'\n' + held->transcript()), kWaitMs);
    // Takes its own new baseline, so packets counted before the hold do not help it pass.
    QVERIFY2(audioRisesBothWays(), qPrintable(h->transcript() + u'\n' + held->transcript()));
}

void TstInteropBrowser::dtmf_data()
{
    QTest::addColumn<QString>("sender");
    QTest::addColumn<QString>("command");
    // Its form picks the check in dtmf(): plain tones are compared one by one, an "info:" prefix
    // asks for a SIP INFO message, and an empty string skips the receiving side.
    QTest::addColumn<QString>("expected"); // what corvane-sipcli prints, in order

    // RFC 4733 events from the browser's RTCDTMFSender, decoded by our engine.
    QTest::newRow("browser, RFC 4733") << "browser" << "dtmf 159# rfc2833" << "159#";
    // JsSIP's default transport: SIP INFO with application/dtmf-relay.
    QTest::newRow("browser, SIP INFO") << "browser" << "dtmf 7 info" << "info:7";
    // The browser cannot show received RFC 4733 events: the call must survive
    // ours and the audio keep flowing.
    QTest::newRow("corvane-sipcli, RFC 4733") << "sipcli" << "dtmf 123#" << "";
}

void TstInteropBrowser::dtmf()
{
    QFETCH(QString, sender);
    QFETCH(QString, command);
    QFETCH(QString, expected);
    // corvane-sipcli places the call in every row; only the sender of the tones changes.
    QVERIFY2(establish(m_sipcli.get()), qPrintable(m_sipcli->transcript() + u'\n' + m_browser->transcript()));
    QVERIFY2(audioRisesBothWays(), qPrintable(m_sipcli->transcript() + u'\n' + m_browser->transcript()));

    peer(sender)->send(command);
    // Waits for the sender's own confirmation first, so an error it printed before that is already
    // among its lines when the next check looks.
    QTRY_VERIFY_WITH_TIMEOUT(peer(sender)->has(QStringLiteral("dtmfSent")), kWaitMs);
    QVERIFY2(!peer(sender)->has(QStringLiteral("error")), qPrintable(peer(sender)->transcript()));

    if (expected.startsWith(u"info:")) {
        QTRY_VERIFY_WITH_TIMEOUT(m_sipcli->has(QStringLiteral("info")), kWaitMs);
        const QJsonObject info = m_sipcli->since(QStringLiteral("info")).first();
        QCOMPARE(info.value(QStringLiteral("contentType")).toString(), QStringLiteral("application/dtmf-relay"));
        // mid(5) drops the "info:" prefix, so "info:7" looks for "Signal=7" in the message body.
        QVERIFY2(info.value(QStringLiteral("body")).toString().contains(QStringLiteral("Signal=") + expected.mid(5)),
                 qPrintable(info.value(QStringLiteral("body")).toString()));
    } else if (!expected.isEmpty()) {
        // Each tone once, in order.
        QTRY_COMPARE_WITH_TIMEOUT(m_sipcli->since(QStringLiteral("dtmf")).size(), expected.size(), kWaitMs);
        // One "dtmf" line is expected per character, four for "159#". Joining the tones then
        // checks their order, which the count alone would not.
        QString tones;
        for (const auto &o : m_sipcli->since(QStringLiteral("dtmf")))
            tones += o.value(QStringLiteral("tone")).toString();
        QCOMPARE(tones, expected);
        // A tone reported twice might show up late, so the count is taken again after a pause and
        // must not have grown.
        settle(500);
        QCOMPARE(m_sipcli->since(QStringLiteral("dtmf")).size(), expected.size());
    }

    // The call is still up and carries audio both ways after the tones.
    settle(1500);
    // The baseline is read after the tones and the pause, so this shows audio running afterwards
    // and not just before.
    QVERIFY2(audioRisesBothWays(), qPrintable(m_sipcli->transcript() + u'\n' + m_browser->transcript()));
    for (Peer *p : {m_sipcli.get(), m_browser.get()})
        QVERIFY2(!p->hasCallEvent(QStringLiteral("ended")) && !p->hasCallEvent(QStringLiteral("failed")),
                 qPrintable(p->transcript()));
}

// Supplies a QCoreApplication without any GUI; its event loop is what delivers the output of both
// processes during the waits.
QTEST_GUILESS_MAIN(TstInteropBrowser)
#include "tst_interop_browser.moc"
