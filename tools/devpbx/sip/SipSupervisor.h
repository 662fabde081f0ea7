#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace corvane::devpbx {

struct SipProxyOptions {
    QString script;       // kamailio.sh
    QString runDir;       // generated config, pid file and users file live here
    quint16 wsPort = 0;
    quint16 udpPort = 0;
    QString domain = QStringLiteral("127.0.0.1");
    QString traceTarget;  // HOST:PORT that receives copies of routed SIP messages
};

// Starts and stops the SIP proxy (Kamailio) through its control script.
class SipSupervisor
{
public:
    explicit SipSupervisor(SipProxyOptions options);
    ~SipSupervisor(); // stops the proxy when it runs

    // users: (SIP user, password) pairs written to the users file the proxy loads.
    bool start(const QList<QPair<QString, QString>> &users, QString *error);
    void stop();
    bool isRunning() const { return m_running; }
    const SipProxyOptions &options() const { return m_options; }

private:
    SipProxyOptions m_options;
    bool m_running = false;
};

// A port that is free right now on 127.0.0.1 (TCP or UDP).
quint16 pickFreeTcpPort();
quint16 pickFreeUdpPort();

} // namespace corvane::devpbx
