/*
 * Connects a SIP user agent to a line-based console: agent signals become JSON lines on stdout,
 * and text commands become operations on the agent or its current call. Stdin lines and several of
 * the automatic actions set by options share one command interpreter, so both report errors alike.
 * The constructor wires up the signals, after which start() brings up the agent and the stdin
 * watcher. Call events also choose the current call and drive automatic answering, rejecting,
 * transfer clean-up and exit. Delayed actions hold guarded call pointers, because a call may be
 * gone when its timer fires.
 */
#include "SipCli.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QDateTime>

#include <cstdio>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

using namespace corvane::sip;

namespace corvane::sipcli {

SipCli::SipCli(const SipCliOptions &options, MediaSessionFactory *factory, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    m_agent.setMediaSessionFactory(factory);
    // The interval is at least 200 ms, even for a setting of 0; with 0 the timer is simply not
    // started in onConfirmed().
    m_statsTimer.setInterval(qMax(200, options.statsIntervalMs));
    connect(&m_statsTimer, &QTimer::timeout, this, &SipCli::printStats);

    connect(&m_agent, &UserAgent::transportConnecting, this,
            [this] { print({{"event", "transport"}, {"state", "connecting"}}); });
    connect(&m_agent, &UserAgent::transportConnected, this,
            [this] { print({{"event", "transport"}, {"state", "connected"}}); });
    connect(&m_agent, &UserAgent::transportDisconnected, this, [this](const QString &reason) {
        print({{"event", "transport"}, {"state", "disconnected"}, {"reason", reason}});
    });
    connect(&m_agent, &UserAgent::registered, this, [this] {
        print({{"event", "registered"}});
        // The flag is set before dialling, so a repeated registered signal does not place the call
        // again.
        if (!m_options.callTarget.isEmpty() && !m_called) {
            m_called = true;
            command(QStringLiteral("call ") + m_options.callTarget);
        }
    });
    connect(&m_agent, &UserAgent::unregistered, this, [this] { print({{"event", "unregistered"}}); });
    connect(&m_agent, &UserAgent::registrationFailed, this, [this](const QString &cause, int code) {
        print({{"event", "registrationFailed"}, {"cause", cause}, {"status", code}});
    });
    connect(&m_agent, &UserAgent::callEvent, this, &SipCli::onCallEvent);
    connect(&m_agent, &UserAgent::reinviteReceived, this, [this](Call *call, MediaDirection d) {
        print({{"event", "reinvite"}, {"call", call->id()}, {"direction", toString(d)}});
    });
    connect(&m_agent, &UserAgent::infoReceived, this, [this](Call *call, const InfoMessage &info) {
        print({{"event", "info"}, {"call", call->id()}, {"contentType", info.contentType},
               {"body", QString::fromUtf8(info.body)}});
    });
}

// A failed start is printed as an error event and returns false before stdin is watched.
bool SipCli::start()
{
    const auto result = m_agent.start(m_options.settings);
    if (!result.ok) {
        print({{"event", "error"}, {"message", result.error}});
        return false;
    }
#ifdef Q_OS_UNIX
    // Commands on stdin (Unix only; elsewhere the options drive the agent).
    if (m_options.readStdin) {
        m_stdin = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        connect(m_stdin.get(), &QSocketNotifier::activated, this, &SipCli::readStdin);
    }
#endif
    return true;
}

// Runs when stdin is readable. A read may stop in the middle of a line or bring several, so bytes
// collect in pending and only parts closed by a newline are run: "hold\nunh" runs hold and keeps
// "unh" for the next read.
void SipCli::readStdin()
{
#ifdef Q_OS_UNIX
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        // At end of input the descriptor stays readable, so the notifier would fire without pause
        // if left enabled. The agent itself keeps running.
        m_stdin->setEnabled(false);
        return;
    }
    static QByteArray pending;
    pending.append(buffer, n);
    qsizetype nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
        pending.remove(0, nl + 1);
        if (!line.isEmpty())
            command(line);
    }
#endif
}

// All output goes through here. The flush after each line lets a program reading through a pipe
// see events as they happen.
void SipCli::print(QJsonObject object)
{
    object.insert(QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// Picks the call that commands act on: the one last started or announced while its object exists,
// otherwise the last in the agent's list, or null if there is none.
Call *SipCli::current() const
{
    if (m_call)
        return m_call;
    const auto calls = m_agent.calls();
    return calls.isEmpty() ? nullptr : calls.last();
}

// Prints the event before reacting to it, so its line comes ahead of output caused by the
// reaction. Empty or zero details are left out of the object.
void SipCli::onCallEvent(Call *call, const CallEvent &e)
{
    QJsonObject o{{"event", "call"},
                  {"type", toString(e.type)},
                  {"originator", toString(e.originator)},
                  {"call", call->id()},
                  {"direction", toString(call->direction())},
                  {"remote", call->remoteIdentity()},
                  {"state", toString(call->state())}};
    if (!e.cause.isEmpty())
        o.insert(QStringLiteral("cause"), e.cause);
    if (e.statusCode)
        o.insert(QStringLiteral("status"), e.statusCode);
    if (!e.reasonPhrase.isEmpty())
        o.insert(QStringLiteral("reason"), e.reasonPhrase);
    if (!e.referTo.isEmpty())
        o.insert(QStringLiteral("referTo"), e.referTo);
    print(o);

    switch (e.type) {
    case CallEventType::callInitiation:
        // The newest call becomes the current one, whether inbound or outbound.
        m_call = call;
        if (MediaSession *media = call->mediaSession()) {
            // The guard allows a tone to be printed with an empty call id if the call object is
            // already gone.
            QPointer<Call> c(call);
            connect(media, &MediaSession::dtmfReceived, this, [this, c](QChar tone, int duration) {
                print({{"event", "dtmf"}, {"call", c ? c->id() : QString()}, {"tone", QString(tone)},
                       {"duration", duration}});
            });
        }
        if (call->direction() == CallDirection::inbound) {
            QPointer<Call> c(call);
            // A reject-next status takes precedence over the option and is used up by this one
            // call. After "reject-next 603", with rejectCode 0 and autoAnswerMs 1000, the first
            // caller gets 603 and the second is answered after a second.
            const int rejectCode = m_rejectNext > 0 ? m_rejectNext : m_options.rejectCode;
            m_rejectNext = 0;
            if (rejectCode > 0) {
                // Waiting for the event loop lets this event finish before the call is ended.
                // Rejecting takes precedence over automatic answering.
                QTimer::singleShot(0, this, [c, rejectCode] {
                    if (c)
                        c->hangup({QStringLiteral("Rejected"), rejectCode, {}, {}});
                });
            } else if (m_options.autoAnswerMs >= 0) {
                QTimer::singleShot(m_options.autoAnswerMs, this, [c] {
                    if (c)
                        c->answer();
                });
            }
        }
        break;
    case CallEventType::refer:
        // Only a REFER from the remote side counts; one sent by this agent leaves m_transferor
        // alone.
        if (e.originator == Originator::remote)
            m_transferor = call;
        break;
    case CallEventType::accepted:
        // The REFER's target answered: the NOTIFY 200 goes out first, then
        // the transferor's call ends, as a PBX ends it.
        if (m_options.endAfterTransfer && m_transferor && m_transferor != call
            && call->direction() == CallDirection::outbound) {
            // Clearing the member at once means a later accepted event cannot schedule a second
            // hangup for the same transfer.
            QPointer<Call> transferor = std::exchange(m_transferor, nullptr);
            QTimer::singleShot(300, this, [transferor] {
                if (transferor)
                    transferor->hangup();
            });
        }
        break;
    case CallEventType::confirmed:
        onConfirmed(call);
        break;
    case CallEventType::ended:
    case CallEventType::failed:
        // The transferor's call is gone, or the REFER's target never answered:
        // nothing is left to end.
        if (m_transferor && (call == m_transferor || call->direction() == CallDirection::outbound))
            m_transferor = nullptr;
        // The limit is one, not zero, which leaves room for the ending call still being in the
        // list.
        if (m_agent.calls().size() <= 1)
            m_statsTimer.stop();
        if (m_options.exitAfterCall && m_agent.calls().size() <= 1)
            QTimer::singleShot(0, this, [this] { command(QStringLiteral("quit")); });
        break;
    default:
        break;
    }
}

// Starts the actions that options tie to a confirmed call. Their delays all count from this moment
// and do not wait for each other: with both set, the transfer is tried at 200 ms and the tones at
// 500 ms.
void SipCli::onConfirmed(Call *call)
{
    QPointer<Call> c(call);
    if (m_options.statsIntervalMs > 0)
        m_statsTimer.start();
    // Tones and transfer go through command(), which prints any failure; the hold and hangup
    // timers act on the call directly and drop the result.
    if (!m_options.dtmfOnConfirm.isEmpty())
        QTimer::singleShot(500, this, [this, c] {
            if (c)
                command(QStringLiteral("dtmf ") + m_options.dtmfOnConfirm);
        });
    // 0 is a valid delay here, so only negative values switch the action off.
    if (m_options.holdAfterMs >= 0)
        QTimer::singleShot(m_options.holdAfterMs, this, [c] {
            if (c)
                c->hold();
        });
    if (!m_options.referOnConfirm.isEmpty())
        QTimer::singleShot(200, this, [this, c] {
            if (c)
                command(QStringLiteral("refer ") + m_options.referOnConfirm);
        });
    if (m_options.hangupAfterMs >= 0)
        QTimer::singleShot(m_options.hangupAfterMs, this, [c] {
            if (c)
                c->hangup();
        });
}

void SipCli::printStats()
{
    Call *call = current();
    if (!call || !call->mediaSession())
        return;
    // The id is copied because the reports come through a callback, which should not have to reach
    // back to the call.
    const QString id = call->id();
    call->mediaSession()->getStats([this, id](const QList<StatsReport> &reports) {
        QJsonArray list;
        for (const auto &r : reports) {
            QJsonObject o = QJsonObject::fromVariantMap(r.values);
            // Inserted after the report's values, so id and type replace any values of the same
            // name.
            o.insert(QStringLiteral("id"), r.id);
            o.insert(QStringLiteral("type"), r.type);
            list.append(o);
        }
        print({{"event", "stats"}, {"call", id}, {"reports", list}});
    });
}

// Splits at the first space: "DTMF 12#" gives verb "dtmf" and argument "12#", whose case is kept.
// Verbs that work without a current call are tested first; the null check after quit lets every
// later branch use call directly.
void SipCli::command(const QString &line)
{
    const qsizetype sp = line.indexOf(u' ');
    const QString verb = (sp < 0 ? line : line.left(sp)).toLower();
    const QString arg = sp < 0 ? QString() : line.mid(sp + 1).trimmed();
    auto report = [this, &verb](const OpResult &r) {
        if (!r.ok)
            print({{"event", "error"}, {"command", verb}, {"message", r.error}});
    };
    Call *call = current();
    if (verb == u"call") {
        QString error;
        // On failure m_call becomes null, so current() falls back to the agent's list.
        m_call = m_agent.call(arg, {}, &error);
        if (!m_call)
            print({{"event", "error"}, {"command", verb}, {"message", error}});
    } else if (verb == u"reject-next") {
        // The next incoming call is rejected with this status (0 clears it).
        bool ok = false;
        const int code = arg.isEmpty() ? 486 : arg.toInt(&ok);
        // No argument means 486. Otherwise text such as "abc" and numbers such as 200 are refused,
        // leaving the earlier setting in place.
        if (!arg.isEmpty() && (!ok || (code != 0 && (code < 300 || code > 699)))) {
            print({{"event", "error"}, {"command", verb}, {"message", "status must be 300-699, or 0 to clear"}});
            return;
        }
        m_rejectNext = code;
        print({{"event", "rejectNext"}, {"status", code}});
    } else if (verb == u"hangup" && !arg.isEmpty()) {
        // hangup ID: that call; hangup all: every call.
        const auto calls = m_agent.calls();
        bool found = false;
        // Walks a copy of the list, so a hangup that changes the agent's own list does not disturb
        // the loop.
        for (Call *c : calls) {
            if (arg == u"all" || c->id() == arg) {
                found = true;
                report(c->hangup());
            }
        }
        if (!found)
            print({{"event", "error"}, {"command", verb}, {"message", "no call"}});
    } else if (verb == u"quit") {
        m_agent.stop();
        // Checked after stop(): if the agent still counts as registered, finished is held back for
        // 500 ms, otherwise it is emitted on the next event loop turn.
        QTimer::singleShot(m_agent.isRegistered() ? 500 : 0, this, [this] { Q_EMIT finished(0); });
    } else if (!call) {
        print({{"event", "error"}, {"command", verb}, {"message", "no call"}});
    } else if (verb == u"answer") {
        report(call->answer());
    } else if (verb == u"reject") {
        const int code = arg.isEmpty() ? 486 : arg.toInt();
        report(call->hangup({QStringLiteral("Rejected"), code, {}, {}}));
    } else if (verb == u"hangup") {
        report(call->hangup());
    } else if (verb == u"hold") {
        report(call->hold());
    } else if (verb == u"unhold") {
        report(call->unhold());
    } else if (verb == u"mute") {
        call->mute();
    } else if (verb == u"unmute") {
        call->unmute();
    } else if (verb == u"dtmf") {
        const auto r = call->sendDtmf(arg);
        report(r);
        if (r.ok)
            print({{"event", "dtmfSent"}, {"call", call->id()}, {"tones", arg}});
    } else if (verb == u"info") {
        RequestOptions o;
        o.extraHeaders = {QStringLiteral("Content-Type: text/plain")};
        o.body = arg.toUtf8();
        report(call->sendRequest(QStringLiteral("INFO"), o));
    } else if (verb == u"refer") {
        ReferSubscription *sub = call->refer(arg);
        if (!sub) {
            print({{"event", "error"}, {"command", verb}, {"message", "REFER cannot be sent now"}});
            return;
        }
        // The transfer's progress arrives later through this subscription; a null one means that
        // nothing was sent.
        connect(sub, &ReferSubscription::event, this, [this](ReferEventType type, const QString &cause, int code) {
            print({{"event", "refer"}, {"type", toString(type)}, {"cause", cause}, {"status", code}});
        });
    } else if (verb == u"stats") {
        // Prints one report on demand, even when periodic statistics are off.
        printStats();
    } else {
        print({{"event", "error"}, {"command", verb}, {"message", "unknown command"}});
    }
}

} // namespace corvane::sipcli
