// SIP message parsing and serialising against messages as real peers send them.

#include "corvane/sip/Message.h"

#include <QTest>

using namespace corvane::sip;

namespace {
// Pins down the SIP parser and serialiser, mostly with tables: whole messages that must parse,
// messages that must be refused with an error, then the smaller parts such as addresses, Via
// values, header lists and status phrases. QtTest pairs each "_data" slot with the test of the
// same name, which runs once per row. Text written with \n goes through crlf(), so it must not
// already contain \r\n, or the \r would be doubled. Content-Length values in such messages count
// the bytes after that conversion. The round-trip test ties parsing and writing together.
QByteArray crlf(const char *text)
{
    // Test messages are written with \n; the wire uses CRLF.
    QByteArray b(text);
    b.replace("\n", "\r\n");
    return b;
}
} // namespace

// Has no members, so the tests share no state and can run alone or in any order.
class TstSipMessage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parsesRealWorldMessages_data();
    void parsesRealWorldMessages();
    void refusesCorruptingMessages_data();
    void refusesCorruptingMessages();
    void roundTripKeepsEverything();
    void nameAddr_data();
    void nameAddr();
    void via_data();
    void via();
    void headerHelpers();
    void reasonPhrases_data();
    void reasonPhrases();
};

// `methodOrStatus` holds the method of a request or the decimal status code of a response;
// `isRequest` tells which. An empty `toTag` or `fromDisplay` means that the message has none.
void TstSipMessage::parsesRealWorldMessages_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("isRequest");
    QTest::addColumn<QString>("methodOrStatus");
    QTest::addColumn<QString>("callId");
    QTest::addColumn<int>("viaCount");
    QTest::addColumn<QString>("topBranch");
    QTest::addColumn<QString>("fromDisplay");
    QTest::addColumn<QString>("fromUser");
    QTest::addColumn<QString>("toTag");
    QTest::addColumn<QByteArray>("body");

    // Three Vias come from two lines, since the second line holds a comma list. The body is cut at
    // 8 bytes: "v=0" and CRLF make 5, "o=-" makes 8, so the final CRLF is dropped.
    QTest::newRow("INVITE from a browser over WSS, multiple Via and quoted name")
        << crlf("INVITE sip:bob@example.com SIP/2.0\n"
                "Via: SIP/2.0/WSS df7jal23ls0d.invalid;branch=z9hG4bKnashds7\n"
                "Via: SIP/2.0/UDP 10.0.0.1:5060;branch=z9hG4bK111;received=10.0.0.1, SIP/2.0/TCP 10.0.0.2;branch=z9hG4bK222\n"
                "Max-Forwards: 70\n"
                "To: <sip:bob@example.com>\n"
                "From: \"Alice \\\"Al\\\" Smith\" <sip:alice@example.com>;tag=1928301774\n"
                "Call-ID: a84b4c76e66710@pc33.example.com\n"
                "CSeq: 314159 INVITE\n"
                "Contact: <sip:alice@df7jal23ls0d.invalid;transport=ws>\n"
                "Content-Type: application/sdp\n"
                "Content-Length: 8\n"
                "\n"
                "v=0\no=-\n")
        << true << "INVITE" << "a84b4c76e66710@pc33.example.com" << 3 << "z9hG4bKnashds7"
        << "Alice \"Al\" Smith" << "alice" << "" << QByteArray("v=0\r\no=-");

    // The To value has no angle brackets, so its ";tag=y2" belongs to the header and not to the
    // URI.
    QTest::newRow("compact headers and odd casing")
        << crlf("BYE sip:alice@host.invalid;transport=ws SIP/2.0\n"
                "v: SIP/2.0/WS host.invalid;branch=z9hG4bKabc\n"
                "f: <sip:bob@example.com>;tag=x1\n"
                "t: sip:alice@example.com;tag=y2\n"
                "i: compact-1\n"
                "cseq: 2 BYE\n"
                "l: 0\n"
                "\n")
        << true << "BYE" << "compact-1" << 1 << "z9hG4bKabc" << "" << "bob" << "y2" << QByteArray();

    // A line that starts with a space or tab continues the header before it. Here the Via branch
    // and the From address both sit on such lines, so they are lost if unfolding fails.
    QTest::newRow("folded header lines and tabs")
        << crlf("OPTIONS sip:carol@chicago.com SIP/2.0\n"
                "Via: SIP/2.0/UDP pc33.atlanta.com\n"
                " ;branch=z9hG4bKhjhs8ass877\n"
                "To: <sip:carol@chicago.com>\n"
                "From: Alice\n"
                "\t<sip:alice@atlanta.com>;tag=1928301774\n"
                "Call-ID: folded-1\n"
                "CSeq: 63104 OPTIONS\n"
                "Content-Length: 0\n"
                "\n")
        << true << "OPTIONS" << "folded-1" << 1 << "z9hG4bKhjhs8ass877" << "Alice" << "alice" << ""
        << QByteArray();

    // The reason is all the text after the code, spaces included. The To display name is not
    // checked, only its tag.
    QTest::newRow("response with reason containing spaces and To tag")
        << crlf("SIP/2.0 486 Busy Here Right Now\n"
                "Via: SIP/2.0/WS a.invalid;branch=z9hG4bK1;rport=5060;received=127.0.0.1\n"
                "From: <sip:alice@example.com>;tag=aaa\n"
                "To: \"Bob\" <sip:bob@example.com>;tag=bbb\n"
                "Call-ID: r-1\n"
                "CSeq: 1 INVITE\n"
                "Content-Length: 0\n"
                "\n")
        << false << "486" << "r-1" << 1 << "z9hG4bK1" << "" << "alice" << "bbb" << QByteArray();

    // Not passed through crlf(), because the body already holds CRLF and the headers are meant to
    // end in a bare LF. Without a length the body is all that follows the blank line, and its own
    // line ends must come through unchanged.
    QTest::newRow("no Content-Length on a message transport, bare LF line ends")
        << QByteArray("INFO sip:bob@h.invalid SIP/2.0\n"
                      "Via: SIP/2.0/WS x.invalid;branch=z9hG4bKlf\n"
                      "From: <sip:alice@example.com>;tag=1\n"
                      "To: <sip:bob@example.com>;tag=2\n"
                      "Call-ID: lf-1\n"
                      "CSeq: 5 INFO\n"
                      "Content-Type: application/dtmf-relay\n"
                      "\n"
                      "Signal=5\r\nDuration=100\r\n")
        << true << "INFO" << "lf-1" << 1 << "z9hG4bKlf" << "" << "alice" << "2"
        << QByteArray("Signal=5\r\nDuration=100\r\n");

    // The two empty lines in front are skipped. The length of 16 is 14 characters of "SIP/2.0 200
    // OK" plus CRLF, so this body keeps its line end.
    QTest::newRow("leading CRLF keep-alive, lower-case method line version")
        << crlf("\n\nNOTIFY sip:a@b.invalid sip/2.0\n"
                "Via: SIP/2.0/WS x.invalid;branch=z9hG4bKk\n"
                "From: <sip:bob@example.com>;tag=1\n"
                "To: <sip:alice@example.com>;tag=2\n"
                "Call-ID: ka-1\n"
                "CSeq: 7 NOTIFY\n"
                "Event: refer;id=3\n"
                "Content-Type: message/sipfrag;version=2.0\n"
                "Content-Length: 16\n"
                "\n"
                "SIP/2.0 200 OK\n")
        << true << "NOTIFY" << "ka-1" << 1 << "z9hG4bKk" << "" << "bob" << "2" << QByteArray("SIP/2.0 200 OK\r\n");

    // The body has 12 bytes but the header says 5, which leaves "Hello". The opposite case, a body
    // that is too short, is refused.
    QTest::newRow("body longer than Content-Length is cut at the length")
        << crlf("MESSAGE sip:bob@example.com SIP/2.0\n"
                "Via: SIP/2.0/WS x.invalid;branch=z9hG4bKm\n"
                "From: sip:alice@example.com;tag=1\n"
                "To: sip:bob@example.com\n"
                "Call-ID: cut-1\n"
                "CSeq: 1 MESSAGE\n"
                "Content-Length: 5\n"
                "\n"
                "Hello, world")
        << true << "MESSAGE" << "cut-1" << 1 << "z9hG4bKm" << "" << "alice" << "" << QByteArray("Hello");
}

void TstSipMessage::parsesRealWorldMessages()
{
    QFETCH(QByteArray, wire);
    const auto result = Message::parse(wire);
    // Leaves the test with the parser's own error before the pointer-like result is dereferenced.
    QVERIFY2(result.message, qPrintable(result.error));
    const Message &m = *result.message;
    QFETCH(bool, isRequest);
    QCOMPARE(m.isRequest(), isRequest);
    QFETCH(QString, methodOrStatus);
    QCOMPARE(isRequest ? m.method() : QString::number(m.statusCode()), methodOrStatus);
    QTEST(m.callId(), "callId");
    // Counts Via values, not header lines. The cast is needed because QTEST wants the exact type
    // of the column, which is int.
    QTEST(int(m.vias().size()), "viaCount");
    // The first Via is the topmost one, added by the most recent hop.
    QTEST(m.vias().first().branch(), "topBranch");
    QTEST(m.from().displayName, "fromDisplay");
    QTEST(m.from().uri.user, "fromUser");
    QTEST(m.to().tag(), "toTag");
    QTEST(m.body(), "body");
}

// Each row breaks one rule, so a row that starts to parse points straight at the check that was
// lost.
void TstSipMessage::refusesCorruptingMessages_data()
{
    QTest::addColumn<QByteArray>("wire");
    // The valid headers shared by most rows, without start line and CSeq, which each row adds
    // itself. Rows that need one of these headers missing or broken are written out in full.
    const QByteArray good = crlf("Via: SIP/2.0/WS x.invalid;branch=z9hG4bK1\n"
                                 "From: <sip:a@example.com>;tag=1\n"
                                 "To: <sip:b@example.com>\n"
                                 "Call-ID: c1\n");
    QTest::newRow("missing Call-ID")
        << crlf("BYE sip:b@example.com SIP/2.0\nVia: SIP/2.0/WS x.invalid;branch=z9hG4bK1\n"
                "From: <sip:a@example.com>;tag=1\nTo: <sip:b@example.com>\nCSeq: 1 BYE\n\n");
    // The method in CSeq has to equal the one in the request line.
    QTest::newRow("CSeq method differs from the request") << "BYE sip:b@example.com SIP/2.0\r\n" + good + "CSeq: 1 INVITE\r\n\r\n";
    QTest::newRow("CSeq without a number") << "BYE sip:b@example.com SIP/2.0\r\n" + good + "CSeq: BYE\r\n\r\n";
    // The number does not fit in 32 bits, whose largest value is 4294967295.
    QTest::newRow("CSeq out of range") << "BYE sip:b@example.com SIP/2.0\r\n" + good + "CSeq: 99999999999 BYE\r\n\r\n";
    QTest::newRow("missing Via")
        << crlf("BYE sip:b@example.com SIP/2.0\nFrom: <sip:a@example.com>;tag=1\nTo: <sip:b@example.com>\n"
                "Call-ID: c1\nCSeq: 1 BYE\n\n");
    // `good` already carries the Call-ID c1, so this adds a second one with another value.
    QTest::newRow("two different Call-IDs")
        << "BYE sip:b@example.com SIP/2.0\r\n" + good + "Call-ID: other\r\nCSeq: 1 BYE\r\n\r\n";
    // 50 bytes are announced and 5 arrive, so the message is incomplete and must not be passed on
    // as if it were whole.
    QTest::newRow("body shorter than Content-Length")
        << "MESSAGE sip:b@example.com SIP/2.0\r\n" + good + "CSeq: 1 MESSAGE\r\nContent-Length: 50\r\n\r\nshort";
    QTest::newRow("negative Content-Length")
        << "MESSAGE sip:b@example.com SIP/2.0\r\n" + good + "CSeq: 1 MESSAGE\r\nContent-Length: -1\r\n\r\n";
    // The quote never closes, so the address and tag after it would count as part of the display
    // name.
    QTest::newRow("unbalanced quote in From")
        << crlf("BYE sip:b@example.com SIP/2.0\nVia: SIP/2.0/WS x.invalid;branch=z9hG4bK1\n"
                "From: \"Alice <sip:a@example.com>;tag=1\nTo: <sip:b@example.com>\nCall-ID: c\nCSeq: 1 BYE\n\n");
    QTest::newRow("status code out of range") << "SIP/2.0 999 Weird\r\n" + good + "CSeq: 1 INVITE\r\n\r\n";
    QTest::newRow("wrong version") << "BYE sip:b@example.com SIP/3.0\r\n" + good + "CSeq: 1 BYE\r\n\r\n";
    // The CSeq line lacks its colon. The whole message is refused instead of the line being
    // skipped.
    QTest::newRow("header line without colon") << "BYE sip:b@example.com SIP/2.0\r\n" + good + "CSeq 1 BYE\r\n\r\n";
    // Blank lines are allowed before a message, but here no start line follows them.
    QTest::newRow("empty") << QByteArray("\r\n\r\n");
    // The extra space splits the request line into four parts instead of three.
    QTest::newRow("request URI with spaces") << "BYE sip:b@exa mple.com SIP/2.0\r\n" + good + "CSeq: 1 BYE\r\n\r\n";
}

void TstSipMessage::refusesCorruptingMessages()
{
    QFETCH(QByteArray, wire);
    const auto result = Message::parse(wire);
    QVERIFY(!result.message);
    // A refusal must also say why; a missing message with an empty error fails the test.
    QVERIFY(!result.error.isEmpty());
}

// Builds a message through the API, writes it, parses it and writes it again. The inputs are
// picked to need care: an IPv6 host, quotes in a name, a compact header name and a body that is
// not plain ASCII.
void TstSipMessage::roundTripKeepsEverything()
{
    Uri target = *Uri::parse(QStringLiteral("sip:bob@[::1]:5062;transport=ws;lr?Subject=hi"));
    Message m = Message::request(QStringLiteral("INVITE"), target);
    // Added under its compact name on purpose; the output is checked for the long one.
    m.addHeader(QStringLiteral("v"), QStringLiteral("SIP/2.0/WS a.invalid;branch=z9hG4bKrt"));
    NameAddr from;
    // The inner quotes must be escaped by toString() and restored by the parser, or the name
    // comparison below fails.
    from.displayName = QStringLiteral("Ali \"the\" ce");
    from.uri = *Uri::parse(QStringLiteral("sip:alice@example.com"));
    from.setParam(QStringLiteral("tag"), QStringLiteral("t1"));
    m.addHeader(QStringLiteral("From"), from.toString());
    m.addHeader(QStringLiteral("To"), QStringLiteral("<sip:bob@example.com>"));
    m.addHeader(QStringLiteral("Call-ID"), QStringLiteral("rt@1"));
    m.addHeader(QStringLiteral("CSeq"), QStringLiteral("10 INVITE"));
    // The accented letter takes two bytes in UTF-8, so the body is 11 bytes but only 10
    // characters. A length counted in characters would be one short.
    m.setBody(QByteArray("v=0\r\ns=\xc3\xa9\r\n"), QStringLiteral("application/sdp"));

    const QByteArray wire = m.serialize();
    // The pattern ends in an empty line, so it also requires Content-Length to be the last header.
    QVERIFY(wire.contains("\r\nContent-Length: " + QByteArray::number(m.body().size()) + "\r\n\r\n"));
    QVERIFY(wire.contains("\r\nVia: "));  // compact name written in long form
    const auto parsed = Message::parse(wire);
    QVERIFY2(parsed.message, qPrintable(parsed.error));
    QCOMPARE(parsed.message->requestUri().toString(), target.toString());
    // The brackets stay part of the host, which keeps its colons apart from the port.
    QCOMPARE(parsed.message->requestUri().host, QStringLiteral("[::1]"));
    QCOMPARE(parsed.message->requestUri().port, 5062);
    QCOMPARE(parsed.message->from().displayName, from.displayName);
    QCOMPARE(parsed.message->from().tag(), QStringLiteral("t1"));
    QCOMPARE(parsed.message->body(), m.body());
    // Byte equality also covers the order and spelling of the headers, which the field checks
    // above do not.
    QCOMPARE(parsed.message->serialize(), wire);
}

// For rows marked invalid the last three columns are placeholders, since nameAddr() returns before
// reading them.
void TstSipMessage::nameAddr_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("tag");

    QTest::newRow("quoted name with escapes")
        << "\"A \\\"B\\\" C\" <sip:u@h;transport=ws>;tag=9" << true << "A \"B\" C" << "sip:u@h;transport=ws" << "9";
    QTest::newRow("token name") << "Bob Smith <sip:bob@h>" << true << "Bob Smith" << "sip:bob@h" << "";
    // Without brackets a parameter belongs to the header: the URI ends at "sip:bob@h" and 77
    // becomes the tag. The next row shows the opposite, where ";lr" inside the brackets stays with
    // the URI.
    QTest::newRow("addr-spec params go to the header")
        << "sip:bob@h;tag=77" << true << "" << "sip:bob@h" << "77";
    QTest::newRow("uri params inside brackets stay with the uri")
        << "<sip:bob@h;lr>;tag=1" << true << "" << "sip:bob@h;lr" << "1";
    QTest::newRow("tel uri") << "<tel:+15551234>" << true << "" << "tel:+15551234" << "";
    // The comma must not be taken for the start of a second address.
    QTest::newRow("comma inside quotes") << "\"Doe, John\" <sip:j@h>" << true << "Doe, John" << "sip:j@h" << "";
    QTest::newRow("missing closing bracket") << "<sip:bob@h" << false << "" << "" << "";
    QTest::newRow("no scheme") << "<bob@h>" << false << "" << "" << "";
    // A port can be at most 65535, and a bad URI makes the whole address invalid.
    QTest::newRow("bad port") << "<sip:bob@h:99999>" << false << "" << "" << "";
}

void TstSipMessage::nameAddr()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto na = NameAddr::parse(text);
    QCOMPARE(bool(na), valid);
    if (!valid)
        return;
    QTEST(na->displayName, "display");
    QTEST(na->uri.toString(), "uri");
    QTEST(na->tag(), "tag");
    // What we write reads back the same.
    const auto again = NameAddr::parse(na->toString());
    // Compares parsed parts and not text, because the written form may differ from the input, for
    // example in its quotes or brackets.
    QVERIFY(again);
    QCOMPARE(again->displayName, na->displayName);
    QCOMPARE(again->uri.toString(), na->uri.toString());
}

void TstSipMessage::via_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("branch");

    // Port 0 stands for "none given"; the parser does not fill in a default.
    QTest::newRow("ws") << "SIP/2.0/WS abc.invalid;branch=z9hG4bK1" << true << "WS" << "abc.invalid" << 0 << "z9hG4bK1";
    // Spaces around the slashes and before the semicolon are accepted, the transport is turned
    // into upper case, and "rport" may stand without a value.
    QTest::newRow("spaces around slashes, lower case")
        << "SIP / 2.0 / udp 10.0.0.1:5070 ;branch=z9hG4bK2;rport" << true << "UDP" << "10.0.0.1" << 5070 << "z9hG4bK2";
    // Only the colon after the closing bracket starts the port.
    QTest::newRow("ipv6") << "SIP/2.0/TCP [2001:db8::1]:5060;branch=z9hG4bK3" << true << "TCP" << "[2001:db8::1]" << 5060
                          << "z9hG4bK3";
    QTest::newRow("no host") << "SIP/2.0/UDP ;branch=x" << false << "" << "" << 0 << "";
    // With only two slash-separated parts, the protocol is complete but the transport is missing.
    QTest::newRow("no transport") << "SIP/2.0 host;branch=x" << false << "" << "" << 0 << "";
}

void TstSipMessage::via()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const auto via = Via::parse(text);
    QCOMPARE(bool(via), valid);
    if (!valid)
        return;
    QTEST(via->transport, "transport");
    QTEST(via->host, "host");
    QTEST(via->port, "port");
    QTEST(via->branch(), "branch");
}

// Covers how repeated headers, comma lists and replacement work together on one message.
void TstSipMessage::headerHelpers()
{
    Message m = Message::response(200);
    // Two addresses on one line; the comma inside the quoted parameter must not produce a third.
    m.addHeader(QStringLiteral("Record-Route"), QStringLiteral("<sip:p1;lr>, <sip:p2;lr>;x=\"a,b\""));
    // Lower case on purpose: header names match regardless of case, so this joins the same list.
    m.addHeader(QStringLiteral("record-route"), QStringLiteral("<sip:p3;lr>"));
    m.addHeader(QStringLiteral("WWW-Authenticate"), QStringLiteral("Digest realm=\"r\", nonce=\"n\", qop=\"auth,auth-int\""));
    const auto routes = m.nameAddrs(QStringLiteral("Record-Route"));
    // Two from the first line and one from the second, in the order they were added.
    QCOMPARE(routes.size(), 3);
    // param() returns the raw value, with its quotes still on.
    QCOMPARE(routes[1].param(QStringLiteral("x")), QStringLiteral("\"a,b\""));
    QCOMPARE(routes[2].uri.host, QStringLiteral("p3"));
    // Challenges are not comma lists.
    QCOMPARE(m.headerValues(QStringLiteral("WWW-Authenticate")).size(), 1);
    // Replaces all lines of that name, including the lower-case one, so three addresses become
    // one.
    m.setHeader(QStringLiteral("Record-Route"), QStringLiteral("<sip:only;lr>"));
    QCOMPARE(m.nameAddrs(QStringLiteral("Record-Route")).size(), 1);
    // No phrase was passed to response(), so it was filled in from the status code.
    QCOMPARE(m.reasonPhrase(), QStringLiteral("OK"));
}

// The phrase is the standard text for the code, while the cause is a coarser label. The two often
// differ: 603 is "Decline" but "Rejected".
void TstSipMessage::reasonPhrases_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("cause");
    QTest::newRow("486") << 486 << "Busy Here" << "Busy";
    QTest::newRow("603") << 603 << "Decline" << "Rejected";
    QTest::newRow("487") << 487 << "Request Terminated" << "Canceled";
    QTest::newRow("404") << 404 << "Not Found" << "Not Found";
    QTest::newRow("480") << 480 << "Temporarily Unavailable" << "Unavailable";
    QTest::newRow("302") << 302 << "Moved Temporarily" << "Redirected";
    // An unlisted code gives an empty phrase but still a general cause, so a caller always has
    // something to report.
    QTest::newRow("unknown") << 499 << "" << "SIP Failure Code";
}

void TstSipMessage::reasonPhrases()
{
    QFETCH(int, code);
    QTEST(reasonPhrase(code), "phrase");
    QTEST(causeForStatusCode(code), "cause");
}

QTEST_GUILESS_MAIN(TstSipMessage)
#include "tst_message.moc"
