/*
 * Runs a command-line SIP client as a child process and keeps it alive. The child reports on
 * standard output as JSON lines: onReadyRead() splits them, handleLine() updates registration and
 * call state from them, and record() stores them in a bounded, numbered list that events() reads.
 * Commands go the other way as text lines through send(). When the child exits on its own,
 * scheduleRestart() clears the call state and has the timer run launch() again after a delay,
 * unless stop() has set m_stopping. The state is shared without locks, so the object must be used
 * from its own thread.
 */
#include "EchoBot.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace corvane::devpbx {

Q_LOGGING_CATEGORY(lcBot, "devpbx.bot")

namespace {
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

EchoBot::EchoBot(EchoBotOptions options, QObject *parent) : QObject(parent), m_options(std::move(options))
{
    // One launch per delay; scheduleRestart() arms the timer again when needed.
    m_restartTimer.setSingleShot(true);
    connect(&m_restartTimer, &QTimer::timeout, this, &EchoBot::launch);
}

EchoBot::~EchoBot()
{
    // The process is a child object, and destroying it while it still runs would kill it outright;
    // stop() asks it to terminate first.
    stop();
}

void EchoBot::start()
{
    // Clearing m_stopping allows launches again after an earlier stop(), and a back-off of 0 makes
    // the next exit wait only the minimum delay.
    m_stopping = false;
    m_backoffMs = 0;
    launch();
}

void EchoBot::launch()
{
    // Keeps to one child at a time: a timer or a second start() that comes while a process exists
    // does nothing here.
    if (m_stopping || m_process)
        return;
    m_process = new QProcess(this);
    // The lambdas below hold this pointer, so they can tell their own process from whatever
    // m_process points to later.
    QProcess *process = m_process;
    QStringList args{QStringLiteral("--ws"), m_options.webSocketUrl.toString(),
                     QStringLiteral("--user"), m_options.extension,
                     QStringLiteral("--domain"), m_options.domain,
                     QStringLiteral("--display"), m_options.displayName,
                     QStringLiteral("--auto-answer"), QString::number(m_options.answerDelayMs),
                     // After a blind transfer the caller's leg ends, as the hosted PBX ends it.
                     QStringLiteral("--end-after-transfer"),
                     // No sound card, and media on loopback only.
                     QStringLiteral("--test-tone"),
                     QStringLiteral("--ice-address"), QStringLiteral("127.0.0.1")};
    if (m_options.echo)
        args << QStringLiteral("--echo");
    if (m_options.statsIntervalMs > 0)
        args << QStringLiteral("--stats") << QString::number(m_options.statsIntervalMs);
    // A process environment that is set replaces the inherited one as a whole, so it has to begin
    // as a copy of it.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password never appears on a command line.
    env.insert(QStringLiteral("CORVANE_SIP_PASSWORD"), m_options.password);
    // Keeps a value inherited from devpbx's own environment from reaching the child.
    env.remove(QStringLiteral("CORVANE_ICE_ADDRESSES"));
    process->setProcessEnvironment(env);
    process->setProgram(m_options.program);
    process->setArguments(args);
    // Standard output has to carry JSON lines only, so standard error is kept apart and, as
    // nothing here reads it, thrown away.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_LINUX
    // The bot goes when devpbx goes, even when devpbx is killed.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    connect(process, &QProcess::readyReadStandardOutput, this, &EchoBot::onReadyRead);
    connect(process, &QProcess::started, this, [this, process] {
        record(QStringLiteral("process"), {{QStringLiteral("state"), QStringLiteral("started")},
                                           {QStringLiteral("pid"), process->processId()}});
    });
    connect(process, &QProcess::finished, this, &EchoBot::onFinished);
    // QProcess emits no finished() when a program fails to start, so this case needs its own
    // restart. A crash does lead to finished(), and handling it here as well would schedule two
    // restarts.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || process != m_process)
            return;
        qCWarning(lcBot).noquote() << "bot did not start:" << process->errorString();
        record(QStringLiteral("process"), {{QStringLiteral("state"), QStringLiteral("failed")},
                                           {QStringLiteral("error"), process->errorString()}});
        // launch() refuses to run while m_process is set. The object itself must outlive this
        // call, which comes from its own signal, hence deleteLater().
        m_process = nullptr;
        process->deleteLater();
        scheduleRestart();
    });
    // scheduleRestart() measures the length of the run from here. Clearing m_pending keeps half a
    // line from the previous child from being joined to the first line of the new one.
    m_startedAtMs = nowMs();
    m_pending.clear();
    process->start();
}

// With the default options, quick exits in a row wait 500, 1000, 2000 ms and so on, up to 30000.
// An exit after a run of 10 seconds or more goes back to 500.
void EchoBot::scheduleRestart()
{
    // The calls went away with the child. Leftover ids would distort the call count, and leftover
    // hangup delays would be given to calls of the next child.
    m_registered = false;
    m_calls.clear();
    m_hangupAfter.clear();
    m_pendingHangups.clear();
    if (m_stopping)
        return;
    // Quick exits in a row wait longer each time; a long run starts over.
    if (m_backoffMs == 0 || nowMs() - m_startedAtMs >= m_options.stableAfterMs)
        m_backoffMs = m_options.minBackoffMs;
    else
        m_backoffMs = std::min(m_backoffMs * 2, m_options.maxBackoffMs);
    ++m_restarts;
    record(QStringLiteral("process"), {{QStringLiteral("state"), QStringLiteral("restarting")},
                                       {QStringLiteral("in_ms"), m_backoffMs}});
    m_restartTimer.start(m_backoffMs);
}

void EchoBot::stop()
{
    // Has to be set before the process ends: finished() can arrive inside waitForFinished(), and
    // onFinished() must then neither restart the bot nor delete the process.
    m_stopping = true;
    m_restartTimer.stop();
    if (!m_process)
        return;
    QProcess *process = m_process;
    // Kamailio goes down right after: no need to wait for an un-REGISTER.
    process->terminate();
    // At worst this blocks for about 2.5 seconds: 1500 ms for an orderly exit, then 1000 ms after
    // the kill.
    if (!process->waitForFinished(1500)) {
        process->kill();
        process->waitForFinished(1000);
    }
    delete m_process;
    m_process = nullptr;
    m_registered = false;
}

void EchoBot::onFinished(int exitCode, QProcess::ExitStatus status)
{
    // A signal from a process that is no longer the current one is ignored.
    auto *process = qobject_cast<QProcess *>(sender());
    if (!process || process != m_process)
        return;
    // Takes in the last output while m_process is still set, so those events are numbered before
    // the "exited" one.
    onReadyRead();
    if (!m_stopping)
        qCWarning(lcBot).noquote() << "bot exited" << (status == QProcess::CrashExit ? "(crashed)" : "") << "code" << exitCode;
    record(QStringLiteral("process"), {{QStringLiteral("state"), QStringLiteral("exited")},
                                       {QStringLiteral("exit_code"), exitCode},
                                       {QStringLiteral("crashed"), status == QProcess::CrashExit}});
    // stop() is waiting on this process and deletes it through m_process, so the pointer must stay
    // as it is.
    if (m_stopping)
        return;
    m_process = nullptr;
    process->deleteLater();
    scheduleRestart();
}

bool EchoBot::isRunning() const
{
    // A process that is still starting does not count, so commands are refused until it runs.
    return m_process && m_process->state() == QProcess::Running;
}

QJsonObject EchoBot::status() const
{
    return {{QStringLiteral("extension"), m_options.extension},
            {QStringLiteral("name"), m_options.displayName},
            {QStringLiteral("audio"), m_options.echo ? QStringLiteral("echo") : QStringLiteral("tone")},
            {QStringLiteral("running"), isRunning()},
            {QStringLiteral("registered"), m_registered},
            {QStringLiteral("pid"), isRunning() ? QJsonValue(m_process->processId()) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("restarts"), m_restarts},
            {QStringLiteral("calls"), int(m_calls.size())}};
}

void EchoBot::onReadyRead()
{
    if (!m_process)
        return;
    // Output arrives in chunks that can end anywhere. If a chunk holds one full line and the start
    // of a second, the first is handled now and the rest waits in m_pending for its line end.
    m_pending.append(m_process->readAllStandardOutput());
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(nl).trimmed();
        m_pending.remove(0, nl + 1);
        if (!line.isEmpty())
            handleLine(line);
    }
    // A line with no end in sight is not a JSON line from sipcli.
    if (m_pending.size() > 1024 * 1024)
        m_pending.clear();
}

void EchoBot::handleLine(const QByteArray &line)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
    if (!doc.isObject()) {
        qCDebug(lcBot) << "not a JSON line from the bot, dropped:" << parseError.errorString();
        return;
    }
    QJsonObject data = doc.object();
    // take() removes the name and time from the data, because record() stores them as fields of
    // their own.
    const QString event = data.take(QStringLiteral("event")).toString();
    const QString at = data.take(QStringLiteral("time")).toString();
    if (event.isEmpty())
        return;

    // The branches only update state. Any event with a name, including one not known here, still
    // reaches record() at the end.
    if (event == QLatin1String("registered")) {
        m_registered = true;
    } else if (event == QLatin1String("unregistered") || event == QLatin1String("registrationFailed")
               || (event == QLatin1String("transport") && data.value(QStringLiteral("state")).toString() == QLatin1String("disconnected"))) {
        // A lost transport counts as unregistered as well; only a new "registered" event sets the
        // flag again.
        m_registered = false;
    } else if (event == QLatin1String("error") && data.value(QStringLiteral("command")).toString() == QLatin1String("call")) {
        // A failed call command leads to no call initiation, so its delay must leave the queue, or
        // the next outbound call would take it.
        if (!m_pendingHangups.isEmpty())
            m_pendingHangups.removeFirst();
    } else if (event == QLatin1String("call")) {
        const QString id = data.value(QStringLiteral("call")).toString();
        const QString type = data.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("call initiation")) {
            m_calls.insert(id);
            // The call command carries no id, so outbound calls are matched to call() requests by
            // order alone. After requests with 5000 and -1, the first initiation gets the 5000 ms
            // delay and the second gets none.
            if (data.value(QStringLiteral("direction")).toString() == QLatin1String("outbound") && !m_pendingHangups.isEmpty()) {
                // Taken out even when negative, to keep the queue in step with the calls.
                const int after = m_pendingHangups.takeFirst();
                if (after >= 0)
                    m_hangupAfter.insert(id, after);
            }
        } else if (type == QLatin1String("confirmed") && m_hangupAfter.contains(id)) {
            // take() removes the delay, so a second "confirmed" starts no second timer. The delay
            // runs from the confirmation, and the call may end before it is over, so m_calls is
            // checked again when the timer fires.
            QTimer::singleShot(m_hangupAfter.take(id), this, [this, id] {
                QString error;
                if (m_calls.contains(id))
                    send(QStringLiteral("hangup ") + id, &error);
            });
        } else if (type == QLatin1String("ended") || type == QLatin1String("failed")) {
            m_calls.remove(id);
            m_hangupAfter.remove(id);
        }
    } else if (event == QLatin1String("stats")) {
        // Statistics repeat during calls, so just the condensed form goes into the event list.
        data = condenseStats(doc.object());
    }
    record(event, data, at);
}

void EchoBot::record(const QString &event, const QJsonObject &data, const QString &at)
{
    // Numbers start at 1 and go on across restarts of the child, so a reader can keep passing the
    // last one it saw to events().
    m_events.push_back({{QStringLiteral("seq"), ++m_seq},
                        {QStringLiteral("event"), event},
                        {QStringLiteral("data"), data},
                        {QStringLiteral("at"), at.isEmpty() ? QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) : at}});
    // The oldest events go first, and at least one is kept even if maxEvents is 0 or negative.
    while (m_events.size() > size_t(std::max(1, m_options.maxEvents)))
        m_events.pop_front();
}

// An afterSeq of 7 returns events from 8 on, and 0 returns all that are still held. An empty event
// name matches every event.
QJsonArray EchoBot::events(qint64 afterSeq, const QString &event) const
{
    QJsonArray out;
    for (const QJsonObject &e : m_events) {
        if (e.value(QStringLiteral("seq")).toInteger() > afterSeq
            && (event.isEmpty() || e.value(QStringLiteral("event")).toString() == event))
            out.append(e);
    }
    return out;
}

bool EchoBot::send(const QString &command, QString *error)
{
    // error is written without a null check, here and in the callers below, so a valid pointer is
    // required.
    if (!isRunning()) {
        *error = QStringLiteral("The bot is not running");
        return false;
    }
    // One line is one command. The write is only queued, so true means handed over, not carried
    // out; the outcome shows up later as events.
    m_process->write(command.toUtf8() + '\n');
    return true;
}

bool EchoBot::call(const QString &target, int hangupAfterMs, QString *error)
{
    static const QRegularExpression plainTarget(QStringLiteral("^[A-Za-z0-9._~+-]{1,64}$"));
    if (!plainTarget.match(target).hasMatch()) {
        *error = QStringLiteral("The target must be an extension");
        return false;
    }
    if (!send(QStringLiteral("call ") + target, error))
        return false;
    // Added only after a successful send, so each entry stands for a command that was written. The
    // child's answer cannot overtake it, as output is read from the event loop after this returns.
    // Negative delays are queued too, since matching goes by order.
    m_pendingHangups.append(hangupAfterMs);
    return true;
}

int EchoBot::hangupAll(QString *error)
{
    // -1 means there is no bot to ask, while 0 means it runs but has no calls.
    if (!isRunning()) {
        *error = QStringLiteral("The bot is not running");
        return -1;
    }
    // Counted before the command goes out; the ids leave m_calls later, as the "ended" events
    // arrive.
    const int count = int(m_calls.size());
    if (count > 0)
        send(QStringLiteral("hangup all"), error);
    return count;
}

bool EchoBot::rejectNext(int code, QString *error)
{
    // 486 passes, while 200 is turned down because it would accept the call instead of refusing
    // it.
    if (code != 0 && (code < 300 || code > 699)) {
        *error = QStringLiteral("The code must be a final status from 300 to 699, or 0 to clear it");
        return false;
    }
    return send(QStringLiteral("reject-next %1").arg(code), error);
}

QJsonObject EchoBot::condenseStats(const QJsonObject &line)
{
    qint64 received = 0;
    qint64 sent = 0;
    // A candidate pair names its ends by id and may come before them in the list, so addresses are
    // collected first and looked up after the loop.
    QHash<QString, QString> addresses;
    QString localId;
    QString remoteId;
    for (const QJsonValue &v : line.value(QStringLiteral("reports")).toArray()) {
        const QJsonObject r = v.toObject();
        const QString type = r.value(QStringLiteral("type")).toString();
        // With several streams the highest count is kept, not the sum: 120 and 80 packets give
        // 120. The sent count works the same way.
        if (type == QLatin1String("inbound-rtp"))
            received = std::max(received, qint64(r.value(QStringLiteral("packetsReceived")).toDouble()));
        else if (type == QLatin1String("outbound-rtp"))
            sent = std::max(sent, qint64(r.value(QStringLiteral("packetsSent")).toDouble()));
        else if (type == QLatin1String("local-candidate") || type == QLatin1String("remote-candidate"))
            addresses.insert(r.value(QStringLiteral("id")).toString(), r.value(QStringLiteral("address")).toString());
        else if (type == QLatin1String("candidate-pair") && r.value(QStringLiteral("selected")).toBool()) {
            localId = r.value(QStringLiteral("localCandidateId")).toString();
            remoteId = r.value(QStringLiteral("remoteCandidateId")).toString();
        }
    }
    QJsonObject out{{QStringLiteral("call"), line.value(QStringLiteral("call")).toString()},
                    {QStringLiteral("packets_received"), received},
                    {QStringLiteral("packets_sent"), sent}};
    // Until a pair is selected, both address fields are left out. A selected id without a matching
    // candidate gives an empty address.
    if (!localId.isEmpty()) {
        out.insert(QStringLiteral("local_address"), addresses.value(localId));
        out.insert(QStringLiteral("remote_address"), addresses.value(remoteId));
    }
    return out;
}

} // namespace corvane::devpbx
