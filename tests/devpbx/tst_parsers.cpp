// The parsers that take outside bytes: multipart bodies, upload file names,
// and the SIP message copies that drive call tracking.
#include "http/Multipart.h"
#include "sip/CallTracker.h"
#include "sip/SipTraceListener.h"
#include "store/Database.h"

#include <QTest>
#include <QJsonObject>
#include <QtEndian>

using namespace corvane::devpbx;

// Feeds hand-written input to the upload, multipart and SIP parsers and compares the results with
// fixed expectations. Qt Test runs the private slots: one ending in _data fills a table, and the
// slot of the same name without that ending runs once per row. The call tests go further than
// parsing, passing message summaries through a listener into a tracker backed by an in-memory
// database, then reading back both the tracker's calls and the stored history. The static builders
// at the end produce the SIP and HEP3 bytes, and stay outside the slots section so that they
// aren't run as tests.
class TestParsers : public QObject
{
    Q_OBJECT

private slots:
    void safeBaseNames_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("photo.png") << QStringLiteral("photo.png");
        QTest::newRow("unix path") << QStringLiteral("../../etc/passwd") << QStringLiteral("passwd");
        QTest::newRow("windows path") << QStringLiteral("C:\\Users\\a\\pic.jpg") << QStringLiteral("pic.jpg");
        QTest::newRow("hidden file") << QStringLiteral("..bashrc") << QStringLiteral("bashrc");
        // Stripping the leading dots leaves nothing here, so the fallback name is expected, the
        // same as for empty input.
        QTest::newRow("only dots") << QStringLiteral("..") << QStringLiteral("file");
        QTest::newRow("empty") << QString() << QStringLiteral("file");
        // Each unsupported character becomes one underscore: the space after "pic" and the é give
        // the two in a row.
        QTest::newRow("spaces and unicode") << QStringLiteral("my pic é.png") << QStringLiteral("my_pic__.png");
        // The explicit length of 9 keeps the bytes after the NUL; without it the input would stop
        // at "a" and never reach the slash.
        QTest::newRow("nul and slash") << QString::fromUtf8("a\0b/c.png", 9) << QStringLiteral("c.png");
        // The cut must spare the extension: 96 letters plus the 4 characters of ".png" make 100.
        QTest::newRow("very long") << (QString(300, QLatin1Char('a')) + QStringLiteral(".png")) << (QString(96, QLatin1Char('a')) + QStringLiteral(".png"));
    }
    void safeBaseNames()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(safeBaseName(input), expected);
    }

    void multipartBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("fileData");
        // The file's data contains "--XyZ-", which is one dash short of the closing delimiter. A
        // parser that ends a part at anything starting with the boundary would cut the file there.
        const QByteArray good = "--XyZ\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\nhi there\r\n"
                                "--XyZ\r\nContent-Disposition: form-data; name=\"attachments[0]\"; filename=\"a.png\"\r\n"
                                "Content-Type: image/png\r\n\r\n\x89PNG\r\n--XyZ-\r\nstill data\r\n--XyZ--\r\n";
        // The expected data keeps its inner line breaks but not the CRLF before the closing
        // delimiter, which belongs to the delimiter.
        QTest::newRow("field and file") << good << true << 2 << QStringLiteral("a.png") << QByteArray("\x89PNG\r\n--XyZ-\r\nstill data");
        QTest::newRow("no closing delimiter") << QByteArray("--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue") << false << 0 << QString() << QByteArray();
        QTest::newRow("no boundary at all") << QByteArray("just text") << false << 0 << QString() << QByteArray();
        QTest::newRow("headers never end") << QByteArray("--XyZ\r\nContent-Disposition: form-data; name=\"a\"") << false << 0 << QString() << QByteArray();
        // A closing delimiter alone is a valid form with no parts, unlike the rows above, where
        // the form is rejected.
        QTest::newRow("empty form") << QByteArray("--XyZ--\r\n") << true << 0 << QString() << QByteArray();
    }
    void multipartBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QFETCH(int, parts);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, fileData);
        const auto form = parseMultipart(body, "XyZ");
        QCOMPARE(form.has_value(), valid);
        // Rejected bodies have no form to look into, so this return has to come before the first
        // dereference.
        if (!valid)
            return;
        QCOMPARE(form->parts.size(), parts);
        // Only the row that names a file goes on to the content checks; the empty form is done
        // after its part count.
        if (!fileName.isEmpty()) {
            QCOMPARE(form->field(QStringLiteral("content")), QStringLiteral("hi there"));
            // Of that row's two parts only the one with a file name counts as a file; the other is
            // read through field().
            QCOMPARE(form->files().size(), 1);
            QCOMPARE(form->files().first()->fileName, fileName);
            QCOMPARE(form->files().first()->data, fileData);
        }
    }

    void boundaries_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("boundary");
        QTest::newRow("plain") << QByteArray("multipart/form-data; boundary=abc") << QByteArray("abc");
        QTest::newRow("quoted") << QByteArray("multipart/form-data; boundary=\"a b\"") << QByteArray("a b");
        QTest::newRow("upper case") << QByteArray("Multipart/Form-Data; Boundary=abc") << QByteArray("abc");
        QTest::newRow("not multipart") << QByteArray("application/json") << QByteArray();
        QTest::newRow("missing") << QByteArray("multipart/form-data") << QByteArray();
    }
    void boundaries()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, boundary);
        // A missing boundary is compared as an empty array, which is how the last two rows say
        // that none is expected.
        QCOMPARE(multipartBoundary(contentType).value_or(QByteArray()), boundary);
    }

    // Copies of one call's SIP messages, in the order the proxy routes them,
    // and the state the call is in after each.
    void callTracking_data()
    {
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QString>("state"); // of the call after all messages; empty: no call
        QTest::addColumn<QString>("historyDisposition"); // of the callee's record, when ended
        // All messages from sip() share one Call-ID, so each row describes a single call. The last
        // argument adds a To tag, which the first INVITE can't have yet and the re-INVITE does.
        const QByteArray invite = sip("INVITE sip:1002@127.0.0.1 SIP/2.0", "INVITE", false);
        const QByteArray challenge = sip("SIP/2.0 407 Proxy Authentication Required", "INVITE", true);
        const QByteArray ringing = sip("SIP/2.0 180 Ringing", "INVITE", true);
        const QByteArray ok = sip("SIP/2.0 200 OK", "INVITE", true);
        const QByteArray bye = sip("BYE sip:1002@127.0.0.1 SIP/2.0", "BYE", true);
        const QByteArray cancel = sip("CANCEL sip:1002@127.0.0.1 SIP/2.0", "CANCEL", false);
        const QByteArray busy = sip("SIP/2.0 486 Busy Here", "INVITE", true);
        const QByteArray reinvite = sip("INVITE sip:1002@127.0.0.1 SIP/2.0", "INVITE", true);
        // The 407 only asks the caller to authenticate, so it must not end the call, and the
        // repeated INVITE must not add a second one.
        QTest::newRow("ringing") << QList<QByteArray>{invite, challenge, invite, ringing} << QStringLiteral("ringing") << QString();
        QTest::newRow("answered") << QList<QByteArray>{invite, ringing, ok} << QStringLiteral("active") << QString();
        // An INVITE inside an answered call must not put it back to ringing.
        QTest::newRow("re-INVITE keeps it active") << QList<QByteArray>{invite, ok, reinvite, ok} << QStringLiteral("active") << QString();
        QTest::newRow("hung up") << QList<QByteArray>{invite, ok, bye} << QStringLiteral("ended") << QStringLiteral("answered");
        QTest::newRow("cancelled") << QList<QByteArray>{invite, ringing, cancel} << QStringLiteral("ended") << QStringLiteral("missed");
        QTest::newRow("busy") << QList<QByteArray>{invite, busy} << QStringLiteral("ended") << QStringLiteral("missed");
        QTest::newRow("compact headers") << QList<QByteArray>{compact()} << QStringLiteral("ringing") << QString();
        QTest::newRow("wrapped in HEP3") << QList<QByteArray>{hep(invite)} << QStringLiteral("ringing") << QString();
        QTest::newRow("not SIP") << QList<QByteArray>{QByteArray("hello"), QByteArray("\x00\x01", 2)} << QString() << QString();
        // Only an INVITE request opens a call; an answer or a BYE for an unknown Call-ID must
        // leave the tracker empty.
        QTest::newRow("response before request") << QList<QByteArray>{ok, bye} << QString() << QString();
    }
    void callTracking()
    {
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QString, state);
        QFETCH(QString, historyDisposition);
        // Each row gets its own empty database. The tracker is built on it and the listener on the
        // tracker, so keep this order of declaration.
        Database db;
        QString error;
        QVERIFY2(db.open(QStringLiteral(":memory:"), &error), qPrintable(error));
        db.exec(QStringLiteral("INSERT INTO tenants (id, name) VALUES (1, 'T')"));
        // Users 1 and 2 get extensions 1001 and 1002, the numbers sip() and compact() put in From
        // and To. The history queries below rely on these user ids.
        for (int i = 1; i <= 2; ++i) {
            db.exec(QStringLiteral("INSERT INTO users (id, tenant_id, email, first_name) VALUES (?, 1, ?, ?)"),
                    {i, QStringLiteral("u%1@t.test").arg(i), QStringLiteral("User%1").arg(i)});
            db.exec(QStringLiteral("INSERT INTO extensions (user_id, extension_number, sip_password) VALUES (?, ?, 'x')"),
                    {i, QStringLiteral("100%1").arg(i)});
        }
        CallTracker tracker(db);
        SipTraceListener listener(tracker);
        for (const QByteArray &m : messages) {
            // Bytes that aren't SIP yield no summary and are skipped, which is how the "not SIP"
            // row ends with no calls.
            if (const auto summary = summarizeSip(m))
                listener.handle(*summary);
        }
        const QJsonArray calls = tracker.all();
        if (state.isEmpty()) {
            QCOMPARE(calls.size(), 0);
            return;
        }
        // Ended calls are still listed by all(), so this holds for them too; activeCallFor() below
        // is what leaves them out.
        QCOMPARE(calls.size(), 1);
        const QJsonObject call = calls[0].toObject();
        QCOMPARE(call.value(QStringLiteral("state")).toString(), state);
        QCOMPARE(call.value(QStringLiteral("from_extension")).toString(), QStringLiteral("1001"));
        QCOMPARE(call.value(QStringLiteral("to_extension")).toString(), QStringLiteral("1002"));
        const auto active = tracker.activeCallFor(QStringLiteral("1002"));
        QCOMPARE(active.has_value(), state != QLatin1String("ended"));
        if (!historyDisposition.isEmpty()) {
            // One call leaves a record per side: inbound for the callee, user 2, and outbound for
            // the caller, user 1.
            QCOMPARE(db.scalar(QStringLiteral("SELECT disposition FROM calls WHERE user_id = 2 AND direction = 'inbound'")).toString(),
                     historyDisposition);
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM calls WHERE user_id = 1 AND direction = 'outbound'")).toInt(), 1);
        }
    }

    // Calls that never got news stop counting as current.
    void staleCallsAreNotCurrent()
    {
        Database db;
        QString error;
        QVERIFY2(db.open(QStringLiteral(":memory:"), &error), qPrintable(error));
        // A negative timeout makes every call of that state stale at once.
        CallTracker tracker(db, {.ringingTimeoutSecs = -60, .activeTimeoutSecs = 3600});
        tracker.started(QStringLiteral("c1"), QStringLiteral("1001"), QStringLiteral("1002"));
        QVERIFY(!tracker.activeCallFor(QStringLiteral("1002")));
        // Being stale only hid the call: c1 can still be answered, and then falls under the
        // one-hour active limit.
        tracker.answered(QStringLiteral("c1"));
        QVERIFY(tracker.activeCallFor(QStringLiteral("1002")));

        // The limits are swapped here, so an active call is stale at once while a ringing one
        // stays current for an hour.
        CallTracker strict(db, {.ringingTimeoutSecs = 3600, .activeTimeoutSecs = -60});
        QVERIFY(!strict.activeCallFor(QStringLiteral("1002")));
        strict.started(QStringLiteral("c2"), QStringLiteral("1003"), QStringLiteral("1002"));
        // Starting c2 again must return the call already there. The empty extensions show that the
        // Call-ID alone decides the match.
        QCOMPARE(strict.activeCallFor(QStringLiteral("1002")), strict.started(QStringLiteral("c2"), QString(), QString()));
    }

private:
    // The CSeq method tells which request a response answers, since its first line names none. The
    // blank line at the end closes the headers.
    static QByteArray sip(const QByteArray &firstLine, const QByteArray &method, bool toTag)
    {
        return firstLine + "\r\nVia: SIP/2.0/WS abc.invalid;branch=z9hG4bK1\r\n"
               "From: \"User1\" <sip:1001@127.0.0.1>;tag=a1\r\n"
               "To: <sip:1002@127.0.0.1>" + (toTag ? QByteArray(";tag=b2") : QByteArray()) + "\r\n"
               "Call-ID: call-1@test\r\nCSeq: 1 " + method + "\r\nContent-Length: 0\r\n\r\n";
    }
    static QByteArray compact()
    {
        return "INVITE sip:1002@127.0.0.1 SIP/2.0\r\nf: <sip:1001@127.0.0.1>;tag=a\r\nt: <sip:1002@127.0.0.1>\r\n"
               "i: compact-1\r\nCSeq: 1 INVITE\r\nl: 0\r\n\r\n";
    }
    // Wraps a message in a HEP3 packet with a single chunk, whose header holds vendor 0, type 15
    // for the payload, and a length, all big-endian. Both lengths count their own 6 header bytes:
    // a 100-byte message gives a chunk of 106 and a packet of 112. They are 16 bits wide, so a
    // payload over 65523 bytes would wrap.
    static QByteArray hep(const QByteArray &payload)
    {
        QByteArray chunk(6, '\0');
        qToBigEndian<quint16>(0, chunk.data());
        qToBigEndian<quint16>(15, chunk.data() + 2);
        qToBigEndian<quint16>(quint16(6 + payload.size()), chunk.data() + 4);
        chunk += payload;
        QByteArray out("HEP3");
        QByteArray length(2, '\0');
        qToBigEndian<quint16>(quint16(6 + chunk.size()), length.data());
        return out + length + chunk;
    }
};

// Runs without a GUI application. The moc include after it is needed because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestParsers)
#include "tst_parsers.moc"
