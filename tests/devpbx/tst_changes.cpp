// Requests that change data, the real-time events they publish, and what the
// dev controls read back. Uses Ben (1002) and Emma (1005) so that Alice's
// data stays as seeded for the read-only contract test.
#include "DevPbxClient.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

// Makes changes through the mobile API of a running devpbx server and confirms them by reading
// back from the API, from the log of published events or from the log of received reports. m_api
// is signed in as Ben, while m_dev never signs in and is used for the /dev endpoints. The server
// outlives this program's tests, so data from earlier tests and runs may be there. Several tests
// therefore compare with a count taken beforehand, filter by a fresh id, or put back what they
// changed.
class TestChanges : public QObject
{
    Q_OBJECT

private slots:
    // Stops the suite early if the fixture is not running. Both clients use the same address and
    // differ only in that Ben is signed in on the first.
    void initTestCase()
    {
        m_base = DevPbxClient::fixtureBaseUrl();
        QVERIFY2(!m_base.isEmpty(), "devpbx fixture ready file missing");
        m_api = std::make_unique<DevPbxClient>(QUrl(m_base));
        m_dev = std::make_unique<DevPbxClient>(QUrl(m_base));
        QVERIFY(!m_api->login(QStringLiteral("ben@northwind.test")).isEmpty());
    }

    // Takes one contact through create, update, favourite, search and delete. The delete at the
    // end also keeps the test repeatable, since the search expects exactly one match.
    void contactLifecycle()
    {
        QJsonObject input{{"type", "personal"}, {"first_name", "Zora"}, {"last_name", "Quill"}, {"company", "Quill & Co"},
                          {"title", QJsonValue::Null}, {"phone_number", "+15550111222"}, {"mobile_number", QJsonValue::Null},
                          {"email", "zora@example.com"}, {"address", "1 Main St\nSpringfield"}, {"notes", QJsonValue::Null},
                          {"is_favorite", false}};
        ApiReply r = m_api->post(QStringLiteral("/api/v1/mobile/contacts"), input);
        QCOMPARE(r.status, 201);
        const QJsonObject created = r[QStringLiteral("data")].toObject();
        const int id = created.value(QStringLiteral("id")).toInt();
        // The full name is not sent; the server builds it from first and last name.
        QCOMPARE(created.value(QStringLiteral("full_name")).toString(), QStringLiteral("Zora Quill"));
        // The line break inside the address must survive storage unchanged.
        QCOMPARE(created.value(QStringLiteral("address")).toString(), QStringLiteral("1 Main St\nSpringfield"));

        // Null clears a field; a missing type keeps the old one.
        input.insert(QStringLiteral("type"), QJsonValue::Null);
        input.insert(QStringLiteral("company"), QJsonValue::Null);
        r = m_api->put(QStringLiteral("/api/v1/mobile/contacts/%1").arg(id), input);
        QCOMPARE(r.status, 200);
        // In Qt, isNull() is true only for an explicit JSON null. A missing key would be undefined
        // and fail, so the cleared field must still be present in the answer.
        QVERIFY(r[QStringLiteral("data")].toObject().value(QStringLiteral("company")).isNull());
        QCOMPARE(r[QStringLiteral("data")].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("personal"));

        r = m_api->post(QStringLiteral("/api/v1/mobile/contacts/%1/favorite").arg(id));
        QCOMPARE(r.status, 200);
        QCOMPARE(r[QStringLiteral("data")].toObject().value(QStringLiteral("id")).toInt(), id);
        // The contact was created with is_favorite false, so true here comes from this request.
        QCOMPARE(r[QStringLiteral("data")].toObject().value(QStringLiteral("is_favorite")).toBool(), true);
        bool inFavourites = false;
        for (const QJsonValue &c : m_api->get(QStringLiteral("/api/v1/mobile/contacts/quick-access"))[QStringLiteral("favorites")].toArray())
            inFavourites |= c.toObject().value(QStringLiteral("id")).toInt() == id;
        QVERIFY(inFavourites);

        // Search finds it; another user does not see a personal contact.
        r = m_api->get(QStringLiteral("/api/v1/mobile/contacts?search=Zora%20Q&per_page=10"));
        // The search text "Zora Q" runs across first and last name, so matching each field on its
        // own would find nothing.
        QCOMPARE(r[QStringLiteral("total")].toInt(), 1);
        DevPbxClient other{QUrl(m_base)};
        QVERIFY(!other.login(QStringLiteral("emma@northwind.test")).isEmpty());
        // 404 and not 403: the answer does not reveal to Emma that the contact exists.
        QCOMPARE(other.get(QStringLiteral("/api/v1/mobile/contacts/%1").arg(id)).status, 404);

        QCOMPARE(m_api->del(QStringLiteral("/api/v1/mobile/contacts/%1").arg(id)).status, 200);
        QCOMPARE(m_api->get(QStringLiteral("/api/v1/mobile/contacts/%1").arg(id)).status, 404);
    }

    // Every row breaks one field and leaves the others valid, so the named field is the only
    // reason to refuse. Spaces alone count as a blank phone number, 7 is not turned into text and
    // "yes" is not taken as true.
    void contactValidation_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("field");
        // Creating needs a type, unlike the update in contactLifecycle, where a null type keeps
        // the old one.
        QTest::newRow("no type") << QByteArray("{\"first_name\":\"A\",\"phone_number\":\"1\"}") << QStringLiteral("type");
        QTest::newRow("bad type") << QByteArray("{\"type\":\"team\",\"first_name\":\"A\",\"phone_number\":\"1\"}") << QStringLiteral("type");
        QTest::newRow("no first name") << QByteArray("{\"type\":\"shared\",\"phone_number\":\"1\"}") << QStringLiteral("first_name");
        QTest::newRow("blank phone") << QByteArray("{\"type\":\"shared\",\"first_name\":\"A\",\"phone_number\":\"  \"}") << QStringLiteral("phone_number");
        QTest::newRow("number as name") << QByteArray("{\"type\":\"shared\",\"first_name\":7,\"phone_number\":\"1\"}") << QStringLiteral("first_name");
        QTest::newRow("favourite as text") << QByteArray("{\"type\":\"shared\",\"first_name\":\"A\",\"phone_number\":\"1\",\"is_favorite\":\"yes\"}") << QStringLiteral("is_favorite");
    }
    // Sends raw bytes to control the exact JSON. These bodies are well formed but wrong in
    // content, so the answer is 422, with the offending field as a key in errors.
    void contactValidation()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, field);
        const ApiReply r = m_api->send("POST", QStringLiteral("/api/v1/mobile/contacts"), body, "application/json");
        QCOMPARE(r.status, 422);
        QVERIFY(!r[QStringLiteral("message")].toString().isEmpty());
        // The whole body is printed on failure, which shows which field was blamed instead.
        QVERIFY2(r[QStringLiteral("errors")].toObject().contains(field), r.body.constData());
    }

    // A sent message is answered with status "sent", announced as
    // "message.sent" on both channels, then reported delivered.
    void sendingPublishesEvents()
    {
        const int conversation = 4;
        const QString channel = QStringLiteral("private-conversation.%1").arg(conversation);
        // The number of events so far is also the index of the next one, as the list is in order
        // of publishing. With 6 events already there, the new one is at(6).
        const int before = events(channel).size();
        const ApiReply r = m_api->post(QStringLiteral("/api/v1/mobile/sms/conversations/%1/messages").arg(conversation),
                                       {{"content", "On my way"}, {"type", "sms"}});
        QCOMPARE(r.status, 201);
        const QJsonObject message = r[QStringLiteral("data")].toObject();
        QCOMPARE(message.value(QStringLiteral("direction")).toString(), QStringLiteral("outbound"));
        QCOMPARE(message.value(QStringLiteral("status")).toString(), QStringLiteral("sent"));
        // Id 2 is Ben, the signed-in sender. The reports in later tests are filtered by the same
        // id.
        QCOMPARE(message.value(QStringLiteral("sender")).toObject().value(QStringLiteral("id")).toInt(), 2);
        const int id = message.value(QStringLiteral("id")).toInt();

        QJsonArray published = events(channel);
        QVERIFY(published.size() > before);
        // Exactly the first new event is checked, so "message.sent" has to come before any status
        // update for the same message.
        const QJsonObject sent = published.at(before).toObject();
        QCOMPARE(sent.value(QStringLiteral("event")).toString(), QStringLiteral("message.sent"));
        QCOMPARE(sent.value(QStringLiteral("data")).toObject().value(QStringLiteral("message")).toObject().value(QStringLiteral("id")).toInt(), id);
        // The phone number's channel must carry the event too, so that a client watching only the
        // number learns of it.
        QVERIFY(hasEvent(events(QStringLiteral("private-phone-number.1")), QStringLiteral("message.sent"), id));

        // Delivery is reported some time after the answer to the request, so it is polled for and
        // not expected at once.
        QTRY_VERIFY_WITH_TIMEOUT(hasEvent(events(channel), QStringLiteral("message.status.updated"), id), 5000);
        const ApiReply page = m_api->get(QStringLiteral("/api/v1/mobile/sms/conversations/%1/messages").arg(conversation));
        const QJsonArray data = page[QStringLiteral("data")].toArray();
        // Messages are listed oldest first, which makes the last one the message just sent. Its
        // stored status must agree with the event.
        QCOMPARE(data.last().toObject().value(QStringLiteral("id")).toInt(), id);
        QCOMPARE(data.last().toObject().value(QStringLiteral("status")).toString(), QStringLiteral("delivered"));
    }

    // Sends three attachments with awkward names or types and checks the stored names, then
    // fetches two of them back as an anonymous client.
    void sendingMms()
    {
        // Starts with the eight bytes of the PNG signature. The filler after it is no real image,
        // but it gives the later comparison something to check byte for byte.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x');
        const ApiReply r = m_api->postMultipart(QStringLiteral("/api/v1/mobile/sms/conversations/4/messages"),
                                                {{QStringLiteral("content"), QStringLiteral("pictures")},
                                                 {QStringLiteral("type"), QStringLiteral("mms")}},
                                                {{QStringLiteral("attachments[0]"), QStringLiteral("../../../etc/a b.png"), png, "image/png"},
                                                 {QStringLiteral("attachments[1]"), QStringLiteral("C:\\Users\\x\\doc.pdf"), QByteArray("%PDF-1.4"), "application/pdf"},
                                                 {QStringLiteral("attachments[2]"), QStringLiteral("page.html"), QByteArray("<script>alert(1)</script>"), "text/html"}});
        QCOMPARE(r.status, 201);
        const QJsonObject message = r[QStringLiteral("data")].toObject();
        QCOMPARE(message.value(QStringLiteral("message_type")).toString(), QStringLiteral("mms"));
        QCOMPARE(message.value(QStringLiteral("content")).toString(), QStringLiteral("pictures"));
        const QJsonArray attachments = message.value(QStringLiteral("attachments")).toArray();
        QCOMPARE(attachments.size(), 3);
        // Only the last part of the path is kept and the space becomes an underscore:
        // "../../../etc/a b.png" ends up as "a_b.png".
        QCOMPARE(attachments[0].toObject().value(QStringLiteral("file_name")).toString(), QStringLiteral("a_b.png"));
        // Backslashes count as separators too, whatever system the server runs on, so the Windows
        // path is cut down to "doc.pdf".
        QCOMPARE(attachments[1].toObject().value(QStringLiteral("file_name")).toString(), QStringLiteral("doc.pdf"));
        // Served back by URL, byte for byte.
        const QUrl url(attachments[0].toObject().value(QStringLiteral("url")).toString());
        QVERIFY(!url.path().contains(QLatin1String("..")));
        DevPbxClient anonymous{QUrl(m_base)};
        // Only the path of the returned URL is used, and the client is not signed in: stored
        // attachments can be read without a token.
        const ApiReply file = anonymous.get(url.path());
        QCOMPARE(file.status, 200);
        QCOMPARE(file.body, png);
        QCOMPARE(file.contentType, QByteArray("image/png"));
        // What a browser would render is only offered as a download.
        const ApiReply page = anonymous.get(QUrl(attachments[2].toObject().value(QStringLiteral("url")).toString()).path());
        QCOMPARE(page.status, 200);
        // The upload declared text/html, and serving it under that type would let a browser run
        // the script from the server's address.
        QCOMPARE(page.contentType, QByteArray("application/octet-stream"));
    }

    // Sends 6 MiB, that is 6,291,456 bytes, and expects 413. The id of the newest message is
    // compared before and after, which shows that the text part was not stored without its
    // attachment.
    void oversizedAttachmentIsRefused()
    {
        const int before = m_api->get(QStringLiteral("/api/v1/mobile/sms/conversations/4/messages"))[QStringLiteral("data")]
                               .toArray().last().toObject().value(QStringLiteral("id")).toInt();
        const ApiReply r = m_api->postMultipart(QStringLiteral("/api/v1/mobile/sms/conversations/4/messages"),
                                                {{QStringLiteral("content"), QStringLiteral("too big")}},
                                                {{QStringLiteral("attachments[0]"), QStringLiteral("big.jpg"), QByteArray(6 * 1024 * 1024, 'j'), "image/jpeg"}});
        QCOMPARE(r.status, 413);
        QVERIFY(!r[QStringLiteral("message")].toString().isEmpty());
        const ApiReply after = m_api->get(QStringLiteral("/api/v1/mobile/sms/conversations/4/messages"));
        QCOMPARE(after[QStringLiteral("data")].toArray().last().toObject().value(QStringLiteral("id")).toInt(), before);
    }

    // Plays the outside party through the dev control: a text, then a picture message into the
    // same conversation. Both must count as unread until Ben reads the conversation.
    void inboundMessageRaisesUnreadAndReadClearsIt()
    {
        const ApiReply sim = m_dev->post(QStringLiteral("/dev/sms/inbound"),
                                         {{"phone_number_id", 2}, {"from", "+1 (555) 777-0001"}, {"content", "Hello there"}});
        QCOMPARE(sim.status, 201);
        const int conversation = sim[QStringLiteral("conversation")].toObject().value(QStringLiteral("id")).toInt();
        const int id = sim[QStringLiteral("data")].toObject().value(QStringLiteral("id")).toInt();
        // The number was given as "+1 (555) 777-0001" and is stored without spaces and
        // punctuation, so different spellings lead to the same conversation.
        QCOMPARE(sim[QStringLiteral("conversation")].toObject().value(QStringLiteral("external_number")).toString(), QStringLiteral("+15557770001"));
        // As with sent messages, the event must be on the number's channel and on the
        // conversation's channel.
        QVERIFY(hasEvent(events(QStringLiteral("private-phone-number.2")), QStringLiteral("message.received"), id));
        QVERIFY(hasEvent(events(QStringLiteral("private-conversation.%1").arg(conversation)), QStringLiteral("message.received"), id));

        // An MMS into the same conversation carries a picture.
        const ApiReply mms = m_dev->post(QStringLiteral("/dev/sms/inbound"), {{"conversation_id", conversation}, {"type", "mms"}});
        QCOMPARE(mms.status, 201);
        QCOMPARE(mms[QStringLiteral("data")].toObject().value(QStringLiteral("attachments")).toArray().size(), 1);
        // One for the text and one for the picture. The exact 2 holds only if nothing was unread
        // before, a state that the read request below restores for the next run.
        QCOMPARE(unreadOf(2, conversation), 2);

        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/sms/conversations/%1/read").arg(conversation)).status, 200);
        // 0 also shows that the conversation is still listed, because unreadOf() returns -1 when
        // it is not.
        QCOMPARE(unreadOf(2, conversation), 0);
    }

    // Changes the status of a seeded message and checks the event that clients receive for it.
    void statusChangePublishesStatusPayload()
    {
        const ApiReply r = m_dev->post(QStringLiteral("/dev/messages/3/status"), {{"status", "failed"}, {"error_message", "Carrier rejected"}});
        QCOMPARE(r.status, 200);
        const QJsonArray published = events(QStringLiteral("private-conversation.1"));
        // The last event is read without waiting, so it must already be published when the request
        // is answered.
        const QJsonObject last = published.last().toObject();
        QCOMPARE(last.value(QStringLiteral("event")).toString(), QStringLiteral("message.status.updated"));
        const QJsonObject payload = last.value(QStringLiteral("data")).toObject();
        // This payload has message_id at its top level, while "message.sent" nests a whole
        // message. hasEvent() handles both forms.
        QCOMPARE(payload.value(QStringLiteral("message_id")).toInt(), 3);
        QCOMPARE(payload.value(QStringLiteral("status")).toString(), QStringLiteral("failed"));
        QCOMPARE(payload.value(QStringLiteral("error_message")).toString(), QStringLiteral("Carrier rejected"));
        // An unknown status is refused with 422 even though the message exists. An unknown message
        // gets 404 even though the status is valid.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/messages/3/status"), {{"status", "lost"}}).status, 422);
        QCOMPARE(m_dev->post(QStringLiteral("/dev/messages/999999/status"), {{"status", "read"}}).status, 404);
    }

    // Asking twice for the same number must return the same conversation: the first time created
    // with 201, the second time found with 200.
    void createConversation()
    {
        // A number no earlier run used, so the first request creates.
        const QString digits = QString::number(QRandomGenerator::global()->bounded(1000000, 9999999));
        ApiReply r = m_api->post(QStringLiteral("/api/v1/mobile/sms/conversations"),
                                 {{"external_number", QStringLiteral("+1666") + digits}, {"phone_number_id", 1}});
        QCOMPARE(r.status, 201);
        const int id = r[QStringLiteral("data")].toObject().value(QStringLiteral("id")).toInt();
        QCOMPARE(r[QStringLiteral("data")].toObject().value(QStringLiteral("external_number")).toString(), QStringLiteral("+1666") + digits);
        // The same number written with spaces. Getting the same id back shows that numbers are
        // compared in their cleaned form.
        r = m_api->post(QStringLiteral("/api/v1/mobile/sms/conversations"),
                        {{"external_number", QStringLiteral("+1 666 ") + digits}, {"phone_number_id", 1}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r[QStringLiteral("data")].toObject().value(QStringLiteral("id")).toInt(), id);
        // The first request names a phone number id that the user does not have, the second leaves
        // out the outside number.
        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/sms/conversations"), {{"external_number", "+15550199001"}, {"phone_number_id", 77}}).status, 422);
        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/sms/conversations"), {{"phone_number_id", 1}}).status, 422);
    }

    // Channel authorisation signs exactly "socket_id:channel" for the
    // tenant's own channels and refuses the rest.
    void channelAuthorisation_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("status");
        QTest::newRow("own number") << QStringLiteral("private-phone-number.1") << 200;
        QTest::newRow("own conversation") << QStringLiteral("private-conversation.3") << 200;
        QTest::newRow("unknown number") << QStringLiteral("private-phone-number.99") << 403;
        QTest::newRow("unknown conversation") << QStringLiteral("private-conversation.99999") << 403;
        QTest::newRow("other channel family") << QStringLiteral("private-user.1") << 403;
        QTest::newRow("public channel") << QStringLiteral("phone-number.1") << 403;
        // Reading only the leading digits would accept this as number 1, so the channel name has
        // to match in full.
        QTest::newRow("suffix trick") << QStringLiteral("private-phone-number.1.extra") << 403;
    }
    // Refused channels need only the right status. For granted ones the form of the signature is
    // checked as well, without computing it again here.
    void channelAuthorisation()
    {
        QFETCH(QString, channel);
        QFETCH(int, status);
        const ApiReply r = m_api->post(QStringLiteral("/api/v1/mobile/broadcasting/auth"),
                                       {{"socket_id", "1234.5678"}, {"channel_name", channel}});
        QCOMPARE(r.status, status);
        if (status == 200) {
            const QString auth = r[QStringLiteral("auth")].toString();
            // The public key, a colon and 64 lowercase hex digits, the length of a SHA-256 digest.
            // It is static so that the pattern is built once and not for every row.
            static const QRegularExpression form(QStringLiteral("^[^:]+:[0-9a-f]{64}$"));
            QVERIFY2(form.match(auth).hasMatch(), qPrintable(auth));
            // Clients connect with the key from the fixture, so the signature has to be issued
            // under that same key.
            QVERIFY(auth.startsWith(DevPbxClient::fixtureInfo()->value(QStringLiteral("pusher_key")).toString() + QLatin1Char(':')));
            // A different socket gets a different signature.
            const ApiReply other = m_api->post(QStringLiteral("/api/v1/mobile/broadcasting/auth"),
                                               {{"socket_id", "1234.5679"}, {"channel_name", channel}});
            // Shows that the socket id is part of what is signed. Without it, an answer obtained
            // for one connection could be used on another.
            QVERIFY(other[QStringLiteral("auth")].toString() != auth);
        }
    }

    // Pusher client libraries usually send this request as a form and not as JSON, so both must
    // work.
    void channelAuthorisationAcceptsFormBodies()
    {
        const ApiReply r = m_api->send("POST", QStringLiteral("/api/v1/mobile/broadcasting/auth"),
                                       "socket_id=1.2&channel_name=private-phone-number.2", "application/x-www-form-urlencoded");
        QCOMPARE(r.status, 200);
        // A missing socket id and one that is not two numbers joined by a dot are both refused,
        // although the channel itself is allowed.
        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/broadcasting/auth"), {{"channel_name", "private-phone-number.2"}}).status, 422);
        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/broadcasting/auth"),
                             {{"socket_id", "x"}, {"channel_name", "private-phone-number.2"}}).status, 422);
    }

    // Adds a voicemail for Ben through the dev control, so that the test has an unread one of its
    // own and leaves the seeded ones alone.
    void voicemailMarksDeleteAndAudio()
    {
        const ApiReply added = m_dev->post(QStringLiteral("/dev/voicemails"),
                                           {{"email", "ben@northwind.test"}, {"caller_number", "+15550123000"}, {"duration", 7},
                                            {"transcription", "Call me back"}});
        QCOMPARE(added.status, 201);
        const int id = added[QStringLiteral("data")].toObject().value(QStringLiteral("id")).toInt();
        // Counted after adding, so it includes the new one. Marking it read must then lower the
        // count by exactly one, whatever else is unread.
        const int unread = m_api->get(QStringLiteral("/api/v1/mobile/voicemails?page=1&per_page=20&status=unread"))[QStringLiteral("meta")]
                               .toObject().value(QStringLiteral("unread_count")).toInt();
        QVERIFY(unread >= 1);

        ApiReply r = m_api->put(QStringLiteral("/api/v1/mobile/voicemails/%1/read").arg(id));
        QCOMPARE(r.status, 200);
        r = m_api->get(QStringLiteral("/api/v1/mobile/voicemails?page=1&per_page=20&status=unread"));
        QCOMPARE(r[QStringLiteral("meta")].toObject().value(QStringLiteral("unread_count")).toInt(), unread - 1);
        // The filter must apply to the entries as well as to the counter, so a read one in the
        // list fails the test.
        for (const QJsonValue &v : r[QStringLiteral("data")].toArray())
            QVERIFY(!v.toObject().value(QStringLiteral("is_read")).toBool());
        QCOMPARE(m_api->put(QStringLiteral("/api/v1/mobile/voicemails/%1/unread").arg(id)).status, 200);

        // The audio is a WAV file and needs the bearer token.
        DevPbxClient anonymous{QUrl(m_base)};
        QCOMPARE(anonymous.get(QStringLiteral("/api/v1/mobile/voicemails/%1/audio").arg(id)).status, 401);
        const ApiReply audio = m_api->send("GET", QStringLiteral("/api/v1/mobile/voicemails/%1/audio").arg(id), {}, {},
                                           {{"Accept", "audio/*"}});
        QCOMPARE(audio.status, 200);
        QCOMPARE(audio.contentType, QByteArray("audio/wav"));
        // A WAV file begins with "RIFF", then four bytes of size, then "WAVE" at offset 8, so the
        // size is skipped.
        QVERIFY(audio.body.startsWith("RIFF") && audio.body.mid(8, 4) == "WAVE");
        // Players seek with byte ranges.
        const ApiReply head = m_api->send("GET", QStringLiteral("/api/v1/mobile/voicemails/%1/audio").arg(id), {}, {},
                                          {{"Range", "bytes=8-11"}});
        // Both ends of a byte range are included, so 8-11 means four bytes: the "WAVE" mark
        // checked above.
        QCOMPARE(head.status, 206);
        QCOMPARE(head.body, QByteArray("WAVE"));
        // The range starts far beyond the end of this short recording, so there is nothing to send
        // and 416 is the proper answer.
        QCOMPARE(m_api->send("GET", QStringLiteral("/api/v1/mobile/voicemails/%1/audio").arg(id), {}, {},
                             {{"Range", "bytes=99999999-"}}).status, 416);

        QCOMPARE(m_api->del(QStringLiteral("/api/v1/mobile/voicemails/%1").arg(id)).status, 200);
        // The second delete finds nothing, which shows that the first one really removed it.
        QCOMPARE(m_api->del(QStringLiteral("/api/v1/mobile/voicemails/%1").arg(id)).status, 404);
    }

    // Sends two partial updates and checks that the second does not undo the first, at the top
    // level as well as inside notifications.
    void preferencesMergeAndAreReported()
    {
        ApiReply r = m_api->patch(QStringLiteral("/api/v1/mobile/me/preferences"), {{"notifications", QJsonObject{{"sound", false}}}});
        QCOMPARE(r.status, 200);
        r = m_api->patch(QStringLiteral("/api/v1/mobile/me/preferences"), {{"auto_answer", true}});
        QCOMPARE(r.status, 200);
        r = m_api->get(QStringLiteral("/api/v1/mobile/me/preferences"));
        const QJsonObject prefs = r[QStringLiteral("data")].toObject();
        QCOMPARE(prefs.value(QStringLiteral("notifications")).toObject().value(QStringLiteral("sound")).toBool(), false);
        // push was never sent, so true is its earlier value. Replacing the whole notifications
        // object would have lost it.
        QCOMPARE(prefs.value(QStringLiteral("notifications")).toObject().value(QStringLiteral("push")).toBool(), true);
        QCOMPARE(prefs.value(QStringLiteral("auto_answer")).toBool(), true);

        const ApiReply reports = m_dev->get(QStringLiteral("/dev/reports?kind=preferences&user_id=2"));
        const QJsonArray list = reports[QStringLiteral("data")].toArray();
        // Both updates must have been logged. There may be more, because other requests and
        // earlier runs add to the same list.
        QVERIFY(list.size() >= 2);
        // The report holds the body as it was received, not the merged preferences, so it has just
        // the one key.
        QCOMPARE(list.last().toObject().value(QStringLiteral("body")).toObject(), QJsonObject({{"auto_answer", true}}));
    }

    // These bodies are valid JSON objects, hence 422 and not 400. An empty object is refused too,
    // as it asks for no change.
    void preferenceValidation_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("unknown key") << QByteArray("{\"volume\":3}");
        QTest::newRow("theme as number") << QByteArray("{\"theme\":3}");
        QTest::newRow("notification as text") << QByteArray("{\"notifications\":{\"push\":\"yes\"}}");
        QTest::newRow("notifications not an object") << QByteArray("{\"notifications\":true}");
        QTest::newRow("empty") << QByteArray("{}");
    }
    void preferenceValidation()
    {
        QFETCH(QByteArray, body);
        QCOMPARE(m_api->send("PATCH", QStringLiteral("/api/v1/mobile/me/preferences"), body, "application/json").status, 422);
    }

    // Do-not-disturb is switched on once and must show in two places: Ben's presence and the
    // extension in his user data. It is switched off again, because injectedAnswers expects him to
    // be available.
    void dndFollowsPresenceAndUser()
    {
        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/me/presence/dnd")).status, 200);
        QCOMPARE(m_api->get(QStringLiteral("/api/v1/mobile/me/presence"))[QStringLiteral("status")].toString(), QStringLiteral("dnd"));
        QCOMPARE(m_api->get(QStringLiteral("/api/v1/mobile/auth/me"))[QStringLiteral("extension")].toObject()
                     .value(QStringLiteral("dnd_enabled")).toBool(), true);
        QCOMPARE(m_api->del(QStringLiteral("/api/v1/mobile/me/presence/dnd")).status, 200);
        QCOMPARE(m_api->get(QStringLiteral("/api/v1/mobile/me/presence"))[QStringLiteral("status")].toString(), QStringLiteral("available"));

        // A colleague's presence set by the dev control shows in the team list.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/presence"), {{"extension", "1008"}, {"status", "busy"}}).status, 200);
        // The refused status is sent before the list is read. Finding "busy" below therefore also
        // shows that the bad request changed nothing.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/presence"), {{"extension", "1008"}, {"status", "sleeping"}}).status, 422);
        bool seen = false;
        for (const QJsonValue &u : m_api->get(QStringLiteral("/api/v1/mobile/presence/team"))[QStringLiteral("users")].toArray()) {
            if (u.toObject().value(QStringLiteral("extension")).toString() == QLatin1String("1008")) {
                QCOMPARE(u.toObject().value(QStringLiteral("presence")).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("busy"));
                seen = true;
            }
        }
        // Without this flag the loop would pass when extension 1008 is not in the list at all.
        QVERIFY(seen);
    }

    // The dev control that puts answers in place: only the named method and
    // path, only as many times as asked, raw text when asked, and cleared by
    // times 0; bad bodies are refused.
    void injectedAnswers()
    {
        const QString dnd = QStringLiteral("/api/v1/mobile/me/presence/dnd");
        // No number of times is given, so the failure applies to one request only.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/fail"), {{"path", dnd}, {"method", "POST"}, {"status", 500}}).status, 200);
        QCOMPARE(m_api->del(dnd).status, 200);  // another method is untouched
        // The prepared 500 replaces the real handler, so do-not-disturb must not be switched on.
        // The next line checks that.
        QCOMPARE(m_api->post(dnd).status, 500);
        QCOMPARE(m_api->get(QStringLiteral("/api/v1/mobile/me/presence"))[QStringLiteral("status")].toString(), QStringLiteral("available"));
        QCOMPARE(m_api->post(dnd).status, 200);  // once only
        // Undoes the successful request above and leaves Ben available.
        QCOMPARE(m_api->del(dnd).status, 200);

        const QString terms = QStringLiteral("/api/public/legal/terms");
        // Status 200 with a body that is not JSON lets a client be tested against a broken answer
        // that claims success.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/fail"), {{"path", terms}, {"status", 200}, {"times", 5},
                                                          {"body", "<html>oops</html>"}, {"content_type", "text/html"}}).status, 200);
        const ApiReply garbage = DevPbxClient(QUrl(m_base)).get(terms);
        QCOMPARE(garbage.status, 200);
        QCOMPARE(garbage.body, QByteArray("<html>oops</html>"));
        QCOMPARE(garbage.contentType, QByteArray("text/html"));
        // Only one of the five prepared answers has been used. Setting times to 0 drops the other
        // four, which would otherwise hit later readers of this path.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/fail"), {{"path", terms}, {"status", 200}, {"times", 0}}).status, 200);
        QVERIFY(DevPbxClient(QUrl(m_base)).get(terms)[QStringLiteral("sections")].isArray());

        // The dev endpoints cannot be made to fail, so the control that clears injected answers
        // stays within reach.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/fail"), {{"path", "/dev/state"}, {"status", 500}}).status, 422);
        // Status codes have three digits, so 99 could not be sent as a proper answer.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/fail"), {{"path", terms}, {"status", 99}}).status, 422);
        QCOMPARE(m_dev->post(QStringLiteral("/dev/fail"), {{"path", terms}, {"status", 500}, {"method", "BREW"}}).status, 422);
    }

    // Updates Ben's profile and picture. His first name is not changed back, so whatever runs
    // later on this server sees "Benjamin".
    void profileAndAvatar()
    {
        ApiReply r = m_api->put(QStringLiteral("/api/v1/mobile/me/profile"),
                                {{"first_name", "Benjamin"}, {"last_name", "Okafor"}, {"phone", ""}, {"email", "ben@northwind.test"}});
        QCOMPARE(r.status, 200);
        QCOMPARE(r[QStringLiteral("data")].toObject().value(QStringLiteral("first_name")).toString(), QStringLiteral("Benjamin"));
        // An empty phone is stored as no phone and comes back as null, not as an empty string.
        QVERIFY(r[QStringLiteral("data")].toObject().value(QStringLiteral("phone")).isNull());
        // Alice already uses this address. The refusal must name the email field, and the short
        // names sent along with it are valid.
        r = m_api->put(QStringLiteral("/api/v1/mobile/me/profile"),
                       {{"first_name", "B"}, {"last_name", "O"}, {"phone", ""}, {"email", "alice@northwind.test"}});
        QCOMPARE(r.status, 422);
        QVERIFY(r[QStringLiteral("errors")].toObject().contains(QStringLiteral("email")));

        const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'p');
        r = m_api->postMultipart(QStringLiteral("/api/v1/mobile/me/profile/avatar"), {},
                                 {{QStringLiteral("avatar"), QStringLiteral("me.png"), png, "image/png"}});
        QCOMPARE(r.status, 200);
        const QString avatar = r[QStringLiteral("data")].toObject().value(QStringLiteral("avatar_url")).toString();
        // The picture is addressed by a path without a host, unlike the attachment URLs, so it is
        // passed to get() as it is.
        QVERIFY(avatar.startsWith(QLatin1String("/storage/avatars/")));
        QCOMPARE(DevPbxClient(QUrl(m_base)).get(avatar).body, png);
        // The signed-in user's data must point to the same file, so that the new picture appears
        // without asking for the profile.
        QCOMPARE(m_api->get(QStringLiteral("/api/v1/mobile/auth/me"))[QStringLiteral("user")].toObject()
                     .value(QStringLiteral("avatar_url")).toString(), avatar);
    }

    // All rows claim to be image/png and are named x.png, so the refusals cannot rest on the name
    // or the declared type. The first has the wrong content, the second the wrong field, and the
    // third is 3 MiB plus eight bytes.
    void avatarRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("status");
        QTest::newRow("not an image") << QStringLiteral("avatar") << QByteArray("#!/bin/sh\necho hi\n") << 422;
        QTest::newRow("wrong field") << QStringLiteral("photo") << QByteArray("\x89PNG\r\n\x1a\nxx", 10) << 422;
        QTest::newRow("over 2 MB") << QStringLiteral("avatar") << (QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(3 * 1024 * 1024, 'p')) << 413;
    }
    // The status separates the causes, 413 for size and 422 for the rest, and a message is
    // required in each case.
    void avatarRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QByteArray, data);
        QFETCH(int, status);
        const ApiReply r = m_api->postMultipart(QStringLiteral("/api/v1/mobile/me/profile/avatar"), {},
                                                {{field, QStringLiteral("x.png"), data, "image/png"}});
        QCOMPARE(r.status, status);
        QVERIFY(!r[QStringLiteral("message")].toString().isEmpty());
    }

    // Uses Emma, so that Ben's shared session is not involved. The refused attempts come first;
    // the accepted change after them still works with the original password, which shows that they
    // altered nothing.
    void passwordChange()
    {
        DevPbxClient emma{QUrl(m_base)};
        QVERIFY(!emma.login(QStringLiteral("emma@northwind.test")).isEmpty());
        // Returns only the status. The order of the arguments is current password, new password,
        // confirmation.
        const auto change = [&](const char *current, const char *next, const char *confirmation) {
            return emma.put(QStringLiteral("/api/v1/mobile/me/profile/password"),
                             {{"current_password", current}, {"password", next}, {"password_confirmation", confirmation}}).status;
        };
        QCOMPARE(change("wrong", "another-pass-1", "another-pass-1"), 422);
        QCOMPARE(change("corvane-demo", "short", "short"), 422);
        QCOMPARE(change("corvane-demo", "another-pass-1", "another-pass-2"), 422);
        QCOMPARE(change("corvane-demo", "another-pass-1", "another-pass-1"), 200);
        // Puts the original password back. login() is given only an email address, so the later
        // sign-in of Emma in revokeOtherSessions depends on this.
        QCOMPARE(change("another-pass-1", "corvane-demo", "corvane-demo"), 200);
    }

    // Signs Emma in twice and removes every session but the first one's own. Sessions left from
    // earlier tests and runs are removed as well.
    void revokeOtherSessions()
    {
        DevPbxClient first{QUrl(m_base)};
        DevPbxClient second{QUrl(m_base)};
        QVERIFY(!first.login(QStringLiteral("emma@northwind.test")).isEmpty());
        QVERIFY(!second.login(QStringLiteral("emma@northwind.test")).isEmpty());
        const QJsonArray sessions = first.get(QStringLiteral("/api/v1/mobile/me/profile/sessions"))[QStringLiteral("data")]
                                        .toObject().value(QStringLiteral("sessions")).toArray();
        QVERIFY(sessions.size() >= 2);
        // 0 stands for "not found" and is rejected below, before it could be used as an id.
        int current = 0;
        for (const QJsonValue &s : sessions) {
            if (s.toObject().value(QStringLiteral("is_current")).toBool())
                current = s.toObject().value(QStringLiteral("id")).toInt();
        }
        QVERIFY(current);
        // The session in use cannot be revoked this way. The client would cut itself off in the
        // middle of its work.
        QCOMPARE(first.del(QStringLiteral("/api/v1/mobile/me/profile/sessions/%1").arg(current)).status, 422);
        // Revoke every other session: the second sign-in loses access.
        for (const QJsonValue &s : sessions) {
            const int id = s.toObject().value(QStringLiteral("id")).toInt();
            if (id != current)
                QCOMPARE(first.del(QStringLiteral("/api/v1/mobile/me/profile/sessions/%1").arg(id)).status, 200);
        }
        // The token of the second client must stop working at once, while the one that did the
        // revoking goes on.
        QCOMPARE(second.get(QStringLiteral("/api/v1/mobile/auth/me")).status, 401);
        QCOMPARE(first.get(QStringLiteral("/api/v1/mobile/auth/me")).status, 200);
        // Another user's session id is not found.
        QCOMPARE(m_api->del(QStringLiteral("/api/v1/mobile/me/profile/sessions/%1").arg(current)).status, 404);
    }

    // A request without a device id is refused. The valid one must turn up as the newest report
    // for Ben.
    void deviceUnregistrationIsReported()
    {
        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/devices/unregister"), {}).status, 422);
        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/devices/unregister"), {{"device_id", "corvane-1234"}}).status, 200);
        const QJsonArray list = m_dev->get(QStringLiteral("/dev/reports?kind=unregister&user_id=2"))[QStringLiteral("data")].toArray();
        QCOMPARE(list.last().toObject().value(QStringLiteral("body")).toObject().value(QStringLiteral("device_id")).toString(),
                 QStringLiteral("corvane-1234"));
    }

    // Call reports: the current call's uuid, "answered" with the device id,
    // quality reports; only for a call the user is part of.
    void liveCallReports()
    {
        // Ben must not be on a call when this starts. The key has to be present with the value
        // null, as a missing one would not count as isNull().
        QVERIFY(m_api->get(QStringLiteral("/api/v1/mobile/calls/active-call"))[QStringLiteral("uuid")].isNull());
        // Ben is the called party, which is why the history later shows the call as inbound for
        // him. The call is his active call even before it is answered.
        const ApiReply call = m_dev->post(QStringLiteral("/dev/calls"), {{"from_extension", "1004"}, {"to_extension", "1002"}});
        QCOMPARE(call.status, 201);
        const QString uuid = call[QStringLiteral("uuid")].toString();
        QCOMPARE(m_api->get(QStringLiteral("/api/v1/mobile/calls/active-call"))[QStringLiteral("uuid")].toString(), uuid);

        ApiReply r = m_api->post(QStringLiteral("/api/v1/mobile/calls/%1/answered").arg(uuid), {{"device_id", "corvane-abc"}});
        QCOMPARE(r.status, 200);
        // The device id is required even though the same call has just been reported as answered.
        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/calls/%1/answered").arg(uuid), {}).status, 422);
        const QJsonObject quality{{"mos_score", 4.3}, {"jitter_ms", 2.5}, {"packet_loss_percent", 0.0}, {"latency_ms", 20},
                                  {"packets_sent", 500}, {"packets_received", 498}, {"packets_lost", 2}, {"bytes_received", 80000},
                                  {"codec", "opus"}};
        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/calls/%1/quality").arg(uuid), quality).status, 200);
        // A separate copy with only the score changed to text, so the score is the sole reason for
        // the refusal.
        QJsonObject bad = quality;
        bad.insert(QStringLiteral("mos_score"), QStringLiteral("good"));
        QCOMPARE(m_api->post(QStringLiteral("/api/v1/mobile/calls/%1/quality").arg(uuid), bad).status, 422);

        // Alice is not on this call.
        DevPbxClient alice{QUrl(m_base)};
        QVERIFY(!alice.login(QStringLiteral("alice@northwind.test")).isEmpty());
        // The body is valid, so the 404 comes from Alice having no part in the call.
        QCOMPARE(alice.post(QStringLiteral("/api/v1/mobile/calls/%1/answered").arg(uuid), {{"device_id", "x"}}).status, 404);

        const QJsonArray answered = m_dev->get(QStringLiteral("/dev/reports?kind=answered&call_uuid=") + uuid)[QStringLiteral("data")].toArray();
        // Three such reports were sent: one valid, one without a device id and one from Alice.
        // Only the valid one is kept. Filtering by this call's uuid makes an exact count possible
        // on a shared server.
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered[0].toObject().value(QStringLiteral("body")).toObject().value(QStringLiteral("device_id")).toString(), QStringLiteral("corvane-abc"));
        const QJsonArray reports = m_dev->get(QStringLiteral("/dev/reports?kind=quality&call_uuid=") + uuid)[QStringLiteral("data")].toArray();
        // One again, since the report with the score as text must not be recorded.
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports[0].toObject().value(QStringLiteral("body")).toObject().value(QStringLiteral("codec")).toString(), QStringLiteral("opus"));

        // Ending it clears the active call and adds it to both histories.
        QCOMPARE(m_dev->post(QStringLiteral("/dev/calls/%1/answer").arg(uuid)).status, 200);
        QCOMPARE(m_dev->post(QStringLiteral("/dev/calls/%1/end").arg(uuid)).status, 200);
        QVERIFY(m_api->get(QStringLiteral("/api/v1/mobile/calls/active-call"))[QStringLiteral("uuid")].isNull());
        const QJsonObject newest = m_api->get(QStringLiteral("/api/v1/calls-management/recent?page=1&per_page=50"))[QStringLiteral("data")]
                                       .toArray().first().toObject();
        // The list is newest first, so the call that has just ended is at the top.
        QCOMPARE(newest.value(QStringLiteral("call_uuid")).toString(), uuid);
        QCOMPARE(newest.value(QStringLiteral("direction")).toString(), QStringLiteral("inbound"));
        QCOMPARE(newest.value(QStringLiteral("disposition")).toString(), QStringLiteral("answered"));
    }

private:
    // Gives the events published on one channel, oldest first. The name goes into the query
    // unescaped, which suits the names used here.
    QJsonArray events(const QString &channel)
    {
        return m_dev->get(QStringLiteral("/dev/events?channel=") + channel)[QStringLiteral("data")].toArray();
    }
    // Searches for an event of the given name about the given message. Status events carry
    // message_id directly, while sent and received ones hold the message with its id. When neither
    // is there the id is 0.
    static bool hasEvent(const QJsonArray &list, const QString &event, int messageId)
    {
        for (const QJsonValue &v : list) {
            const QJsonObject e = v.toObject();
            const QJsonObject data = e.value(QStringLiteral("data")).toObject();
            const int id = data.contains(QStringLiteral("message_id")) ? data.value(QStringLiteral("message_id")).toInt()
                                                                        : data.value(QStringLiteral("message")).toObject().value(QStringLiteral("id")).toInt();
            if (e.value(QStringLiteral("event")).toString() == event && id == messageId)
                return true;
        }
        return false;
    }
    // Looks the conversation up in the list of its phone number. -1 means it is not listed, which
    // keeps that case apart from 0 unread messages.
    int unreadOf(int number, int conversation)
    {
        for (const QJsonValue &c : m_api->get(QStringLiteral("/api/v1/mobile/sms/phone-numbers/%1/conversations").arg(number))[QStringLiteral("data")].toArray()) {
            if (c.toObject().value(QStringLiteral("id")).toInt() == conversation)
                return c.toObject().value(QStringLiteral("unread_count")).toInt();
        }
        return -1;
    }

    // Kept so that tests can create more clients, either for another user or without signing in.
    QString m_base;
    std::unique_ptr<DevPbxClient> m_api;
    std::unique_ptr<DevPbxClient> m_dev;
};

QTEST_GUILESS_MAIN(TestChanges)
#include "tst_changes.moc"
