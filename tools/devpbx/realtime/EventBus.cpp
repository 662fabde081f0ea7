/*
 * Records published events in a numbered history of limited length and, when the Pusher server is
 * built in, passes them on to its subscribers. listen() stores the address and the actual port;
 * stopLive() and startLive() then switch the server off and on at that same place and change only
 * m_live. Without the built-in server the history and the signatures still work, while listen()
 * and startLive() report an error.
 */
#include "EventBus.h"

#include "auth/Passwords.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>

#ifdef CORVANE_DEVPBX_HAVE_PUSHER
#include "pusher/PusherServer.h"
#endif

namespace corvane::devpbx {

Q_LOGGING_CATEGORY(lcEvents, "devpbx.events")

EventBus::EventBus(EventBusOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // Has to be settled before PusherServer is created, since it receives the secret in its
    // constructor. A random secret also means that signatures from an earlier run no longer match.
    if (m_options.appSecret.isEmpty())
        m_options.appSecret = randomToken(24);
#ifdef CORVANE_DEVPBX_HAVE_PUSHER
    m_pusher = new PusherServer(m_options.appKey, m_options.appSecret, this);
#endif
}

EventBus::~EventBus() = default;

bool EventBus::listen(const QHostAddress &address, quint16 port, QString *error)
{
#ifdef CORVANE_DEVPBX_HAVE_PUSHER
    if (!m_pusher->listen(address, port)) {
        *error = QStringLiteral("cannot listen on port %1").arg(port);
        return false;
    }
    m_address = address;
    // Asked from the server because a requested port of 0 becomes a real number only after
    // listening. startLive() reuses it, and a nonzero value marks that listen() has succeeded.
    m_port = m_pusher->port();
    m_live = true;
    return true;
#else
    Q_UNUSED(address)
    Q_UNUSED(port)
    *error = QStringLiteral("this build has no Pusher-protocol server");
    return false;
#endif
}

void EventBus::setTls(const QSslConfiguration &configuration)
{
    m_secure = true;
#ifdef CORVANE_DEVPBX_HAVE_PUSHER
    m_pusher->setTls(configuration);
#else
    Q_UNUSED(configuration)
#endif
}

bool EventBus::isAvailable() const
{
    // A stopped live server still counts: clients keep its address and
    // find it again when it is back.
    return m_port != 0;
}

quint16 EventBus::port() const
{
    return m_port;
}

bool EventBus::isLive() const
{
    return m_live;
}

bool EventBus::stopLive()
{
#ifdef CORVANE_DEVPBX_HAVE_PUSHER
    // A port of 0 means listen() never succeeded. Otherwise the result is true, even if the server
    // was already stopped.
    if (m_port == 0)
        return false;
    if (m_live) {
        qCInfo(lcEvents) << "live server stopped";
        m_pusher->close();
        m_live = false;
    }
    return true;
#else
    return false;
#endif
}

bool EventBus::startLive(QString *error)
{
#ifdef CORVANE_DEVPBX_HAVE_PUSHER
    if (m_port == 0) {
        *error = QStringLiteral("the live server was never started");
        return false;
    }
    // Already running counts as success, so repeated calls do no harm to open connections.
    if (m_live)
        return true;
    // If the port has been taken meanwhile, m_live stays false and a later call can try again.
    if (!m_pusher->listen(m_address, m_port)) {
        *error = QStringLiteral("cannot listen on port %1 again").arg(m_port);
        return false;
    }
    qCInfo(lcEvents) << "live server started again on port" << m_port;
    m_live = true;
    return true;
#else
    *error = QStringLiteral("this build has no Pusher-protocol server");
    return false;
#endif
}

int EventBus::dropLiveConnections()
{
#ifdef CORVANE_DEVPBX_HAVE_PUSHER
    // Counted first, because aborted sockets drop out of the server's table.
    const int count = m_pusher->connectionCount();
    m_pusher->dropAllConnections();
    return count;
#else
    return 0;
#endif
}

QString EventBus::authSignature(const QString &socketId, const QString &channel) const
{
#ifdef CORVANE_DEVPBX_HAVE_PUSHER
    return m_pusher->authSignature(socketId, channel);
#else
    // Same computation as the Pusher protocol: HMAC-SHA256 over "socket_id:channel".
    const QByteArray signature = QMessageAuthenticationCode::hash((socketId + QLatin1Char(':') + channel).toUtf8(),
                                                                  m_options.appSecret.toUtf8(),
                                                                  QCryptographicHash::Sha256).toHex();
    return m_options.appKey + QLatin1Char(':') + QString::fromLatin1(signature);
#endif
}

void EventBus::publish(const QString &channel, const QString &event, const QJsonObject &data)
{
    qCInfo(lcEvents).noquote() << "publish" << event << "on" << channel;
    // The counter is raised before use, so the first event has seq 1.
    m_history.append(QJsonObject{{QStringLiteral("seq"), ++m_sequence},
                                 {QStringLiteral("channel"), channel},
                                 {QStringLiteral("event"), event},
                                 {QStringLiteral("data"), data},
                                 {QStringLiteral("at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
    // Numbers are not reused after trimming: with a size of 500, the 501st event removes seq 1 and
    // the history runs from 2 to 501.
    while (m_history.size() > m_options.historySize)
        m_history.removeFirst();
#ifdef CORVANE_DEVPBX_HAVE_PUSHER
    // Also called while the live server is stopped; close() emptied its connection table, so the
    // event then reaches no client.
    m_pusher->publish(channel, event, data);
#endif
}

QJsonArray EventBus::history(const QString &channel) const
{
    // An empty name means no filter and returns the whole history; otherwise the name must match
    // exactly.
    if (channel.isEmpty())
        return m_history;
    QJsonArray out;
    for (const QJsonValue &v : m_history) {
        if (v.toObject().value(QStringLiteral("channel")).toString() == channel)
            out.append(v);
    }
    return out;
}

} // namespace corvane::devpbx
