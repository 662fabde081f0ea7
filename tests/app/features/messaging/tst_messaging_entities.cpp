// Messaging records: reading (defaults, absent values, wrong types failing the
// whole record), the lenient attachment and pagination readings, the derived
// display properties and the broadcasting settings.

#include "features/messaging/data/BroadcastConfig.h"
#include "features/messaging/data/MessagingApi.h"
#include "features/messaging/domain/Conversation.h"
#include "features/messaging/domain/PhoneNumber.h"
#include "features/messaging/domain/SmsContact.h"
#include "features/messaging/domain/TimelineMessage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace corvane;

namespace {

// Text that doesn't parse yields an empty object, so a typo in a literal shows up as a missing
// field and not as a parse error.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The smallest message that reads, with extra laid over it. Inserting an existing key replaces its
// value, so a row can break one field and leave the rest valid. A null in extra stays as a null
// key; it does not remove the field.
QJsonObject message(QJsonObject extra = {}) {
    QJsonObject base{{"id", 1}, {"direction", "inbound"}, {"created_at", "2024-05-01T12:00:00Z"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace

// Works on literal JSON and plain values, with no backend and no shared state, so the order of the
// tests doesn't matter. Failing reads are expected to throw something derived from std::exception.
class TestMessagingEntities : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In rows where reads is false the remaining columns are fillers, since the read throws before
    // they are compared.
    void conversationReading_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<bool>("hasLastMessageAt");

        QTest::newRow("defaults") << QByteArray(R"({"id":1,"name":"Ann","external_number":"+1555"})") << true
                                  << "sms" << qint64(0) << false;
        // An explicit null must give the same defaults as a missing key: type "sms", zero unread
        // and no date.
        QTest::newRow("nulls read as absent")
            << QByteArray(R"({"id":1,"name":"Ann","external_number":"+1555","type":null,"unread_count":null,"last_message_at":null})")
            << true << "sms" << qint64(0) << false;
        // Fractions are cut, not rounded: 3.7 unread reads as 3, and 1.0 is accepted as an id.
        QTest::newRow("numbers truncate")
            << QByteArray(R"({"id":1.0,"name":"Ann","external_number":"+1555","unread_count":3.7,"type":"mms","last_message_at":"2024-01-02T00:00:00Z"})")
            << true << "mms" << qint64(3) << true;
        QTest::newRow("missing name") << QByteArray(R"({"id":1,"external_number":"+1555"})") << false << "" << qint64(0) << false;
        QTest::newRow("number as name") << QByteArray(R"({"id":1,"name":5,"external_number":"+1555"})") << false << ""
                                        << qint64(0) << false;
        // Being optional excuses a field from being there, not from having the right type: a text
        // in is_pinned fails the whole conversation.
        QTest::newRow("text as optional flag")
            << QByteArray(R"({"id":1,"name":"Ann","external_number":"+1555","is_pinned":"yes"})") << false << "" << qint64(0) << false;
        QTest::newRow("unparsable date")
            << QByteArray(R"({"id":1,"name":"Ann","external_number":"+1555","last_message_at":"yesterday"})") << false << ""
            << qint64(0) << false;
        // The preview has no created_at, and the failure is passed up instead of the preview being
        // dropped.
        QTest::newRow("bad nested preview fails the conversation")
            << QByteArray(R"({"id":1,"name":"Ann","external_number":"+1555","last_message":{"id":2,"direction":"inbound"}})")
            << false << "" << qint64(0) << false;
        QTest::newRow("list as contact")
            << QByteArray(R"({"id":1,"name":"Ann","external_number":"+1555","contact":[]})") << false << "" << qint64(0) << false;
    }
    void conversationReading() {
        QFETCH(QByteArray, body);
        QFETCH(bool, reads);
        try {
            const Conversation c = Conversation::fromJson(QJsonDocument::fromJson(body).object());
            QVERIFY2(reads, "expected the read to fail");
            QTEST(c.type, "type");
            QTEST(c.unreadCount, "unread");
            QTEST(c.lastMessageAt.has_value(), "hasLastMessageAt");
            // Written back and read again, the record is the same.
            QCOMPARE(Conversation::fromJson(c.toJson()), c);
        } catch (const std::exception &e) {
            // An exception is right only for rows expected to fail; for the others its text
            // becomes the failure message.
            QVERIFY2(!reads, e.what());
        }
    }

    // Of the six entries two survive: the plain address and the object with a url. The null url,
    // the number 42, the empty text and the object without a url are skipped without failing the
    // message.
    void attachments() {
        const TimelineMessage m = TimelineMessage::fromJson(message(
            {{"attachments", QJsonArray{"https://x/a.jpg", QJsonObject{{"url", "https://x/b.png"}},
                                        QJsonObject{{"url", QJsonValue::Null}}, 42, "", QJsonObject{{"name", "c"}}}}}));
        QCOMPARE(m.attachments, (QStringList{"https://x/a.jpg", "https://x/b.png"}));
        QVERIFY(m.hasMedia());
        QVERIFY(TimelineMessage::fromJson(message()).attachments.isEmpty());
        // The leniency covers the entries, not the field: a text where the list belongs fails the
        // whole message.
        QVERIFY_THROWS_EXCEPTION(std::exception, TimelineMessage::fromJson(message({{"attachments", "x"}})));
    }

    // failureMentions doubles as the switch between success and failure. Empty means the record
    // reads; otherwise the read must throw, and the error must contain that text.
    void messageReading_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("failureMentions");  // empty: reads
        QTest::addColumn<QString>("messageType");

        QTest::newRow("no message_type is sms") << message() << "" << "sms";
        QTest::newRow("mms") << message({{"message_type", "mms"}}) << "" << "mms";
        QTest::newRow("text") << message({{"message_type", "text"}}) << "" << "text";
        QTest::newRow("unknown message_type") << message({{"message_type", "fax"}}) << "fax" << "";
        QTest::newRow("unknown direction") << message({{"direction", "sideways"}}) << "sideways" << "";
        // Rows named "missing" pass a null, which must be reported like an absent field, by the
        // field's name.
        QTest::newRow("missing direction") << message({{"direction", QJsonValue::Null}}) << "direction" << "";
        QTest::newRow("missing created_at") << message({{"created_at", QJsonValue::Null}}) << "created_at" << "";
        QTest::newRow("sender without name") << message({{"sender", QJsonObject{{"id", 3}}}}) << "name" << "";
    }
    void messageReading() {
        QFETCH(QJsonObject, body);
        QFETCH(QString, failureMentions);
        try {
            const TimelineMessage m = TimelineMessage::fromJson(body);
            QVERIFY2(failureMentions.isEmpty(), "expected the read to fail");
            QTEST(toString(m.messageType), "messageType");
            // The record's type is a separate field from messageType: it stays "message" even when
            // message_type is mms or text.
            QCOMPARE(m.type, QStringLiteral("message"));
            QCOMPARE(TimelineMessage::fromJson(m.toJson()), m);
        } catch (const std::exception &e) {
            QVERIFY2(!failureMentions.isEmpty(), e.what());
            // Checks that the error names the offending value or field, so a read that fails for
            // an unrelated reason doesn't pass the row.
            QVERIFY2(QString::fromUtf8(e.what()).contains(failureMentions), e.what());
        }
    }

    // The column holds a QJsonValue so that a row can pass a null status next to the text ones.
    void messageStatusFlags_data() {
        QTest::addColumn<QJsonValue>("status");
        QTest::addColumn<QString>("flags");  // s d r f
        QTest::newRow("sent") << QJsonValue("sent") << "s";
        QTest::newRow("delivered") << QJsonValue("delivered") << "d";
        QTest::newRow("read") << QJsonValue("read") << "r";
        QTest::newRow("failed") << QJsonValue("failed") << "f";
        // Statuses match by exact case, so "Sent" sets no flag at all.
        QTest::newRow("case matters") << QJsonValue("Sent") << "";
        QTest::newRow("none") << QJsonValue(QJsonValue::Null) << "";
    }
    void messageStatusFlags() {
        QFETCH(QJsonValue, status);
        const TimelineMessage m = TimelineMessage::fromJson(message({{"status", status}}));
        // Collects a letter for each flag that is set, so a row checks the absent flags too. A
        // read message gives "r" and not "sdr": the flags are not cumulative.
        QString flags;
        if (m.isSent()) flags += 's';
        if (m.isDelivered()) flags += 'd';
        if (m.isRead()) flags += 'r';
        if (m.isFailed()) flags += 'f';
        QTEST(flags, "flags");
    }

    // Empty text counts as no content, just like a missing field.
    void contentFlags() {
        QVERIFY(!TimelineMessage::fromJson(message({{"content", ""}})).hasContent());
        QVERIFY(!TimelineMessage::fromJson(message()).hasContent());
        QVERIFY(TimelineMessage::fromJson(message({{"content", "hi"}})).hasContent());
    }

    // First and last name come before the plain name, and initials are upper-cased from them
    // unless the server sends its own. An empty initials text counts as not sent, so "lee" gives
    // "L".
    void contactNames_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("initials");
        QTest::newRow("both names") << QByteArray(R"({"id":1,"first_name":"ann","last_name":"lee","name":"X"})") << "ann lee" << "AL";
        QTest::newRow("server initials win") << QByteArray(R"({"id":1,"first_name":"Ann","initials":"ZZ"})") << "Ann" << "ZZ";
        QTest::newRow("empty server initials") << QByteArray(R"({"id":1,"last_name":"lee","initials":""})") << "lee" << "L";
        // The plain name serves as the full name but never yields initials, hence "?" and not
        // "AL".
        QTest::newRow("name only") << QByteArray(R"({"id":1,"name":"Acme Ltd"})") << "Acme Ltd" << "?";
        QTest::newRow("nothing") << QByteArray(R"({"id":1})") << "" << "?";
        // An empty first name still counts as given: the full name becomes empty and does not fall
        // back to "Bob".
        QTest::newRow("empty first name") << QByteArray(R"({"id":1,"first_name":"","name":"Bob"})") << "" << "?";
    }
    void contactNames() {
        QFETCH(QByteArray, body);
        const ConversationContact c = ConversationContact::fromJson(QJsonDocument::fromJson(body).object());
        QTEST(c.fullName(), "fullName");
        QTEST(c.displayInitials(), "initials");
    }

    // An invalid QVariant in the last column means no preview text, which differs from an empty
    // one.
    void conversationDisplay_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QVariant>("lastMessageText");  // invalid: none
        // Spliced into every body because a conversation doesn't read without its external number.
        const QByteArray number = R"("external_number":"+1555")";
        // Only the first two words give initials, so "mary jane doe" becomes "MJ" and the third
        // word is left out.
        QTest::newRow("two words") << QByteArray(R"({"id":1,"name":"mary jane doe",)" + number + "}") << "mary jane doe"
                                   << "MJ" << QVariant();
        QTest::newRow("one word") << QByteArray(R"({"id":1,"name":"zed",)" + number + "}") << "zed" << "Z" << QVariant();
        QTest::newRow("empty name") << QByteArray(R"({"id":1,"name":"",)" + number + "}") << "" << "?" << QVariant();
        // The leading blank stays in the displayed name but is skipped for the initial, which is
        // "B" and not a blank.
        QTest::newRow("leading blank") << QByteArray(R"({"id":1,"name":" bo",)" + number + "}") << " bo" << "B" << QVariant();
        QTest::newRow("contact named") << QByteArray(R"({"id":1,"name":"+1555",)" + number +
                                                     R"(,"contact":{"id":4,"first_name":"Ann","last_name":"Lee"}})")
                                       << "Ann Lee" << "AL" << QVariant();
        // Name and initials fall back differently. The nameless contact gives way to the
        // conversation's name, yet the initials still come from the contact and end up as "?".
        QTest::newRow("contact without a name") << QByteArray(R"({"id":1,"name":"Server Name",)" + number +
                                                              R"(,"contact":{"id":4}})")
                                                << "Server Name" << "?" << QVariant();
        QTest::newRow("mms without text")
            << QByteArray(R"({"id":1,"name":"A",)" + number +
                          R"(,"last_message":{"id":9,"type":"mms","created_at":"2024-01-01T00:00:00Z","direction":"inbound"}})")
            << "A" << "A" << QVariant(QStringLiteral("📷 Photo"));
        // Without a type the preview counts as sms, and an empty content gives no text at all.
        // Only mms gets the photo label, and only when it has no text of its own.
        QTest::newRow("sms without text")
            << QByteArray(R"({"id":1,"name":"A",)" + number +
                          R"(,"last_message":{"id":9,"content":"","created_at":"2024-01-01T00:00:00Z","direction":"inbound"}})")
            << "A" << "A" << QVariant();
        QTest::newRow("text wins over photo")
            << QByteArray(R"({"id":1,"name":"A",)" + number +
                          R"(,"last_message":{"id":9,"type":"mms","content":"look","created_at":"2024-01-01T00:00:00Z","direction":"outbound"}})")
            << "A" << "A" << QVariant(QStringLiteral("look"));
    }
    void conversationDisplay() {
        QFETCH(QByteArray, body);
        QFETCH(QVariant, lastMessageText);
        const Conversation c = Conversation::fromJson(QJsonDocument::fromJson(body).object());
        QTEST(c.displayName(), "displayName");
        QTEST(c.displayInitials(), "initials");
        // Whether there is a text is compared first, so the optional is dereferenced only in rows
        // that expect a value.
        QCOMPARE(c.lastMessageText().has_value(), lastMessageText.isValid());
        if (lastMessageText.isValid())
            QCOMPARE(*c.lastMessageText(), lastMessageText.toString());
    }

    // The full name wins over the single parts; with no names at all the result is an empty
    // string, not a failure.
    void smsContactName_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");
        QTest::newRow("full name") << QByteArray(R"({"id":1,"full_name":"Ann Lee","first_name":"X"})") << "Ann Lee";
        QTest::newRow("first name only") << QByteArray(R"({"id":1,"first_name":"Ann"})") << "Ann";
        QTest::newRow("last name only") << QByteArray(R"({"id":1,"last_name":"Lee"})") << "Lee";
        QTest::newRow("no names") << QByteArray(R"({"id":1})") << "";
    }
    void smsContactName() {
        QFETCH(QByteArray, body);
        QTEST(SmsContactDto::fromJson(QJsonDocument::fromJson(body).object()).name(), "name");
    }

    // The contact list is strict where it matters: "data" must be there, and one entry without an
    // id fails the whole response. The total is lenient, so 2.0 reads as 2.
    void smsContactsResponse() {
        const auto response = SmsContactsResponse::fromJson(
            json(R"({"data":[{"id":1,"is_favorite":true},{"id":2}],"meta":{"current_page":1,"total":2.0}})"));
        QCOMPARE(response.data.size(), 2);
        QVERIFY(response.data[0].isFavorite);
        QCOMPARE(response.meta->total, 2);
        QVERIFY_THROWS_EXCEPTION(std::exception, SmsContactsResponse::fromJson(json(R"({"meta":{}})")));
        QVERIFY_THROWS_EXCEPTION(std::exception, SmsContactsResponse::fromJson(json(R"({"data":[{"id":1},{"full_name":"x"}]})")));
    }

    void phoneNumber() {
        // The raw string needs its own delimiter x because the JSON contains a closing bracket
        // followed by a quote, which would end a plain raw string early.
        const PhoneNumber p = PhoneNumber::fromJson(json(R"x({"id":3,"number":"+1555","formatted_number":"(555)"})x"));
        QCOMPARE(p.unreadMessagesCount, 0);
        QCOMPARE(p.hasActivity, false);
        // Without formatted_number the record must not read, while the unread count and the
        // activity flag fall back to 0 and false.
        QVERIFY_THROWS_EXCEPTION(std::exception, PhoneNumber::fromJson(json(R"({"id":3,"number":"+1555"})")));
    }

    // Numbers other than zero are true, and texts count when they say 1 or true, ignoring case and
    // surrounding blanks. Anything else, such as "yes" or an object, is false and not an error. A
    // numeric cursor such as 123 becomes the text "123".
    void pagination_data() {
        QTest::addColumn<QJsonValue>("hasMore");
        QTest::addColumn<QJsonValue>("cursor");
        QTest::addColumn<bool>("expectedHasMore");
        QTest::addColumn<QVariant>("expectedCursor");  // invalid: none
        QTest::newRow("text 1, numeric cursor") << QJsonValue("1") << QJsonValue(123) << true << QVariant("123");
        QTest::newRow("number 0, no cursor") << QJsonValue(0) << QJsonValue(QJsonValue::Undefined) << false << QVariant();
        QTest::newRow("bool, text cursor") << QJsonValue(true) << QJsonValue("abc") << true << QVariant("abc");
        QTest::newRow("padded TRUE") << QJsonValue(" TRUE ") << QJsonValue(QJsonValue::Null) << true << QVariant();
        QTest::newRow("text yes") << QJsonValue("yes") << QJsonValue(QJsonValue::Undefined) << false << QVariant();
        QTest::newRow("number 2") << QJsonValue(2) << QJsonValue(QJsonValue::Undefined) << true << QVariant();
        QTest::newRow("object") << QJsonValue(QJsonObject{}) << QJsonValue(QJsonValue::Undefined) << false << QVariant();
    }
    void pagination() {
        QFETCH(QJsonValue, hasMore);
        QFETCH(QJsonValue, cursor);
        QFETCH(QVariant, expectedCursor);
        QTEST(MessagingApi::readHasMore(hasMore), "expectedHasMore");
        const auto read = MessagingApi::readNextCursor(cursor);
        QCOMPARE(read.has_value(), expectedCursor.isValid());
        if (read)
            QCOMPARE(*read, expectedCursor.toString());
    }

    // Both slash and backslash separate folders, whatever system the test runs on. The extension
    // is matched without regard to case, so dog.PNG is image/png, and an unknown or absent one
    // gives the general binary type.
    void attachmentFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mediaType");
        QTest::newRow("unix") << "/home/u/pics/cat.jpg" << "cat.jpg" << "image/jpeg";
        QTest::newRow("windows") << "C:\\Users\\u\\dog.PNG" << "dog.PNG" << "image/png";
        QTest::newRow("bare") << "clip.mp4" << "clip.mp4" << "video/mp4";
        QTest::newRow("unknown extension") << "/tmp/data.zzqx" << "data.zzqx" << "application/octet-stream";
        QTest::newRow("no extension") << "/tmp/README" << "README" << "application/octet-stream";
    }
    void attachmentFiles() {
        QFETCH(QString, path);
        // The media type is taken from the name that fileNameOf returned, as text only, so none of
        // these files has to exist.
        const QString name = MessagingApi::fileNameOf(path);
        QTEST(name, "fileName");
        QTEST(MessagingApi::mediaTypeOf(name), "mediaType");
    }

    // The port accepts a number or a numeric text and otherwise falls back to 8080, even for
    // "abc". Key and host have no fallback, so without either one the settings don't read.
    void broadcastConfig_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("useTLS");
        QTest::newRow("integer port") << QByteArray(R"({"key":"k","host":"h","port":6001})") << true << 6001 << false;
        QTest::newRow("text port") << QByteArray(R"({"key":"k","host":"h","port":"6001"})") << true << 6001 << false;
        QTest::newRow("null port") << QByteArray(R"({"key":"k","host":"h","port":null})") << true << 8080 << false;
        QTest::newRow("word port") << QByteArray(R"({"key":"k","host":"h","port":"abc"})") << true << 8080 << false;
        QTest::newRow("missing port") << QByteArray(R"({"key":"k","host":"h"})") << true << 8080 << false;
        QTest::newRow("https scheme") << QByteArray(R"({"key":"k","host":"h","scheme":"https"})") << true << 8080 << true;
        QTest::newRow("wss scheme") << QByteArray(R"({"key":"k","host":"h","scheme":"wss"})") << true << 8080 << true;
        QTest::newRow("encrypted true") << QByteArray(R"({"key":"k","host":"h","encrypted":true})") << true << 8080 << true;
        // Only a real boolean true turns encryption on; the text "true" is ignored, and the ws
        // scheme does not ask for TLS either.
        QTest::newRow("encrypted as text") << QByteArray(R"({"key":"k","host":"h","scheme":"ws","encrypted":"true"})") << true << 8080 << false;
        QTest::newRow("missing key") << QByteArray(R"({"host":"h"})") << false << 0 << false;
        QTest::newRow("missing host") << QByteArray(R"({"key":"k"})") << false << 0 << false;
    }
    // The catch accepts a failure only in rows that expect one. For those rows the port and TLS
    // columns are never compared.
    void broadcastConfig() {
        QFETCH(QByteArray, body);
        QFETCH(bool, reads);
        try {
            const BroadcastConfig c = BroadcastConfig::fromJson(QJsonDocument::fromJson(body).object());
            QVERIFY2(reads, "expected the read to fail");
            QTEST(c.port, "port");
            QTEST(c.useTLS, "useTLS");
        } catch (const std::exception &e) {
            QVERIFY2(!reads, e.what());
        }
    }

    // An empty endpoint falls back to the fixed path on the API's address. A plain http endpoint
    // is raised to https when the API uses https or when the host is a tunnel, and is kept when
    // both sides are plain http. An https endpoint stays as it is even if the API is http.
    void authEndpoint_data() {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("apiBaseUrl");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fallback to the API") << "" << "https://pbx.example" << "https://pbx.example/api/v1/mobile/broadcasting/auth";
        QTest::newRow("http endpoint, https API") << "http://pbx.example/auth" << "https://pbx.example" << "https://pbx.example/auth";
        QTest::newRow("http endpoint, http API") << "http://127.0.0.1:8000/auth" << "http://127.0.0.1:8000" << "http://127.0.0.1:8000/auth";
        QTest::newRow("tunnel") << "http://abc.ngrok-free.app/auth" << "http://127.0.0.1" << "https://abc.ngrok-free.app/auth";
        QTest::newRow("https unchanged") << "https://a/auth" << "http://b" << "https://a/auth";
    }
    void authEndpoint() {
        QFETCH(QString, configured);
        QFETCH(QString, apiBaseUrl);
        // Built by hand instead of read from JSON, so only the endpoint and the API address vary
        // between rows.
        BroadcastConfig config;
        config.authEndpoint = configured;
        QTEST(chooseAuthEndpoint(config, apiBaseUrl).endpoint, "expected");
    }
};

// No window system is needed, as the tests only compare values. The moc include stays last because
// it needs the class defined above it.
QTEST_GUILESS_MAIN(TestMessagingEntities)
#include "tst_messaging_entities.moc"
