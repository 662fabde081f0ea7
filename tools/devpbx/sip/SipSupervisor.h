#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

class QProcess;

namespace corvane::devpbx {

struct SipProxyOptions {
    QString script;       // kamailio.sh
    QString runDir;       // generated config, pid file and users file live here
    quint16 wsPort = 0;
    quint16 udpPort = 0;
    QString domain = QStringLiteral("127.0.0.1");
    QString traceTarget;  // HOST:PORT that receives copies of routed SIP messages
    quint16 wssPort = 0;  // secure WebSocket as well, with this certificate and key (PEM)
    QString tlsCert;
    QString tlsKey;
};

// Starts and stops the SIP proxy (Kamailio) through its control script.
class SipSupervisor
{
public:
    explicit SipSupervisor(SipProxyOptions options);
    ~SipSupervisor(); // stops the proxy when it runs

    // users: (SIP user, password) pairs; their digest hashes go to the file the proxy loads.
    bool start(const QList<QPair<QString, QString>> &users, QString *error);
    // start() in two steps, so other work can go on while the proxy comes up:
    // launch() writes the users file and runs the script without waiting,
    // waitUntilUp() waits for the script (false when the proxy did not start).
    bool launch(const QList<QPair<QString, QString>> &users, QString *error);
    bool waitUntilUp(QString *error);
    void stop();
    bool isRunning() const { return m_running; }
    const SipProxyOptions &options() const { return m_options; }

private:
    SipProxyOptions m_options;
    std::unique_ptr<QProcess> m_launch; // the start script while it runs
    bool m_running = false;
};

// The digest hash Kamailio checks: hex MD5 of "user:realm:password".
QByteArray digestHa1(const QString &user, const QString &realm, const QString &password);

// A port that is free right now on 127.0.0.1 (TCP or UDP).
quint16 pickFreeTcpPort();
quint16 pickFreeUdpPort();

} // namespace corvane::devpbx
