// Digest authentication: the RFC worked examples and the retry rules.

#include "Auth.h"

#include <QTest>

using namespace corvane::sip;

// Tests digest authentication on three levels: the bare response computation, the challenge
// parser, and the client that answers a 401 or 407 by adding a header to the request. The
// computation is first pinned to known results and then serves as the reference for what the
// client sends. DigestClient keeps state between authorize() calls, so the order of the calls
// within a test matters and each test builds its own client. Nothing here touches the network.
class TstSipDigest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rfcExamples_data();
    void rfcExamples();
    void parsesChallenges();
    void answersAndCountsNonces();
    void refusesSecondChallengeUnlessStale();
};

// Method, URI and nonce count are the same for all rows and are set in rfcExamples(). The password
// is hashed exactly as written, and its spacing and capitals differ between the rows, so making
// them uniform would break the expected responses.
void TstSipDigest::rfcExamples_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("realm");
    QTest::addColumn<QString>("nonce");
    QTest::addColumn<QString>("cnonce");
    QTest::addColumn<QString>("qop");
    QTest::addColumn<QString>("response");

    // RFC 2617 section 3.5.
    QTest::newRow("RFC 2617") << "Mufasa" << "Circle Of Life" << "testrealm@host.com"
                              << "dcd98b7102dd2f0e8b11d0f600bfb0c093" << "0a4f113b" << "auth"
                              << "6629fae49393a05397450978507c4ef1";
    // RFC 7616 section 3.9.1, MD5.
    QTest::newRow("RFC 7616 MD5") << "Mufasa" << "Circle of Life" << "http-auth@example.org"
                                  << "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v"
                                  << "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ" << "auth"
                                  << "8ca523f5e9506fed4657c9700eebdbec";
    // RFC 2069 form (no qop), same inputs as RFC 2617's example.
    QTest::newRow("no qop") << "Mufasa" << "CircleOfLife" << "testrealm@host.com"
                            << "dcd98b7102dd2f0e8b11d0f600bfb0c093" << "" << ""
                            << "1949323746fe6a43ef61f9606e7febea";
}

void TstSipDigest::rfcExamples()
{
    DigestInput in;
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(QString, realm);
    QFETCH(QString, nonce);
    QFETCH(QString, cnonce);
    QFETCH(QString, qop);
    in.username = username;
    in.password = password;
    in.realm = realm;
    in.nonce = nonce;
    in.cnonce = cnonce;
    // An empty value selects the older form, which leaves the nonce count and cnonce out of the
    // hash.
    in.qop = qop;
    // Hashed as text, so the leading zeros count.
    in.nc = QStringLiteral("00000001");
    in.method = QStringLiteral("GET");
    in.uri = QStringLiteral("/dir/index.html");
    QTEST(digestResponse(in), "response");
}

void TstSipDigest::parsesChallenges()
{
    // One header packs several awkward forms: a space before a comma, a comma inside quotes, an
    // escaped quote and an upper-case TRUE.
    const auto c = DigestChallenge::parse(
        QStringLiteral("Digest realm=\"sip.example.com\",qop=\"auth,auth-int\" ,nonce=\"a\\\"b\", opaque=\"o1\", "
                       "stale=TRUE, algorithm=MD5"));
    QVERIFY(c);
    QCOMPARE(c->realm, QStringLiteral("sip.example.com"));
    // The backslash is removed: a\"b on the wire reads back as a"b.
    QCOMPARE(c->nonce, QStringLiteral("a\"b"));
    // The quoted comma separates the two options and does not end the parameter.
    QCOMPARE(c->qop, (QStringList{QStringLiteral("auth"), QStringLiteral("auth-int")}));
    QCOMPARE(c->opaque, QStringLiteral("o1"));
    QVERIFY(c->stale);
    // Another scheme is refused even though its realm is well formed.
    QVERIFY(!DigestChallenge::parse(QStringLiteral("Basic realm=\"x\"")));
    QVERIFY(!DigestChallenge::parse(QStringLiteral("Digest realm=\"x\"")));  // no nonce
}

namespace {
// Builds the server's refusal. 407 comes from a proxy and uses its own header name; any other code
// gets WWW-Authenticate.
Message challenge(int code, const QString &value)
{
    Message m = Message::response(code);
    m.addHeader(code == 407 ? QStringLiteral("Proxy-Authenticate") : QStringLiteral("WWW-Authenticate"), value);
    return m;
}

// Reads one parameter, quoted or not, up to the next quote or comma; a missing one gives an empty
// string. The space or comma required in front keeps "nonce" from matching inside "cnonce". The
// name goes into the pattern unescaped, so pass plain words only.
QString param(const QString &header, const QString &name)
{
    const QRegularExpression re(QStringLiteral("[ ,]%1=\"?([^\",]*)").arg(name));
    return re.match(header).captured(1);
}
} // namespace

void TstSipDigest::answersAndCountsNonces()
{
    DigestClient client({QStringLiteral("alice"), QStringLiteral("pw")});
    Message request = Message::request(QStringLiteral("INVITE"), *Uri::parse(QStringLiteral("sip:bob@example.com")));
    QVERIFY(client.authorize(request, challenge(407, QStringLiteral("Digest realm=\"r\", nonce=\"n1\", qop=\"auth\", opaque=\"op\""))));
    const QString header = request.header(QStringLiteral("Proxy-Authorization"));
    // A proxy challenge must be answered in the proxy header alone.
    QVERIFY(!request.hasHeader(QStringLiteral("Authorization")));
    QCOMPARE(param(header, QStringLiteral("nc")), QStringLiteral("00000001"));
    QCOMPARE(param(header, QStringLiteral("opaque")), QStringLiteral("op"));
    // The digest covers the request URI, so the header has to repeat it exactly.
    QCOMPARE(param(header, QStringLiteral("uri")), QStringLiteral("sip:bob@example.com"));
    QVERIFY(!header.contains(QStringLiteral("pw")));

    // The answer is the RFC computation over what was sent.
    DigestInput in;
    in.username = QStringLiteral("alice");
    in.password = QStringLiteral("pw");
    in.realm = QStringLiteral("r");
    in.nonce = QStringLiteral("n1");
    in.method = QStringLiteral("INVITE");
    in.uri = QStringLiteral("sip:bob@example.com");
    in.qop = QStringLiteral("auth");
    in.nc = QStringLiteral("00000001");
    // The client picks this value itself, so the test takes it from the header to redo the same
    // computation.
    in.cnonce = param(header, QStringLiteral("cnonce"));
    QCOMPARE(param(header, QStringLiteral("response")), digestResponse(in));

    // The same nonce again (stale retry) counts up.
    QVERIFY(client.authorize(request, challenge(407, QStringLiteral("Digest realm=\"r\", nonce=\"n1\", qop=\"auth\", stale=true"))));
    // The count belongs to the nonce: n1 was used once before, so this answer carries 2.
    QCOMPARE(param(request.header(QStringLiteral("Proxy-Authorization")), QStringLiteral("nc")), QStringLiteral("00000002"));
}

void TstSipDigest::refusesSecondChallengeUnlessStale()
{
    // No server checks this password; the refusal below follows purely from the sequence of
    // challenges.
    DigestClient client({QStringLiteral("alice"), QStringLiteral("wrong")});
    Message request = Message::request(QStringLiteral("REGISTER"), *Uri::parse(QStringLiteral("sip:example.com")));
    QVERIFY(client.authorize(request, challenge(401, QStringLiteral("Digest realm=\"r\", nonce=\"n1\", qop=\"auth\""))));
    // A stale nonce is answered again with the new nonce...
    QVERIFY(client.authorize(request, challenge(401, QStringLiteral("Digest realm=\"r\", nonce=\"n2\", qop=\"auth\", stale=true"))));
    // Proves that the header was rebuilt for n2 and not left over from the first answer.
    QCOMPARE(param(request.header(QStringLiteral("Authorization")), QStringLiteral("nonce")), QStringLiteral("n2"));
    // ...a fresh challenge after our answer means the credentials are wrong.
    QVERIFY(!client.authorize(request, challenge(401, QStringLiteral("Digest realm=\"r\", nonce=\"n3\", qop=\"auth\""))));
    // Unsupported algorithms are not answered.
    DigestClient other({QStringLiteral("a"), QStringLiteral("b")});
    // Uses a client that has answered nothing yet, so the refusal can only come from the
    // algorithm.
    QVERIFY(!other.authorize(request, challenge(401, QStringLiteral("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-512-256"))));
}

QTEST_GUILESS_MAIN(TstSipDigest)
#include "tst_digest.moc"
