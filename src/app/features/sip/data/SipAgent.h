#pragma once
// The seam between the engine and the SIP user agent: the operations, reads
// and events the engine relies on, and nothing else. UserAgentSipAgent is the
// implementation over corvane::sip::UserAgent; tests drive the engine through
// a scripted one.

#include "corvane/sip/Call.h"
#include "corvane/sip/UserAgent.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

/// One call of the agent. The agent deletes it after its ended or failed
/// event; hold it in a QPointer.
class SipAgentCall : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QString id() const = 0;
    virtual bool isIncoming() const = 0;
    virtual QString remoteIdentity() const = 0;
    virtual QString remoteDisplayName() const = 0;
    virtual sip::SessionState sessionState() const = 0;
    /// None when it cannot be read.
    virtual std::optional<sip::TransactionState> inviteTransactionState() const = 0;
    virtual sip::MediaSession *peerConnection() const = 0;

    virtual sip::OpResult answer() = 0;
    virtual sip::OpResult hangup(const sip::HangupOptions &options) = 0;
    virtual sip::OpResult hold() = 0;
    virtual sip::OpResult unhold() = 0;
    virtual void mute() = 0;
    virtual void unmute() = 0;
    virtual sip::OpResult sendDtmf(const QString &tones) = 0;
    virtual sip::ReferSubscription *refer(const QString &target) = 0;
    virtual sip::OpResult sendRequest(const QString &method, const sip::RequestOptions &options) = 0;
    /// Accepts the peer's last re-INVITE with no extra options.
    virtual sip::OpResult acceptReinvite() = 0;
};

class SipAgent : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual sip::OpResult start(const sip::UserAgentSettings &settings) = 0;
    virtual void stop() = 0;
    /// Voice-only call to a SIP URI; nullptr (and `error`) when it cannot be placed.
    virtual SipAgentCall *call(const QString &target, QString *error) = 0;
    virtual bool isConnected() const = 0;
    /// After a lost connection: connects again and registers again, keeping
    /// the calls. False when this agent cannot; the engine then replaces it.
    virtual bool reconnect() { return false; }
    /// Requests made while the socket was down and not yet answered (the BYE
    /// of a call that ended meanwhile). A stopped agent keeps its connection
    /// for them: reconnect() tries again, pendingRequestsDone() follows.
    virtual bool hasPendingRequests() const { return false; }

Q_SIGNALS:
    void transportConnecting();
    void transportConnected();
    /// The socket is gone; `reason` says why when known.
    void transportDisconnected(const QString &reason = {});
    /// The TLS handshake failed (the host and the certificate errors);
    /// transportDisconnected follows.
    void secureConnectionFailed(const QString &host, const QStringList &reasons);
    void registered();
    void unregistered();
    void registrationFailed(const QString &cause);
    void callEvent(corvane::SipAgentCall *call, const corvane::sip::CallEvent &event);
    void reinviteReceived(corvane::SipAgentCall *call);
    void pendingRequestsDone();
};

using SipAgentFactory = std::function<std::unique_ptr<SipAgent>()>;

/// The engine's agent over corvane::sip::UserAgent.
class UserAgentSipAgent : public SipAgent {
    Q_OBJECT
public:
    /// `media` is not owned and must outlive every call.
    explicit UserAgentSipAgent(sip::MediaSessionFactory *media, QObject *parent = nullptr);
    ~UserAgentSipAgent() override;

    sip::OpResult start(const sip::UserAgentSettings &settings) override;
    void stop() override;
    SipAgentCall *call(const QString &target, QString *error) override;
    bool isConnected() const override;
    bool reconnect() override;
    bool hasPendingRequests() const override;

    sip::UserAgent *userAgent() const { return m_agent; }

private:
    SipAgentCall *wrap(sip::Call *call);
    QPointer<sip::UserAgent> m_agent;
};

} // namespace corvane
