// The WebSocket transport's keep-alives against a local WebSocket server:
// CRLF pings (RFC 5626) go out at the interval beside the WebSocket pings,
// pongs are no SIP messages, a server's own ping gets its pong, and a
// connection whose server stopped answering is dropped and reconnected while
// a server that never answers pings is left alone.

#include "Transport.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace corvane::sip;

namespace {

/// Answers the first `pongs` CRLF pings of each connection (-1: all).
class KeepAliveServer : public QObject {
public:
    explicit KeepAliveServer(int pongs) : m_pongs(pongs)
    {
        m_server.setSupportedSubprotocols({QStringLiteral("sip")});
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                sockets.append(socket);
                auto answered = std::make_shared<int>(0);
                connect(socket, &QWebSocket::textMessageReceived, this, [this, socket, answered](const QString &text) {
                    texts << text;
                    if (text == QLatin1String("\r\n\r\n") && (m_pongs < 0 || *answered < m_pongs)) {
                        ++*answered;
                        socket->sendTextMessage(QStringLiteral("\r\n"));
                    }
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort())); }
    int pings() const { return texts.count(QStringLiteral("\r\n\r\n")); }

    QStringList texts;
    QList<QPointer<QWebSocket>> sockets;
    int connections = 0;

private:
    int m_pongs;
    QWebSocketServer m_server{QStringLiteral("keep-alive test"), QWebSocketServer::NonSecureMode};
};

constexpr int kIntervalMs = 100;
constexpr int kPongTimeoutMs = 150;

} // namespace

class TstSipTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("malformed"))); }

    void keepAlives_data()
    {
        QTest::addColumn<int>("interval");
        QTest::addColumn<int>("pongs");       // pongs the server gives per connection, -1: all
        QTest::addColumn<bool>("dropped");    // the transport gave the connection up
        QTest::newRow("server answers every ping") << kIntervalMs << -1 << false;
        QTest::newRow("server never answers") << kIntervalMs << 0 << false;
        QTest::newRow("server stops answering") << kIntervalMs << 2 << true;
        QTest::newRow("keep-alives off") << 0 << -1 << false;
    }
    void keepAlives()
    {
        QFETCH(int, interval);
        QFETCH(int, pongs);
        QFETCH(bool, dropped);
        KeepAliveServer server(pongs);
        TransportOptions options;
        options.url = server.url();
        options.origin = QStringLiteral("https://corvane.test");
        options.keepAliveIntervalMs = interval;
        options.pongTimeoutMs = kPongTimeoutMs;
        options.reconnectMinIntervalMs = 50;
        WsTransport transport(options);
        QStringList states;
        int received = 0;
        connect(&transport, &WsTransport::stateChanged, this,
                [&](WsTransport::State state, const QString &) { states << toString(state); });
        connect(&transport, &WsTransport::messageReceived, this, [&] { ++received; });
        transport.open();
        QTRY_VERIFY(transport.state() == WsTransport::State::connected);

        // A ping from the server gets a single CRLF back.
        QTRY_COMPARE(server.sockets.size(), 1);
        QStringList answers;
        connect(server.sockets.first().data(), &QWebSocket::textMessageReceived, this,
                [&](const QString &text) { answers << text; });
        server.sockets.first()->sendTextMessage(QStringLiteral("\r\n\r\n"));
        QTRY_VERIFY(answers.contains(QStringLiteral("\r\n")));

        QTest::qWait(8 * kIntervalMs);
        if (interval == 0) {
            QCOMPARE(server.pings(), 0);
        } else {
            QVERIFY2(server.pings() >= 4, qPrintable(QString::number(server.pings())));
        }
        QCOMPARE(received, 0);  // pongs and pings are no SIP messages
        if (dropped) {
            // Dropped once its pongs stopped, then connected again.
            QVERIFY(states.contains(QStringLiteral("disconnected")));
            QTRY_VERIFY(server.connections >= 2);
        } else {
            QVERIFY2(!states.contains(QStringLiteral("disconnected")), qPrintable(states.join(u',')));
            QCOMPARE(server.connections, 1);
            QVERIFY(transport.state() == WsTransport::State::connected);
        }
        transport.close();
    }
};

QTEST_GUILESS_MAIN(TstSipTransport)
#include "tst_transport.moc"
