#pragma once
// A devpbx of a test's own, with its SIP proxy and bot, on free ports (the
// binary from CORVANE_DEVPBX); stopped when the test ends.

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace corvane::test {

class DevPbxProcess {
public:
    static constexpr int kStartWaitMs = 20000;

    /// `extraArguments`: e.g. --tls-cert and --tls-key (then on a free secure WebSocket port too).
    bool start(QString *error, const QStringList &extraArguments = {}) {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(qEnvironmentVariable("CORVANE_DEVPBX"),
                        QStringList{"--db", ":memory:", "--seed", "demo", "--dev-controls", "--http-port", "0", "--pusher-port",
                                    "0", "--sip-ws-port", "0", "--sip-udp-port", "0", "--sip-wss-port", "0"}
                            + extraArguments);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kStartWaitMs) {
            if (!m_process.waitForReadyRead(200) && m_process.state() == QProcess::NotRunning)
                break;
            m_log += m_process.readAll();
            const qsizetype at = m_log.indexOf("DEVPBX_READY ");
            const qsizetype end = at < 0 ? -1 : m_log.indexOf('\n', at);
            if (end > 0) {
                ready = QJsonDocument::fromJson(m_log.mid(at + 13, end - at - 13)).object();
                return true;
            }
        }
        *error = QStringLiteral("devpbx did not start: ") + QString::fromUtf8(m_log);
        return false;
    }
    ~DevPbxProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
        }
    }
    /// Everything it printed so far (its request log included).
    QByteArray log() {
        m_log += m_process.readAll();
        return m_log;
    }
    QJsonObject ready;

private:
    QProcess m_process;
    QByteArray m_log;
};

} // namespace corvane::test
