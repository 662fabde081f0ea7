/*
 * Controls an external SIP proxy by running its control script with "start" or "stop". launch()
 * writes the users file and starts the script, waitUntilUp() collects the result, and start() does
 * both in a row. m_launch holds the script while its outcome is open, and m_running says that
 * there is a proxy to stop; the two are never set together. The functions at the end find free
 * local ports.
 */
#include "SipSupervisor.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpServer>
#include <QUdpSocket>

namespace corvane::devpbx {

Q_LOGGING_CATEGORY(lcSip, "devpbx.sip")

QByteArray digestHa1(const QString &user, const QString &realm, const QString &password)
{
    return QCryptographicHash::hash((user + QLatin1Char(':') + realm + QLatin1Char(':') + password).toUtf8(),
                                    QCryptographicHash::Md5).toHex();
}

SipSupervisor::SipSupervisor(SipProxyOptions options) : m_options(std::move(options)) {}

SipSupervisor::~SipSupervisor()
{
    if (m_launch) {
        // Launched but never waited for: let the script finish, so that a
        // proxy it did start is stopped below.
        QString ignored;
        waitUntilUp(&ignored);
    }
    // Does nothing if the wait above failed, because that path has already run the stop script.
    stop();
}

bool SipSupervisor::start(const QList<QPair<QString, QString>> &users, QString *error)
{
    return launch(users, error) && waitUntilUp(error);
}

bool SipSupervisor::launch(const QList<QPair<QString, QString>> &users, QString *error)
{
    // Refused before anything is touched, so the users file is not rewritten under a live proxy.
    if (m_launch || m_running) {
        *error = QStringLiteral("SIP proxy already started");
        return false;
    }
    if (!QFileInfo(m_options.script).isExecutable()) {
        *error = QStringLiteral("SIP proxy script not found: %1").arg(m_options.script);
        return false;
    }
    QDir().mkpath(m_options.runDir);
    // Digest hashes only: HA1 = MD5(user:domain:password). No password is written.
    QFile::remove(QDir(m_options.runDir).filePath(QStringLiteral("sip-users.txt"))); // plain passwords, older versions
    const QString usersFile = QDir(m_options.runDir).filePath(QStringLiteral("sip-users.ha1"));
    QFile file(usersFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1").arg(usersFile);
        return false;
    }
    // Set while the file is still empty. An HA1 is enough to answer a digest challenge, so the
    // hashes need the same care as passwords.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    for (const auto &u : users)
        file.write(u.first.toUtf8() + ' ' + digestHa1(u.first, m_options.domain, u.second) + '\n');
    file.close();

    QStringList args{QStringLiteral("start"), m_options.runDir,
                     QStringLiteral("--ws-port"), QString::number(m_options.wsPort),
                     QStringLiteral("--udp-port"), QString::number(m_options.udpPort),
                     QStringLiteral("--ha1-users"), usersFile,
                     QStringLiteral("--domain"), m_options.domain};
    if (!m_options.traceTarget.isEmpty())
        args << QStringLiteral("--trace") << m_options.traceTarget;
    // Port 0 leaves the secure WebSocket out, and the certificate and key with it.
    if (m_options.wssPort)
        args << QStringLiteral("--wss-port") << QString::number(m_options.wssPort) << QStringLiteral("--tls-cert")
             << m_options.tlsCert << QStringLiteral("--tls-key") << m_options.tlsKey;
    m_launch = std::make_unique<QProcess>();
    // Merged so that the script's error output ends up in the message waitUntilUp() builds.
    m_launch->setProcessChannelMode(QProcess::MergedChannels);
    m_launch->start(m_options.script, args);
    return true;
}

bool SipSupervisor::waitUntilUp(QString *error)
{
    // With no launch pending, this just reports whether the proxy is already up.
    if (!m_launch)
        return m_running;
    // Moving the process out empties m_launch on every path, so launch() can be tried again after
    // a failure.
    const std::unique_ptr<QProcess> process = std::move(m_launch);
    // Success means that the script ends by itself with code 0 within 15 seconds; its output
    // serves as the error text otherwise.
    if (!process->waitForFinished(15000) || process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
        *error = QStringLiteral("SIP proxy did not start: %1").arg(QString::fromUtf8(process->readAll()).trimmed());
        process->kill();
        process->waitForFinished(1000);
        // The script may have got as far as starting Kamailio.
        m_running = true;
        stop();
        return false;
    }
    m_running = true;
    qCInfo(lcSip).noquote() << "SIP proxy up:" << QString::fromUtf8(process->readAll()).trimmed();
    return true;
}

void SipSupervisor::stop()
{
    if (!m_running)
        return;
    // Cleared before the script runs, so a later stop(), such as the destructor's, does not run it
    // again, however this one turns out.
    m_running = false;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(m_options.script, {QStringLiteral("stop"), m_options.runDir});
    if (!process.waitForFinished(10000))
        qCWarning(lcSip) << "SIP proxy stop timed out";
    else
        qCInfo(lcSip) << "SIP proxy stopped";
}

quint16 pickFreeTcpPort()
{
    // Port 0 lets the system choose. The socket closes on return, which leaves the port for the
    // proxy to bind; a result of 0 means none was found.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

quint16 pickFreeUdpPort()
{
    // UDP ports are separate from TCP ports, so a free TCP port says nothing about the same number
    // here.
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::LocalHost, 0))
        return 0;
    return socket.localPort();
}

} // namespace corvane::devpbx
