// The REST client over HTTPS against a small TLS server on loopback, with the
// certificates of the tls_certs fixture: the extra CA file of the .env asset
// is trusted beside the system's roots, and a certificate that does not verify
// (unknown CA, another host, expired) fails the request before any of it is sent.

#include "core/error/ErrorHandler.h"
#include "core/network/DioClient.h"
#include "core/network/TlsTrust.h"
#include "core/storage/SecureStorageService.h"

#include "AwaitSync.h"
#include "WarningCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Runs one HTTPS request per row and checks it from both ends: the result and log on the client's
// side, and the bytes that reached the server. Each row starts a server with its own certificate,
// writes an .env file with that server's address, loads it, derives the trust settings from it and
// posts through a client built on them. The server lives in the test's thread, so it answers only
// while the wait for the request runs the event loop. Certificates and keys come from the
// directory named by the environment variable read here.
QString certsDir() { return qEnvironmentVariable("CORVANE_TLS_CERTS_DIR"); }
QString certFile(const QString &name) { return QDir(certsDir()).filePath(name); }

// Answers every request that arrives over TLS with a fixed JSON body and
// keeps what it received in clear text after decryption.
class HttpsServer : public QObject {
public:
    // Expects the key and the certificate as a pair, certName.key and certName.pem. Returns false
    // when the key file cannot be opened or the server cannot listen.
    bool start(const QString &certName) {
        QFile keyFile(certFile(certName + QStringLiteral(".key")));
        if (!keyFile.open(QIODevice::ReadOnly))
            return false;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(QSslCertificate::fromPath(certFile(certName + QStringLiteral(".pem"))));
        // The key is read as an elliptic-curve key in PEM form; a key of another algorithm would
        // give a null key.
        config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
        // The server asks for no client certificate. The verification under test is the client's.
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        // QSslServer queues a connection after its handshake has completed, so a client that
        // refuses the certificate never gets as far as the read handler.
        connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            // Takes all waiting connections, as several may be queued by the time this runs.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    // A request can arrive in pieces, so nothing is answered until the blank line
                    // that ends the headers is there.
                    if (!received.contains("\r\n\r\n"))
                        return;
                    // The length has to match the body: {"ok":true} is 11 bytes.
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
                                  "Connection: close\r\n\r\n{\"ok\":true}");
                    // Closes once the pending bytes are written, so the answer is not cut off.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free one, which port() then reports for the URL.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    QByteArray received;

private:
    // Declared after `received`, so the server and the sockets it owns are destroyed before the
    // buffer their handlers append to.
    QSslServer m_server;
};

} // namespace

class TestTls : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    // Runs before the rows are built and stops the whole test when the fixture or TLS support is
    // missing. The text file written here serves the row whose extra CA file holds no certificate.
    void initTestCase() {
        QVERIFY2(QFile::exists(certFile(QStringLiteral("ca.pem"))), "tls_certs fixture missing (CORVANE_TLS_CERTS_DIR)");
        QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
        QFile notPem(m_dir.filePath(QStringLiteral("not-a-certificate.pem")));
        QVERIFY(notPem.open(QIODevice::WriteOnly));
        notPem.write("just text\n");
    }

    void trust_data() {
        QTest::addColumn<QString>("serverCert");
        QTest::addColumn<QString>("extraCaFile");   // empty: none named
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("trustProblem");  // part of TlsTrust::problem(), empty: none
        QTest::addColumn<QString>("logReason");     // part of the logged reason of a failure

        const QString ca = certFile(QStringLiteral("ca.pem"));
        QTest::newRow("extra CA trusted") << "server" << ca << true << QString() << QString();
        // Resolves to the copy of ca.pem that trust() puts beside the .env file.
        QTest::newRow("relative to the assets") << "server" << "assets/ca.pem" << true << QString() << QString();
        QTest::newRow("system trust only") << "server" << QString() << false << QString() << "issuer";
        QTest::newRow("certificate from another CA") << "other-ca-server" << ca << false << QString() << "issuer";
        QTest::newRow("certificate for another host") << "wrong-host" << ca << false << QString() << "host name";
        QTest::newRow("expired certificate") << "expired" << ca << false << QString() << "expired";
        // An unusable CA file is reported as a problem but does not stop the client. The request
        // is still tried, and fails because the issuer stays unknown.
        QTest::newRow("extra CA file missing") << "server" << m_dir.filePath(QStringLiteral("absent.pem")) << false
                                               << "cannot be read" << "issuer";
        QTest::newRow("extra CA file without certificate") << "server" << m_dir.filePath(QStringLiteral("not-a-certificate.pem"))
                                                           << false << "holds no PEM certificate" << "issuer";
    }

    void trust() {
        QFETCH(QString, serverCert);
        QFETCH(QString, extraCaFile);
        QFETCH(bool, accepted);
        QFETCH(QString, trustProblem);
        QFETCH(QString, logReason);

        HttpsServer server;
        QVERIFY(server.start(serverCert));
        // The server must already be listening here, as the address needs its port.
        QMap<QString, QString> values{{EnvConfig::apiBaseUrlKey, QStringLiteral("https://127.0.0.1:%1").arg(server.port())}};
        if (!extraCaFile.isEmpty())
            values.insert(TlsTrust::extraCaFileKey, extraCaFile);
        // "assets/..." resolves against the directory the .env asset came from.
        QFile::copy(certFile(QStringLiteral("ca.pem")), m_dir.filePath(QStringLiteral("ca.pem")));
        QFile env(m_dir.filePath(EnvConfig::fileName));
        // The rows share m_dir, so the file is emptied first; an extra CA line from an earlier row
        // must not carry over.
        QVERIFY(env.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            env.write((it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8());
        // Flushes the buffered lines before load() opens the same file.
        env.close();
        const EnvConfig::LoadResult loaded = EnvConfig::load(m_dir.path());
        QVERIFY(loaded.config);

        const TlsTrust trust = TlsTrust::fromEnv(*loaded.config);
        if (trustProblem.isEmpty())
            QCOMPARE(trust.problem(), QString());
        else
            QVERIFY2(trust.problem().contains(trustProblem), qPrintable(trust.problem()));

        DioClientOptions options{loaded.config->apiBaseUrl(), 5s, 5s, trust.sslConfiguration()};
        DioClient client(options, std::make_shared<SecureStorageService>(std::make_shared<MemorySecretBackend>()));
        std::optional<NetworkException> failure;
        // Starts before the request so that its warnings are caught. Being an optional, it can be
        // ended before the checks.
        std::optional<test::WarningCapture> capture(std::in_place);
        try {
            const HttpResponse response =
                test::awaitSync(client.post(QStringLiteral("/api/v1/mobile/sms"), QJsonObject{{"content", "private text"}}));
            QCOMPARE(response.statusCode, 200);
        } catch (...) {
            // Must stay inside the handler, as std::current_exception() is null outside one.
            failure = ErrorHandler::handle(std::current_exception());
        }
        // The text is copied out before the capture ends on the next line.
        const QString warnings = capture->text();
        capture.reset();

        // An accepted row must have delivered the body as well, so it looks for the posted text on
        // the server's side.
        if (accepted) {
            QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
            QVERIFY(server.received.contains("private text"));
            return;
        }
        QVERIFY(failure);
        // The message is the same for every kind of bad certificate; the rows differ only in the
        // logged reason.
        QCOMPARE(failure->message(), QStringLiteral("Secure connection to 127.0.0.1 failed: invalid SSL certificate"));
        QCOMPARE(failure->code(), std::optional<QString>(QStringLiteral("BAD_CERTIFICATE")));
        // Nothing of the request reached the server.
        QCOMPARE(server.received, QByteArray());
        // The log says which host and why.
        QVERIFY2(warnings.contains(QLatin1String("secure connection to 127.0.0.1 failed: ")), qPrintable(warnings));
        // Case is ignored so that the row's fragment matches wherever the reason has capitals.
        QVERIFY2(warnings.contains(logReason, Qt::CaseInsensitive), qPrintable(warnings));
    }
};

QTEST_GUILESS_MAIN(TestTls)
#include "tst_tls.moc"
