// The SMS/MMS REST calls on the wire, against a loopback server: queries,
// JSON and multipart sends, envelopes, and failures reaching the caller as
// the application's exceptions through the repository.

#include "core/error/AppException.h"
#include "core/network/DioClient.h"
#include "core/storage/SecureStorageService.h"
#include "features/messaging/data/MessagingRepository.h"

#include "AwaitSync.h"
#include "FakeBackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;

namespace {

// Conversation 7 is the id the tests pass to fetchMessages and sendMessage. Reading and sending
// share this path, so stubs and recorded requests are told apart by the HTTP method.
const QString kMessages = QStringLiteral("/api/v1/mobile/sms/conversations/7/messages");

// A message with the fields the reader insists on, plus a type. The conversation id is fixed at 7
// to agree with kMessages; tests tell messages apart by the id they pass in.
QJsonObject messageJson(qint64 id, const char *type = "sms") {
    return {{"id", id}, {"conversation_id", 7}, {"direction", "outbound"}, {"message_type", type},
            {"created_at", "2024-05-01T12:00:00Z"}};
}

} // namespace

// Each test drives the real repository, API and client and then inspects what the backend
// recorded. Qt Test calls init() before every test function and every data row, so stubs and
// recorded requests don't carry over, while m_files lives as long as the test object.
class TestMessagingApi : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Declared after the backend: members are destroyed in reverse order, so the repository, API
    // and client go before the server they talk to.
    std::shared_ptr<DioClient> m_dio;
    std::shared_ptr<MessagingApi> m_api;
    std::unique_ptr<MessagingRepository> m_repository;
    QTemporaryDir m_files;

    template <class T>
    NetworkException failureOf(QCoro::Task<T> task) {
        try {
            // QCoro tasks can't be copied, so the task is moved in. The exception surfaces here,
            // when the result is awaited, and not where the repository method was called.
            test::awaitSync(std::move(task));
        } catch (const NetworkException &e) {
            return e;
        }
        return NetworkException(QStringLiteral("no failure"), QStringLiteral("NONE"));
    }

    // The path is returned even when the file could not be opened; the sending test then fails on
    // its own checks. The QFile closes on return, so the bytes are flushed before anyone reads the
    // path.
    QString writeFile(const QString &name, const QByteArray &data) {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(data);
        return path;
    }

private Q_SLOTS:
    // The backend comes first because the client needs its base URL. A new backend per row also
    // means request counts start at zero, which the checks for exactly one or no POST depend on.
    void init() {
        m_backend = std::make_unique<FakeBackend>();
        auto storage = std::make_shared<SecureStorageService>(std::make_shared<MemorySecretBackend>());
        m_dio = std::make_shared<DioClient>(DioClientOptions{m_backend->baseUrl()}, storage);
        m_api = std::make_shared<MessagingApi>(m_dio);
        m_repository = std::make_unique<MessagingRepository>(m_api);
        // The default answer to a send, recognisable by id 99. A test that needs another answer
        // registers the same route again and expects the later one to apply.
        m_backend->on("POST", kMessages, QJsonObject{{"data", messageJson(99)}});
    }

    // An invalid QVariant stands for "no id given", which keeps it distinct from an id of 0.
    void messagesQuery_data() {
        QTest::addColumn<QVariant>("beforeId");
        QTest::addColumn<QString>("query");
        QTest::newRow("newest page: no query at all") << QVariant() << "";
        QTest::newRow("older page") << QVariant(qint64(42)) << "before_id=42";
    }
    void messagesQuery() {
        QFETCH(QVariant, beforeId);
        // The flag is sent as text and the cursor as a number on purpose: the page must still come
        // out with hasMore true and the cursor as the string "1".
        m_backend->on("GET", kMessages,
                      QJsonObject{{"data", QJsonArray{messageJson(1), messageJson(2)}},
                                  {"pagination", QJsonObject{{"has_more", "1"}, {"next_cursor", 1}}}});
        const auto page = test::awaitSync(m_repository->fetchMessages(
            7, beforeId.isValid() ? std::optional<qint64>(beforeId.toLongLong()) : std::nullopt));
        QCOMPARE(page.data.size(), 2);
        QCOMPARE(page.data[0].id, 1);
        QVERIFY(page.hasMore);
        QCOMPARE(page.nextCursor, std::optional<QString>(QStringLiteral("1")));
        // The whole query string is compared, so an unexpected extra parameter fails the row as
        // well.
        QTEST(m_backend->requestsTo("GET", kMessages).last().query.toString(), "query");
    }

    // A null list reads as an empty page, and without a pagination object there is no further page
    // and no cursor.
    void messagesWithoutPagination() {
        m_backend->on("GET", kMessages, QJsonObject{{"data", QJsonValue::Null}});
        const auto page = test::awaitSync(m_repository->fetchMessages(7));
        QVERIFY(page.data.isEmpty());
        QVERIFY(!page.hasMore);
        QVERIFY(!page.nextCursor);
    }

    // A false favorites flag and an empty search must leave the query just as if neither was
    // given. The last row also fixes the order, search before favorites.
    void contactsQuery_data() {
        QTest::addColumn<QVariant>("favorites");
        QTest::addColumn<QVariant>("search");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("nothing given") << QVariant() << QVariant() << QStringList();
        QTest::newRow("false and empty") << QVariant(false) << QVariant(QString()) << QStringList();
        QTest::newRow("both") << QVariant(true) << QVariant("ann lee")
                              << QStringList{"search=ann lee", "favorites=true"};
    }
    void contactsQuery() {
        QFETCH(QVariant, favorites);
        QFETCH(QVariant, search);
        QFETCH(QStringList, items);
        const QString path = QStringLiteral("/api/v1/mobile/sms/contacts");
        m_backend->on("GET", path, QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1}}}}});
        const auto response = test::awaitSync(m_repository->fetchContacts(
            favorites.isValid() ? std::optional<bool>(favorites.toBool()) : std::nullopt,
            search.isValid() ? std::optional<QString>(search.toString()) : std::nullopt));
        QCOMPARE(response.data.size(), 1);
        QStringList sent;
        // Rebuilds the query as key=value texts in the order sent. Full decoding turns the escaped
        // blank back, so the row can say "ann lee".
        for (const auto &[key, value] : m_backend->requestsTo("GET", path).last().query.queryItems(QUrl::FullyDecoded))
            sent << key + QLatin1Char('=') + value;
        QCOMPARE(sent, items);
    }

    // An empty list must behave like no list at all: a JSON body, not a multipart one.
    void sendText_data() {
        QTest::addColumn<bool>("emptyList");
        QTest::newRow("no attachments") << false;
        QTest::newRow("empty attachment list") << true;
    }
    void sendText() {
        QFETCH(bool, emptyList);
        const auto sent = test::awaitSync(m_repository->sendMessage(
            7, QStringLiteral("hello"), emptyList ? std::optional<QStringList>(QStringList()) : std::nullopt,
            QStringLiteral("sms")));
        QCOMPARE(sent.id, 99);
        const RecordedRequest request = m_backend->requestsTo("POST", kMessages).last();
        QVERIFY(request.contentType.startsWith("application/json"));
        // Comparing whole objects also proves that no attachment key or null field slips into the
        // body.
        QCOMPARE(QJsonDocument::fromJson(request.body).object(),
                 (QJsonObject{{"content", "hello"}, {"type", "sms"}}));
    }

    // The caller asks for "sms", but with files attached the type on the wire must be "mms". Empty
    // text still travels as an empty content part.
    void sendFiles() {
        // Length 12 is two non-text bytes plus the ten characters of "jpeg-bytes". The same
        // literal and length are compared again below, so change both together.
        const QString photo = writeFile(QStringLiteral("photo.jpg"), QByteArray("\xff\xd8jpeg-bytes", 12));
        const QString odd = writeFile(QStringLiteral("notes.zzqx"), "odd");
        const auto sent = test::awaitSync(
            m_repository->sendMessage(7, QString(), QStringList{photo, odd}, QStringLiteral("sms")));
        QCOMPARE(sent.id, 99);

        const RecordedRequest request = m_backend->requestsTo("POST", kMessages).last();
        QVERIFY2(request.contentType.startsWith("multipart/form-data"), request.contentType);
        const QList<ReceivedPart> parts = parseMultipart(request.contentType, request.body);
        // Content, type and one part per file: 2 + 2 = 4. Files are numbered from zero in the
        // order given.
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0].name, "content");
        QCOMPARE(parts[0].data, "");
        QCOMPARE(parts[1].name, "type");
        QCOMPARE(parts[1].data, "mms");
        QCOMPARE(parts[2].name, "attachments[0]");
        QCOMPARE(parts[2].fileName, "photo.jpg");
        QCOMPARE(parts[2].contentType, "image/jpeg");
        QCOMPARE(parts[2].data, QByteArray("\xff\xd8jpeg-bytes", 12));
        QCOMPARE(parts[3].name, "attachments[1]");
        QCOMPARE(parts[3].fileName, "notes.zzqx");
        QCOMPARE(parts[3].contentType, "application/octet-stream");
    }

    // A file that can't be opened must stop the send before any request goes out, and still reach
    // the caller as a NetworkException. No test may create missing.jpg, since the directory is
    // shared.
    void unreadableAttachmentFails() {
        const auto error = failureOf(m_repository->sendMessage(7, QStringLiteral("x"),
                                                               QStringList{m_files.filePath("missing.jpg")},
                                                               QStringLiteral("mms")));
        QCOMPARE(error.code(), std::optional<QString>(QStringLiteral("UNKNOWN")));
        QCOMPARE(m_backend->count("POST", kMessages), 0);
    }

    void envelopes_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::newRow("wrapped in data") << QJsonObject{{"data", messageJson(5)}};
        QTest::newRow("bare") << messageJson(5);
        // The message fields sit beside a null "data", so the reader has to fall back to the outer
        // object instead of unwrapping the null.
        QTest::newRow("data null") << [] { auto o = messageJson(5); o.insert("data", QJsonValue::Null); return o; }();
    }
    void envelopes() {
        QFETCH(QJsonObject, body);
        // Replaces the stub from init(); were that one still answering, the id would be 99 and not
        // 5.
        m_backend->on("POST", kMessages, body);
        QCOMPARE(test::awaitSync(m_repository->sendMessage(7, "x", std::nullopt, "sms")).id, 5);
    }

    void createConversation() {
        const QString path = QStringLiteral("/api/v1/mobile/sms/conversations");
        m_backend->on("POST", path, QJsonObject{{"data", QJsonObject{{"id", 12}, {"name", "+1555"}, {"external_number", "+1555"}}}});
        const Conversation c = test::awaitSync(m_repository->createConversation(QStringLiteral("+1555"), 3));
        QCOMPARE(c.id, 12);
        QCOMPARE(QJsonDocument::fromJson(m_backend->requestsTo("POST", path).last().body).object(),
                 (QJsonObject{{"external_number", "+1555"}, {"phone_number_id", 3}}));
    }

    // The reply is empty too, so the call must succeed without any JSON to read.
    void markAsReadSendsNoBody() {
        const QString path = QStringLiteral("/api/v1/mobile/sms/conversations/7/read");
        m_backend->onRaw("POST", path, "");
        test::awaitSync(m_repository->markAsRead(7));
        QCOMPARE(m_backend->count("POST", path), 1);
        QVERIFY(m_backend->requestsTo("POST", path).last().body.isEmpty());
    }

    void failures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("messagePart");
        // The first message has no message_type and is readable by itself; the second one's "fax"
        // must still fail the whole page, and the error must name that value.
        QTest::newRow("unknown message_type fails the page")
            << 200 << QByteArray(R"({"data":[{"id":1,"direction":"inbound","created_at":"2024-01-01T00:00:00Z"},)"
                                 R"({"id":2,"direction":"inbound","message_type":"fax","created_at":"2024-01-01T00:00:00Z"}]})")
            << "UNKNOWN" << "fax";
        QTest::newRow("body is a list") << 200 << QByteArray("[]") << "UNKNOWN" << "object";
        QTest::newRow("body is not JSON") << 200 << QByteArray("<html>") << "UNKNOWN" << "object";
        QTest::newRow("server error") << 503 << QByteArray(R"({"message":"Down"})") << "SERVER_ERROR" << "Down";
        // The server sends just "Conversation"; the words "not found" are added on the way to the
        // caller.
        QTest::newRow("not found") << 404 << QByteArray(R"({"message":"Conversation"})") << "NOT_FOUND" << "Conversation not found";
    }
    void failures() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, messagePart);
        m_backend->onRaw("GET", kMessages, body, status);
        const NetworkException error = failureOf(m_repository->fetchMessages(7));
        QTEST(error.code().value_or(QString()), "code");
        QVERIFY2(error.message().contains(messagePart), qPrintable(error.message()));
    }

    // The second number lacks formatted_number, so the readable first one is not returned either.
    // A reply without "data" is different: it gives an empty list, not an error.
    void listsAreAllOrNothing() {
        const QString path = QStringLiteral("/api/v1/mobile/sms/phone-numbers");
        m_backend->on("GET", path, QJsonObject{{"data", QJsonArray{QJsonObject{{"id", 1}, {"number", "1"}, {"formatted_number", "1"}},
                                                                  QJsonObject{{"id", 2}, {"number", "2"}}}}});
        QCOMPARE(failureOf(m_repository->fetchPhoneNumbers()).code(), std::optional<QString>(QStringLiteral("UNKNOWN")));
        m_backend->on("GET", path, QJsonObject{});
        QVERIFY(test::awaitSync(m_repository->fetchPhoneNumbers()).isEmpty());
    }
};

// Provides a QCoreApplication, and with it the event loop that sockets need, without a GUI. The
// moc include must follow because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestMessagingApi)
#include "tst_messaging_api.moc"
