// The telephony configuration: its reader's rules and writer, and the
// repository against a loopback backend (one request per call, transport
// failures converted, unreadable bodies not).

#include "AwaitSync.h"

#include "core/CoreProviders.h"
#include "core/error/AppException.h"
#include "core/utils/JsonReader.h"
#include "features/webrtc_config/WebrtcConfigProviders.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QTest>

using namespace corvane;
using test::awaitSync;

namespace {

// Text that does not parse, or that holds an array, gives an empty object here, which the reader
// then refuses like any object without its keys.
QJsonObject obj(const QByteArray &json) { return QJsonDocument::fromJson(json).object(); }

// A complete response with `sip`, `ice` and `extra` spliced in.
QByteArray response(const QByteArray &sip, const QByteArray &ice, const QByteArray &extra = {}) {
    // Splices raw text: `sip` and `ice` must be whole JSON values, and `extra` must begin with a
    // comma, since it lands right after the ice value inside sip_config.
    return R"({"message":"ok","sip_config":{"sip":)" + sip + R"(,"websocket":{"url":"wss://pbx.test/ws"},"ice":)"
           + ice + extra + "}}";
}
// Leaves out port and transport on purpose: rows built on it expect the defaults 5060 and "udp".
const QByteArray kSip = R"({"username":"1001","password":"pw","domain":"pbx.test"})";
const QByteArray kIce = R"({"servers":[]})";

} // namespace

// Two table-driven tests carry most of the work: reads() takes JSON straight through the reader
// and writer, and repository() sends it over HTTP. The route handler shares the status, body and
// counter below with repository(), which sets them before each fetch.
class TestTelephonyConfig : public QObject {
    Q_OBJECT

    QHttpServer m_server;
    quint16 m_port = 0;
    int m_status = 200;
    QByteArray m_body;
    int m_requests = 0;

private Q_SLOTS:
    // For unreadable rows the columns after `readable` are only fillers, because reads() returns
    // before it fetches them.
    void reads_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("port");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QList<QStringList>>("iceUrls");
        QTest::addColumn<int>("codecs");  // -1: no media settings

        QTest::newRow("defaults") << response(kSip, kIce) << true << qint64(5060) << "udp" << QList<QStringList>{} << -1;
        QTest::newRow("port as real, transport given")
            << response(R"({"username":"1","password":"p","domain":"d","port":5061.0,"transport":"tls"})", kIce)
            << true << qint64(5061) << "tls" << QList<QStringList>{} << -1;
        // Each server keeps its place in the list: a single string becomes a list of one, and
        // null, a number or an object becomes an empty list, so five servers give five lists.
        QTest::newRow("urls string, array, null, number, object")
            << response(kSip, R"({"servers":[{"urls":"stun:a"},{"urls":["turn:b","turn:c"],"username":"u","credential":"c"},
                                             {"urls":null},{"urls":5},{"urls":{"x":1}}]})")
            << true << qint64(5060) << "udp"
            << QList<QStringList>{{"stun:a"}, {"turn:b", "turn:c"}, {}, {}, {}} << -1;
        // A null media counts as no media settings (-1), while the empty object in the next row
        // counts as settings with no codecs (0).
        QTest::newRow("media null") << response(kSip, kIce, R"(,"media":null)") << true << qint64(5060) << "udp"
                                    << QList<QStringList>{} << -1;
        QTest::newRow("media empty") << response(kSip, kIce, R"(,"media":{})") << true << qint64(5060) << "udp"
                                     << QList<QStringList>{} << 0;
        QTest::newRow("media codecs") << response(kSip, kIce, R"(,"media":{"codecs":["opus","pcmu"]})") << true
                                      << qint64(5060) << "udp" << QList<QStringList>{} << 2;
        // One wrong element makes the whole response unreadable; it is not just dropped from the
        // list.
        QTest::newRow("codec not a string") << response(kSip, kIce, R"(,"media":{"codecs":["opus",1]})") << false
                                            << qint64(0) << "" << QList<QStringList>{} << -1;
        QTest::newRow("no sip_config") << QByteArray(R"({"message":"ok"})") << false << qint64(0) << ""
                                       << QList<QStringList>{} << -1;
        QTest::newRow("no message") << QByteArray(R"({"sip_config":{}})") << false << qint64(0) << ""
                                    << QList<QStringList>{} << -1;
        QTest::newRow("sip as string") << response(R"("1001")", kIce) << false << qint64(0) << ""
                                       << QList<QStringList>{} << -1;
        // A number is not turned into text for the username.
        QTest::newRow("username as number") << response(R"({"username":1001,"password":"p","domain":"d"})", kIce)
                                            << false << qint64(0) << "" << QList<QStringList>{} << -1;
        QTest::newRow("no password") << response(R"({"username":"1","domain":"d"})", kIce) << false << qint64(0)
                                     << "" << QList<QStringList>{} << -1;
        QTest::newRow("ice without servers") << response(kSip, "{}") << false << qint64(0) << ""
                                             << QList<QStringList>{} << -1;
        QTest::newRow("servers not objects") << response(kSip, R"({"servers":["stun:a"]})") << false << qint64(0)
                                             << "" << QList<QStringList>{} << -1;
        // Stricter than a bare number as `urls`, which an earlier row reads as an empty list:
        // inside an array each element has to be a string.
        QTest::newRow("url urls array holds a number") << response(kSip, R"({"servers":[{"urls":["a",1]}]})") << false
                                                       << qint64(0) << "" << QList<QStringList>{} << -1;
    }
    void reads() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        // Guards the table itself. A typing mistake in a row would reach the reader as an empty
        // object and pass as an expected JsonReadError.
        QVERIFY2(!QJsonDocument::fromJson(json).isNull(), json.constData());
        if (!readable) {
            QVERIFY_THROWS_EXCEPTION(JsonReadError, TelephonyConfigResponse::fromJson(obj(json)));
            return;
        }
        QFETCH(qint64, port);
        QFETCH(QString, transport);
        QFETCH(QList<QStringList>, iceUrls);
        QFETCH(int, codecs);
        const TelephonyConfigResponse config = TelephonyConfigResponse::fromJson(obj(json));
        QCOMPARE(config.sipConfig.sip.port, port);
        QCOMPARE(config.sipConfig.sip.transport, transport);
        QList<QStringList> urls;
        for (const IceServerEntry &entry : config.sipConfig.ice.servers)
            urls.append(entry.urls);
        QCOMPARE(urls, iceUrls);
        // Presence is compared first; the codecs are looked at only when the row expects media, so
        // an empty optional is not dereferenced.
        QCOMPARE(config.sipConfig.media.has_value(), codecs >= 0);
        if (codecs >= 0)
            QCOMPARE(config.sipConfig.media->codecs.size(), codecs);

        // The writer gives back a JSON form that reads to the same value.
        const QJsonObject written = config.toJson();
        const TelephonyConfigResponse again = TelephonyConfigResponse::fromJson(written);
        QCOMPARE(again, config);
        // Values that compare equal must also hash equal, or lookups in a QHash would miss them.
        QCOMPARE(qHash(again), qHash(config));
        // The port is written as a JSON number, also where the input had none and the default was
        // filled in.
        QVERIFY(written.value("sip_config").toObject().value("sip").toObject().value("port").isDouble());
        // A missing key would read as undefined, for which isNull() is false, so this asks the
        // writer for an explicit null when there is no media.
        QCOMPARE(written.value("sip_config").toObject().value("media").isNull(), codecs < 0);
    }

    // Both hold the same two addresses in a different order, which has to count as a difference.
    // The last line shows that a pass through the writer does not.
    void equalityComparesListsInOrder() {
        const auto a = TelephonyConfigResponse::fromJson(obj(response(kSip, R"({"servers":[{"urls":["x","y"]}]})")));
        const auto b = TelephonyConfigResponse::fromJson(obj(response(kSip, R"({"servers":[{"urls":["y","x"]}]})")));
        QVERIFY(a != b);
        QCOMPARE(a, TelephonyConfigResponse::fromJson(a.toJson()));
    }

    // Qt Test runs this once before the first test, wherever it stands in the class. The one
    // server then serves every row.
    void initTestCase() {
        // The handler reads the members when a request comes in, so each row can change the answer
        // without a new route.
        m_server.route(QStringLiteral("/api/v1/mobile/telephony/config"), [this](const QHttpServerRequest &) {
            ++m_requests;
            return QHttpServerResponse("application/json", m_body, QHttpServerResponder::StatusCode(m_status));
        });
        // Port 0 asks the system for a free port; the call returns the port taken, or 0 if
        // listening failed.
        m_port = m_server.listen(QHostAddress::LocalHost, 0);
        QVERIFY(m_port);
    }

    // The outcome depends on where the failure lies: an error status is "network" whatever its
    // body says, and a 200 whose body the reader refuses is "json".
    void repository_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");  // "ok", "network", "json"

        QTest::newRow("configuration") << 200 << response(kSip, kIce) << "ok";
        QTest::newRow("server error") << 500 << QByteArray(R"({"message":"Boom"})") << "network";
        QTest::newRow("forbidden") << 403 << QByteArray(R"({"message":"No extension"})") << "network";
        QTest::newRow("unreadable body") << 200 << QByteArray(R"({"message":"ok"})") << "json";
        QTest::newRow("body not an object") << 200 << QByteArray(R"([1,2])") << "json";
    }
    void repository() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        m_status = status;
        m_body = body;
        // The server outlives the row, so the count has to start again for the check at the end.
        m_requests = 0;

        // A new container for each row, so no repository or setting is left from the row before.
        Container container;
        container.overrideValue(envConfigProvider, std::make_shared<EnvConfig>(QMap<QString, QString>{
                                                       {QStringLiteral("API_BASE_URL"),
                                                        QStringLiteral("http://127.0.0.1:%1").arg(m_port)}}));
        // Keeps secrets in memory, so the test neither needs nor touches the platform's secret
        // store.
        container.overrideValue(secureStorageServiceProvider,
                                std::make_shared<SecureStorageService>(std::make_shared<MemorySecretBackend>()));
        auto repository = container.read(webrtcRepositoryProvider);
        // Reading the provider again must give the same repository, not a second one.
        QCOMPARE(container.read(webrtcRepositoryProvider), repository);

        if (outcome == "ok") {
            const TelephonyConfigResponse config = awaitSync(repository->fetchTelephonyConfig());
            QCOMPARE(config.sipConfig.sip.username, QStringLiteral("1001"));
            QCOMPARE(config.sipConfig.websocket.url, QStringLiteral("wss://pbx.test/ws"));
        } else if (outcome == "network") {
            // Caught by hand because the status has to be checked too. An exception of another
            // type leaves the function and fails the test.
            try {
                awaitSync(repository->fetchTelephonyConfig());
                QFAIL("no failure");
            } catch (const NetworkException &e) {
                // The server's status must survive the conversion: 500 and 403 each come out as
                // they were sent.
                QCOMPARE(e.statusCode(), std::optional<int>(status));
            }
        } else {
            // The reader's own error must come through unchanged, not wrapped as a
            // NetworkException.
            QVERIFY_THROWS_EXCEPTION(JsonReadError, awaitSync(repository->fetchTelephonyConfig()));
        }
        // Reached after the failing outcomes as well, so it also covers the 500.
        QCOMPARE(m_requests, 1);  // never retried
    }
};

QTEST_GUILESS_MAIN(TestTelephonyConfig)
#include "tst_telephony_config.moc"
