#pragma once
// A scripted SIP agent: tests raise its events by hand and read back what the
// engine asked of it.

#include "features/sip/data/SipAgent.h"

#include <QList>
#include <QPointer>

namespace corvane::test {

class FakeSipCall : public SipAgentCall {
    Q_OBJECT
public:
    using SipAgentCall::SipAgentCall;

    QString callId;
    bool incoming = false;
    QString identity;
    QString displayName;
    sip::SessionState state = sip::SessionState::Null;
    std::optional<sip::TransactionState> txState;
    sip::OpResult answerResult;
    sip::OpResult hangupResult;
    sip::OpResult reinviteResult;

    QStringList ops;  // "answer", "hangup", "BYE", "reinvite", in order
    sip::HangupOptions lastHangup;

    QString id() const override { return callId; }
    bool isIncoming() const override { return incoming; }
    QString remoteIdentity() const override { return identity; }
    QString remoteDisplayName() const override { return displayName; }
    sip::SessionState sessionState() const override { return state; }
    std::optional<sip::TransactionState> inviteTransactionState() const override { return txState; }
    sip::MediaSession *peerConnection() const override { return nullptr; }

    sip::OpResult answer() override {
        ops << QStringLiteral("answer");
        return answerResult;
    }
    sip::OpResult hangup(const sip::HangupOptions &options) override {
        ops << QStringLiteral("hangup");
        lastHangup = options;
        return hangupResult;
    }
    sip::OpResult hold() override { return {}; }
    sip::OpResult unhold() override { return {}; }
    void mute() override {}
    void unmute() override {}
    sip::OpResult sendDtmf(const QString &) override { return {}; }
    sip::ReferSubscription *refer(const QString &) override { return nullptr; }
    sip::OpResult sendRequest(const QString &method, const sip::RequestOptions &) override {
        ops << method;
        return {};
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
    SipAgentCall *call(const QString &, QString *) override { return nullptr; }
    bool isConnected() const override { return connected; }

    FakeSipCall *addCall(const QString &id, bool isIncoming, const QString &identity = QStringLiteral("2002")) {
        auto *c = new FakeSipCall(this);
        c->callId = id;
        c->incoming = isIncoming;
        c->identity = identity;
        return c;
    }
    void event(FakeSipCall *call, sip::CallEventType type, sip::Originator originator = sip::Originator::Remote,
               sip::MediaSession *stream = nullptr) {
        sip::CallEvent e;
        e.type = type;
        e.originator = originator;
        e.stream = stream;
        Q_EMIT callEvent(call, e);
    }
};

} // namespace corvane::test
