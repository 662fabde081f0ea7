/*
 * Puts a hand-driven agent, call and media session beneath the engine in place of a live SIP
 * stack. Requests are written to record fields and answered from result fields set beforehand; no
 * request changes a call's session state or raises a call event. A test therefore plays the far
 * end itself: it assigns the call's fields first and raises the event after, because listeners may
 * read the call while they handle it. Calls are children of the agent and REFER subscriptions
 * children of their call, so destroying the agent ends both.
 */
#pragma once
// A scripted SIP agent: tests raise its events by hand and read back what the
// engine asked of it.

#include "features/sip/data/SipAgent.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <chrono>

namespace corvane::test {

class FakeSipCall : public SipAgentCall {
    Q_OBJECT
public:
    using SipAgentCall::SipAgentCall;

    QString callId;
    bool incoming = false;
    QString identity;
    QString displayName;
    sip::SessionState state = sip::SessionState::null;
    std::optional<sip::TransactionState> txState;
    // A default OpResult counts as success, so a test sets one of these, with
    // OpResult::failure(text), only for the request that is to fail.
    sip::OpResult answerResult;
    sip::OpResult hangupResult;
    sip::OpResult reinviteResult;
    sip::OpResult holdResult;
    sip::OpResult dtmfResult;
    sip::OpResult requestResult;
    /// refer() gives no subscription (the REFER cannot be sent).
    bool referRefused = false;
    // Not owned by the call; null until a test puts its own session here.
    sip::MediaSession *media = nullptr;

    /// "answer", "hangup", "BYE", "INFO", "reinvite", "hold", "unhold",
    /// "mute", "unmute", "dtmf:<tones>", "refer:<target>", in order
    QStringList ops;
    sip::HangupOptions lastHangup;
    sip::RequestOptions lastRequest;
    QPointer<sip::ReferSubscription> subscription;  ///< of the last REFER
    QList<std::chrono::steady_clock::time_point> dtmfAt;  ///< when each DTMF string was sent

    QString id() const override { return callId; }
    bool isIncoming() const override { return incoming; }
    QString remoteIdentity() const override { return identity; }
    QString remoteDisplayName() const override { return displayName; }
    sip::SessionState sessionState() const override { return state; }
    std::optional<sip::TransactionState> inviteTransactionState() const override { return txState; }
    sip::MediaSession *peerConnection() const override { return media; }

    sip::OpResult answer() override {
        ops << QStringLiteral("answer");
        return answerResult;
    }
    sip::OpResult hangup(const sip::HangupOptions &options) override {
        ops << QStringLiteral("hangup");
        lastHangup = options;
        return hangupResult;
    }
    sip::OpResult hold() override {
        ops << QStringLiteral("hold");
        return holdResult;
    }
    sip::OpResult unhold() override {
        ops << QStringLiteral("unhold");
        // Has no scripted result: resuming succeeds in every test.
        return {};
    }
    void mute() override { ops << QStringLiteral("mute"); }
    void unmute() override { ops << QStringLiteral("unmute"); }
    sip::OpResult sendDtmf(const QString &tones) override {
        ops << QStringLiteral("dtmf:") + tones;
        dtmfAt << std::chrono::steady_clock::now();
        return dtmfResult;
    }
    sip::ReferSubscription *refer(const QString &target) override {
        ops << QStringLiteral("refer:") + target;
        // Checked after the request is recorded, so a refused REFER still shows up in ops.
        if (referRefused)
            return nullptr;
        subscription = new sip::ReferSubscription(this);
        return subscription;
    }
    /// The far end's answer to the last REFER.
    void referEvent(sip::ReferEventType type, const QString &cause = QString()) {
        // Needs an earlier refer() that was not refused, as the subscription is null until then.
        // After several REFERs the event goes to the latest one.
        Q_EMIT subscription->event(type, cause, 0);
    }
    sip::OpResult sendRequest(const QString &method, const sip::RequestOptions &options) override {
        ops << method;
        lastRequest = options;
        return requestResult;
    }
    sip::OpResult acceptReinvite() override {
        ops << QStringLiteral("reinvite");
        return reinviteResult;
    }
};

class FakeSipAgent : public SipAgent {
    Q_OBJECT
public:
    using SipAgent::SipAgent;

    sip::OpResult startResult;
    std::optional<sip::UserAgentSettings> started;
    bool stopped = false;
    bool connected = false;

    sip::OpResult start(const sip::UserAgentSettings &settings) override {
        started = settings;
        return startResult;
    }
    void stop() override { stopped = true; }
    /// Targets of the calls placed, in order; each gets an outgoing call
    /// "out-1", "out-2", ... unless `callError` is set.
    QStringList placed;
    std::optional<QString> callError;
    QList<QPointer<FakeSipCall>> placedCalls;

    SipAgentCall *call(const QString &target, QString *error) override {
        // Recorded before the error check, so failed attempts count too and use up a number: one
        // failure followed by one success gives a call named "out-2".
        placed << target;
        if (callError) {
            if (error)
                *error = *callError;
            return nullptr;
        }
        FakeSipCall *c = addCall(QStringLiteral("out-%1").arg(placed.size()), false, target.section(u':', 1).section(u'@', 0, 0));
        placedCalls << c;
        return c;
    }
    bool isConnected() const override { return connected; }
    bool canReconnect = false;
    int reconnects = 0;
    // Only counts and answers; a test that wants the connection back sets connected or emits the
    // signal itself.
    bool reconnect() override {
        ++reconnects;
        return canReconnect;
    }

    FakeSipCall *addCall(const QString &id, bool isIncoming, const QString &identity = QStringLiteral("2002")) {
        auto *c = new FakeSipCall(this);
        c->callId = id;
        c->incoming = isIncoming;
        c->identity = identity;
        return c;
    }
    // Leaves the call's own state alone. The originator matters for hold and unhold, where local
    // means our side and remote the far end.
    void event(FakeSipCall *call, sip::CallEventType type, sip::Originator originator = sip::Originator::remote,
               sip::MediaSession *stream = nullptr) {
        sip::CallEvent e;
        e.type = type;
        e.originator = originator;
        e.stream = stream;
        Q_EMIT callEvent(call, e);
    }
};

/// Media of a call whose statistics the test scripts. getStats() answers on
/// the next event-loop turn, as the real session does.
class FakeMediaSession : public sip::MediaSession {
    Q_OBJECT
public:
    using sip::MediaSession::MediaSession;

    QList<sip::StatsReport> reports;
    int statsRequests = 0;

    // The negotiation calls drop their callback without invoking it, so code that waits for an
    // offer or answer gets none here.
    void createOffer(sip::MediaDirection, sip::SdpCallback) override {}
    void createAnswer(const QString &, sip::MediaDirection, sip::SdpCallback) override {}
    void setRemoteAnswer(const QString &, sip::SdpCallback) override {}
    void setMuted(bool) override {}
    bool isMuted() const override { return false; }
    bool sendDtmf(const QString &, int, int) override { return true; }
    void getStats(sip::StatsCallback done) override {
        ++statsRequests;
        // The queued call has this session as its context, so it is dropped if the session is
        // destroyed first. The reports are read on delivery, which lets a test change them after
        // the request.
        QMetaObject::invokeMethod(
            this, [this, done] { done(reports); }, Qt::QueuedConnection);
    }
    State state() const override { return State::connected; }
    void close() override {}
};

} // namespace corvane::test
