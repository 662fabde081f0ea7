#include "SipSupervisor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpServer>
#include <QUdpSocket>

namespace corvane::devpbx {

Q_LOGGING_CATEGORY(lcSip, "devpbx.sip")

SipSupervisor::SipSupervisor(SipProxyOptions options) : m_options(std::move(options)) {}

SipSupervisor::~SipSupervisor()
{
    stop();
}

bool SipSupervisor::start(const QList<QPair<QString, QString>> &users, QString *error)
{
    if (!QFileInfo(m_options.script).isExecutable()) {
        *error = QStringLiteral("SIP proxy script not found: %1").arg(m_options.script);
        return false;
    }
    QDir().mkpath(m_options.runDir);
    const QString usersFile = QDir(m_options.runDir).filePath(QStringLiteral("sip-users.txt"));
    QFile file(usersFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1").arg(usersFile);
        return false;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    for (const auto &u : users)
        file.write(u.first.toUtf8() + ' ' + u.second.toUtf8() + '\n');
    file.close();

    QStringList args{QStringLiteral("start"), m_options.runDir,
                     QStringLiteral("--ws-port"), QString::number(m_options.wsPort),
                     QStringLiteral("--udp-port"), QString::number(m_options.udpPort),
                     QStringLiteral("--users"), usersFile,
                     QStringLiteral("--domain"), m_options.domain};
    if (!m_options.traceTarget.isEmpty())
        args << QStringLiteral("--trace") << m_options.traceTarget;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(m_options.script, args);
    if (!process.waitForFinished(15000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("SIP proxy did not start: %1").arg(QString::fromUtf8(process.readAll()).trimmed());
        process.kill();
        return false;
    }
    m_running = true;
    qCInfo(lcSip).noquote() << "SIP proxy up:" << QString::fromUtf8(process.readAll()).trimmed();
    return true;
}

void SipSupervisor::stop()
{
    if (!m_running)
        return;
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
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

quint16 pickFreeUdpPort()
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::LocalHost, 0))
        return 0;
    return socket.localPort();
}

} // namespace corvane::devpbx
