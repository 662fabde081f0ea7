#pragma once
// The agent behind corvane-sipcli: drives a UserAgent from options and stdin
// commands and prints every event as one JSON object per line.

#include <corvane/sip/UserAgent.h>

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

namespace corvane::sipcli {

struct SipCliOptions {
    sip::UserAgentSettings settings;
    QString callTarget;        ///< call once registered
    int autoAnswerMs = -1;     ///< answer incoming calls after this delay; -1: do not
    int rejectCode = 0;        ///< reject incoming calls with this status; 0: do not
    int hangupAfterMs = -1;    ///< hang up this long after a call is confirmed
    int holdAfterMs = -1;      ///< hold this long after a call is confirmed
    QString dtmfOnConfirm;     ///< tones sent once a call is confirmed
    QString referOnConfirm;    ///< blind-transfer target once a call is confirmed
    bool endAfterTransfer = false;  ///< after following a REFER, end the transferor's call once the target answers
    int statsIntervalMs = 0;   ///< print statistics this often during calls; 0: never
    bool exitAfterCall = false;
    bool readStdin = true;
};

class SipCli : public QObject {
    Q_OBJECT
public:
    SipCli(const SipCliOptions &options, sip::MediaSessionFactory *factory, QObject *parent = nullptr);

    bool start();
    /// One command: call, answer, reject, reject-next, hangup, hold, unhold,
    /// mute, unmute, dtmf, refer, info, stats, quit.
    void command(const QString &line);

Q_SIGNALS:
    void finished(int exitCode);

private:
    void print(QJsonObject object);
    void onCallEvent(sip::Call *call, const sip::CallEvent &event);
    void onConfirmed(sip::Call *call);
    void printStats();
    sip::Call *current() const;
    void readStdin();

    SipCliOptions m_options;
    sip::UserAgent m_agent;
    QPointer<sip::Call> m_call;
    QTimer m_statsTimer;
    std::unique_ptr<QSocketNotifier> m_stdin;
    bool m_called = false;
    int m_rejectNext = 0;  ///< status for the next incoming call only; 0: none
    QPointer<sip::Call> m_transferor;  ///< the call whose REFER is being followed
};

} // namespace corvane::sipcli
