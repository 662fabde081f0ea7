#pragma once
// A corvane-sipcli process registered on a devpbx's SIP proxy as one of its
// users, with its JSON lines collected for the test to look through.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

class SipAgentProcess
{
public:
    // wsPort: the proxy's WebSocket port; extra: sipcli options after --ws/--user.
    SipAgentProcess(quint16 wsPort, const QString &extension, const QString &password, const QStringList &extra)
    {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_SIP_PASSWORD"), password);
        process.setProcessEnvironment(env);
        process.setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
            while (process.canReadLine()) {
                const auto doc = QJsonDocument::fromJson(process.readLine());
                if (doc.isObject())
                    lines.append(doc.object());
            }
        });
        process.start(program(), QStringList{QStringLiteral("--ws"), QStringLiteral("ws://127.0.0.1:%1").arg(wsPort),
                                             QStringLiteral("--user"), extension}
                                     + extra);
    }
    ~SipAgentProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.write("quit\n");
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(1000);
        }
    }

    static QString program() { return qEnvironmentVariable("CORVANE_SIPCLI"); }
    static bool hasMedia() { return qEnvironmentVariable("CORVANE_SIPCLI_MEDIA") == u"1"; }

    void command(const QByteArray &line) { process.write(line + '\n'); }

    // The first line with this event (and call event type, when given).
    std::optional<QJsonObject> find(const QString &event, const QString &type = QString()) const
    {
        for (const auto &o : lines) {
            if (o.value(QStringLiteral("event")).toString() == event
                && (type.isEmpty() || o.value(QStringLiteral("type")).toString() == type))
                return o;
        }
        return std::nullopt;
    }
    bool has(const QString &event, const QString &type = QString()) const { return find(event, type).has_value(); }

    // Highest audio packets received so far, from the stats lines.
    qint64 packetsReceived() const
    {
        qint64 most = 0;
        for (const auto &line : lines) {
            if (line.value(QStringLiteral("event")).toString() != u"stats")
                continue;
            for (const auto &v : line.value(QStringLiteral("reports")).toArray()) {
                const QJsonObject r = v.toObject();
                if (r.value(QStringLiteral("type")).toString() == u"inbound-rtp")
                    most = qMax(most, qint64(r.value(QStringLiteral("packetsReceived")).toDouble()));
            }
        }
        return most;
    }

    QProcess process;
    QList<QJsonObject> lines;
};
