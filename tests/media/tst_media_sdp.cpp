// Wire rewrites of session descriptions (hold directions, telephone events,
// candidates and default address in re-offers, DTLS roles).

#include "SdpRewriter.h"

#include <QTest>

using namespace corvane::media;
using corvane::sip::MediaDirection;

// Feeds session descriptions as plain text to the SDP rewrite functions and checks the text or
// value that comes back, without creating a media session. A fixed re-offer is the usual starting
// point; tests vary it by string replacement, rewrite it and read the result back with the
// matching query function. Several tests apply a rewrite twice or to text that needs no change,
// because rewrites must leave finished descriptions as they are. Candidates have to be added
// before a default address can be chosen from them. Declaring the direction enum as a metatype
// lets the data tables carry it.
Q_DECLARE_METATYPE(MediaDirection)

namespace {

// SDP lines end in CRLF, while the literals here use a bare line feed. Text that already has CRLF
// must not be passed in, since its carriage returns would be doubled.
QString crlf(const char *lines) { return QString::fromLatin1(lines).replace(QLatin1String("\n"), QLatin1String("\r\n")); }

// What webrtcbin produces for a re-offer: placeholder address, no candidates.
const QString kReoffer = crlf(
    "v=0\n"
    "o=- 1 2 IN IP4 0.0.0.0\n"
    "s=-\n"
    "t=0 0\n"
    "a=group:BUNDLE audio0\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111\n"
    "c=IN IP4 0.0.0.0\n"
    "a=setup:actpass\n"
    "a=ice-ufrag:u\n"
    "a=ice-pwd:p\n"
    "a=rtcp-mux\n"
    "a=sendrecv\n"
    "a=rtpmap:111 OPUS/48000/2\n"
    "a=rtcp-fb:111 transport-cc\n"
    "a=mid:audio0\n");

// Cuts the text at the first m= line. For the re-offer above, the session part is the five lines
// from v= to a=group and the media part is the rest. Without an m= line the session part is the
// whole text and the media part is empty.
QStringList sectionLines(const QString &sdp, bool media)
{
    const QStringList lines = sdp.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    qsizetype m = 0;
    while (m < lines.size() && !lines[m].startsWith(QLatin1String("m=")))
        ++m;
    return media ? lines.mid(m) : lines.mid(0, m);
}

int countDirectionLines(const QStringList &lines)
{
    // Each comparison is 0 or 1 and a line can equal just one of the four words, so a line adds
    // one at most.
    int n = 0;
    for (const QString &l : lines)
        n += l == "a=sendrecv" || l == "a=sendonly" || l == "a=recvonly" || l == "a=inactive";
    return n;
}

// Gives QCOMPARE text to compare and print instead of a bare enum. The table is indexed by the
// enum's integer value, so it must follow the order of the enumerators and grow with them; the
// index is not checked.
const char *name(MediaDirection d)
{
    static const char *const names[] = {"sendrecv", "sendonly", "recvonly", "inactive"};
    return names[int(d)];
}

} // namespace

class TestMediaSdp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void directionIsRewrittenInTheAudioSection_data()
    {
        QTest::addColumn<QString>("sdp");
        QTest::addColumn<MediaDirection>("before");
        QTest::addColumn<MediaDirection>("wanted");
        QString sessionLevel = kReoffer;
        // Moves the direction out of the audio section: the line after t= is then the only one,
        // and the section inherits it.
        sessionLevel.replace("a=sendrecv\r\n", "").replace("t=0 0\r\n", "t=0 0\r\na=sendonly\r\n");
        QString none = kReoffer;
        none.replace("a=sendrecv\r\n", "");
        QTest::newRow("media level") << kReoffer << MediaDirection::sendRecv << MediaDirection::sendOnly;
        QTest::newRow("session level only") << sessionLevel << MediaDirection::sendOnly << MediaDirection::sendRecv;
        QTest::newRow("absent means sendrecv") << none << MediaDirection::sendRecv << MediaDirection::inactive;
        // Replacing works in place, so the constant is copied first.
        QTest::newRow("back to sendrecv") << QString(kReoffer).replace("a=sendrecv", "a=recvonly")
                                          << MediaDirection::recvOnly << MediaDirection::sendRecv;
    }

    void directionIsRewrittenInTheAudioSection()
    {
        QFETCH(QString, sdp);
        QFETCH(MediaDirection, before);
        QFETCH(MediaDirection, wanted);
        QCOMPARE(name(sdp::direction(sdp)), name(before));
        const QString out = sdp::withDirection(sdp, wanted);
        QCOMPARE(name(sdp::direction(out)), name(wanted));
        // Reading the direction back would not reveal a stale duplicate, so the lines are counted
        // too. In the session-level row the old a=sendonly must vanish and one a=sendrecv must
        // appear under m=audio, written out although it is the default.
        QCOMPARE(countDirectionLines(sectionLines(out, false)), 0);
        QCOMPARE(countDirectionLines(sectionLines(out, true)), 1);
        QVERIFY(out.endsWith("\r\n"));
    }

    void answerDirectionMirrorsTheOffer_data()
    {
        QTest::addColumn<MediaDirection>("wanted");
        QTest::addColumn<MediaDirection>("offered");
        QTest::addColumn<MediaDirection>("answer");
        // The answer sends only if we want to send and the offerer receives, and receives only if
        // we want to receive and the offerer sends. When both hold, our sendonly rules out
        // receiving and theirs rules out sending, which leaves inactive.
        QTest::newRow("plain") << MediaDirection::sendRecv << MediaDirection::sendRecv << MediaDirection::sendRecv;
        QTest::newRow("we are held") << MediaDirection::sendRecv << MediaDirection::sendOnly << MediaDirection::recvOnly;
        QTest::newRow("peer only listens") << MediaDirection::sendRecv << MediaDirection::recvOnly << MediaDirection::sendOnly;
        QTest::newRow("both hold") << MediaDirection::sendOnly << MediaDirection::sendOnly << MediaDirection::inactive;
        QTest::newRow("we hold") << MediaDirection::sendOnly << MediaDirection::sendRecv << MediaDirection::sendOnly;
        QTest::newRow("peer inactive") << MediaDirection::sendRecv << MediaDirection::inactive << MediaDirection::inactive;
    }

    void answerDirectionMirrorsTheOffer()
    {
        QFETCH(MediaDirection, wanted);
        QFETCH(MediaDirection, offered);
        QFETCH(MediaDirection, answer);
        QCOMPARE(name(sdp::answerDirection(wanted, offered)), name(answer));
    }

    void payloadTypesAreFoundByEncoding_data()
    {
        QTest::addColumn<QString>("rtpmap");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("pt");
        // Encoding names match regardless of case, but the clock rate must agree: telephone events
        // at 8000 do not satisfy a search for 48000. No match gives -1.
        QTest::newRow("browser lower case") << "a=rtpmap:109 opus/48000/2" << "OPUS" << 48000 << 109;
        QTest::newRow("telephone-event 48k") << "a=rtpmap:126 telephone-event/48000" << "telephone-event" << 48000 << 126;
        QTest::newRow("telephone-event 8k is not ours") << "a=rtpmap:101 telephone-event/8000" << "telephone-event" << 48000 << -1;
        QTest::newRow("absent") << "a=rtpmap:0 PCMU/8000" << "opus" << 48000 << -1;
    }

    void payloadTypesAreFoundByEncoding()
    {
        QFETCH(QString, rtpmap);
        QFETCH(QString, encoding);
        QFETCH(int, rate);
        QFETCH(int, pt);
        QString text = kReoffer;
        // Only the rtpmap line changes and the m= line still lists 111, so the first row finds 109
        // only if the lookup goes by rtpmap.
        text.replace("a=rtpmap:111 OPUS/48000/2", rtpmap);
        QCOMPARE(sdp::payloadType(text, encoding, rate), pt);
    }

    void telephoneEventIsAddedOnce()
    {
        const QString once = sdp::withTelephoneEvent(kReoffer, 101);
        // The new type has to appear in the format list as well as in its own rtpmap and fmtp
        // lines; a peer ignores attributes for a type that m= does not list.
        QVERIFY(once.contains("m=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\n"));
        QVERIFY(once.contains("a=rtpmap:101 telephone-event/48000\r\na=fmtp:101 0-16\r\n"));
        QCOMPARE(sdp::payloadType(once, "telephone-event", 48000), 101);
        QCOMPARE(sdp::withTelephoneEvent(once, 101), once);
        QCOMPARE(sdp::withTelephoneEvent(once, 126), once);  // already negotiated under 101
        // A payload type that is taken is never reused.
        QCOMPARE(sdp::withTelephoneEvent(kReoffer, 111), kReoffer);
    }

    void reofferGetsCandidatesAndDefaultAddress_data()
    {
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        const QString host = "candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host";
        const QString host2 = "candidate:2 1 UDP 2015364095 127.0.0.2 40002 typ host";
        const QString rtcp = "candidate:1 2 UDP 2015363326 127.0.0.1 40001 typ host";
        const QString tcp = "candidate:3 1 TCP 1015363327 127.0.0.3 9 typ host tcptype active";
        // This relay's priority, 15363327, is far below the host's 2015363327, yet its row expects
        // it to win: the candidate type is weighed before the priority, which only decides between
        // equals.
        const QString relay = "candidate:4 1 UDP 15363327 198.51.100.7 50000 typ relay raddr 0.0.0.0 rport 0";
        QTest::newRow("host") << QStringList{host} << "127.0.0.1" << 40000;
        QTest::newRow("highest priority host") << QStringList{host, host2} << "127.0.0.2" << 40002;
        QTest::newRow("rtcp and tcp are skipped") << QStringList{tcp, rtcp, host} << "127.0.0.1" << 40000;
        QTest::newRow("relay before host") << QStringList{host, relay} << "198.51.100.7" << 50000;
    }

    void reofferGetsCandidatesAndDefaultAddress()
    {
        QFETCH(QStringList, candidates);
        QFETCH(QString, address);
        QFETCH(int, port);
        QVERIFY(sdp::candidates(kReoffer).isEmpty());
        // The inner call must come first, because the default is picked from the candidates
        // already in the text.
        const QString out = sdp::withDefaultCandidate(sdp::withCandidates(kReoffer, candidates));
        QCOMPARE(sdp::candidates(out), candidates);
        QVERIFY(out.contains("a=end-of-candidates\r\n"));
        QVERIFY2(out.contains(QStringLiteral("m=audio %1 UDP/TLS/RTP/SAVPF 111\r\n").arg(port)), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("c=IN IP4 %1\r\n").arg(address)));
        QVERIFY(!out.contains("c=IN IP4 0.0.0.0"));
        QVERIFY(out.startsWith("v=0\r\no=- 1 2 IN IP4 0.0.0.0\r\n"));
    }

    void rewritesLeaveRealAddressesAlone()
    {
        const QStringList cands{"candidate:1 1 UDP 2015363327 127.0.0.1 40000 typ host"};
        const QString withCands = sdp::withCandidates(kReoffer, cands);
        // Candidates are not added twice.
        QCOMPARE(sdp::withCandidates(withCands, cands), withCands);
        // An address that is already real stays.
        QString real = withCands;
        real.replace("m=audio 9 ", "m=audio 41000 ").replace("c=IN IP4 0.0.0.0", "c=IN IP4 127.0.0.9");
        QCOMPARE(sdp::withDefaultCandidate(real), real);
        // A rejected section stays rejected.
        QString rejected = withCands;
        // In SDP, port 0 rejects the media section; writing the candidate's port there would
        // revive it.
        rejected.replace("m=audio 9 ", "m=audio 0 ");
        QVERIFY(sdp::withDefaultCandidate(rejected).contains("m=audio 0 "));
        // Without candidates nothing can be chosen.
        QCOMPARE(sdp::withDefaultCandidate(kReoffer), kReoffer);
    }

    void setupRoleIsReadAndRewritten()
    {
        QCOMPARE(sdp::setupRole(kReoffer), QStringLiteral("actpass"));
        const QString passive = sdp::withSetupRole(kReoffer, "passive");
        QCOMPARE(sdp::setupRole(passive), QStringLiteral("passive"));
        // The old role must be replaced, since a second setup line would leave the DTLS role
        // ambiguous.
        QCOMPARE(passive.count("a=setup:"), 1);
    }
};

QTEST_GUILESS_MAIN(TestMediaSdp)
#include "tst_media_sdp.moc"
