#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <deque>

namespace corvane::devpbx {

struct EchoBotOptions {
    QString program;            // corvane-sipcli
    QUrl webSocketUrl;          // the proxy's WebSocket listener
    QString domain = QStringLiteral("127.0.0.1");
    QString extension;
    QString password;           // handed over in the child's environment only
    QString displayName;
    int answerDelayMs = 300;
    bool echo = true;           // send the caller's audio back; false: a tone
    int statsIntervalMs = 1000; // media statistics during calls
    int minBackoffMs = 500;     // first restart delay after an exit, doubled per quick exit
    int maxBackoffMs = 30000;
    int stableAfterMs = 10000;  // a run this long resets the back-off
    int maxEvents = 1000;
};

// The bot extension: a corvane-sipcli registered on the proxy that answers
// calls with audio, records what it sees (call states, DTMF, transfers,
// media statistics) and can be told to call, hang up or refuse the next call.
// It is restarted with a growing delay when it exits on its own.
class EchoBot : public QObject
{
    Q_OBJECT
public:
    explicit EchoBot(EchoBotOptions options, QObject *parent = nullptr);
    ~EchoBot() override; // stops the process

    void start();
    void stop();

    bool isRunning() const;
    bool isRegistered() const { return m_registered; }
    const EchoBotOptions &options() const { return m_options; }
    // {"extension", "running", "registered", "pid", "restarts", "calls"}
    QJsonObject status() const;

    // Calls `target` (an extension); hangs that call up hangupAfterMs after it
    // is confirmed unless negative.
    bool call(const QString &target, int hangupAfterMs, QString *error);
    // Hangs up every call of the bot; returns how many there were.
    int hangupAll(QString *error);
    // The next incoming call is refused with `code` (300-699); 0 clears it.
    bool rejectNext(int code, QString *error);

    // Events after `afterSeq`, oldest first: {"seq", "event", "data", "at"}.
    QJsonArray events(qint64 afterSeq = 0, const QString &event = QString()) const;
    qint64 lastSeq() const { return m_seq; }

    // The parts of a sipcli "stats" line worth keeping: packet counts and the
    // selected candidate pair's addresses.
    static QJsonObject condenseStats(const QJsonObject &line);

private:
    void launch();
    void scheduleRestart();
    void onReadyRead();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void handleLine(const QByteArray &line);
    void record(const QString &event, const QJsonObject &data, const QString &at = QString());
    bool send(const QString &command, QString *error);

    EchoBotOptions m_options;
    QProcess *m_process = nullptr;
    QTimer m_restartTimer;
    qint64 m_startedAtMs = 0;
    int m_backoffMs = 0;
    int m_restarts = 0;
    bool m_stopping = false;
    bool m_registered = false;
    QSet<QString> m_calls;
    QList<int> m_pendingHangups;    // hangup_after of calls asked for, in order
    QHash<QString, int> m_hangupAfter; // call id -> delay once confirmed
    QByteArray m_pending;
    std::deque<QJsonObject> m_events;
    qint64 m_seq = 0;
};

} // namespace corvane::devpbx
