#include "features/sip/data/SipAgent.h"

namespace corvane {

namespace {

/// Lives as a child of its sip::Call, so it goes when the call goes.
class UserAgentCall : public SipAgentCall {
public:
    explicit UserAgentCall(sip::Call *call) : SipAgentCall(call), m_call(call) {}

    QString id() const override { return m_call->id(); }
    bool isIncoming() const override { return m_call->direction() == sip::CallDirection::inbound; }
    QString remoteIdentity() const override { return m_call->remoteIdentity(); }
    QString remoteDisplayName() const override { return m_call->remoteDisplayName(); }
    sip::SessionState sessionState() const override { return m_call->state(); }
    std::optional<sip::TransactionState> inviteTransactionState() const override {
        return m_call->inviteTransactionState();
    }
    sip::MediaSession *peerConnection() const override { return m_call->mediaSession(); }

    sip::OpResult answer() override { return m_call->answer(); }
    sip::OpResult hangup(const sip::HangupOptions &options) override { return m_call->hangup(options); }
    sip::OpResult hold() override { return m_call->hold(); }
    sip::OpResult unhold() override { return m_call->unhold(); }
    void mute() override { m_call->mute(); }
    void unmute() override { m_call->unmute(); }
    sip::OpResult sendDtmf(const QString &tones) override { return m_call->sendDtmf(tones); }
    sip::ReferSubscription *refer(const QString &target) override { return m_call->refer(target); }
    sip::OpResult sendRequest(const QString &method, const sip::RequestOptions &options) override {
        return m_call->sendRequest(method, options);
    }
    // The user agent answers every re-INVITE itself (through the call's media
    // session) before reporting it, so there is nothing left to send.
    sip::OpResult acceptReinvite() override { return {}; }

private:
    sip::Call *m_call;
};

} // namespace

UserAgentSipAgent::UserAgentSipAgent(sip::MediaSessionFactory *media, QObject *parent)
    : SipAgent(parent), m_agent(new sip::UserAgent(this)) {
    m_agent->setMediaSessionFactory(media);
    connect(m_agent, &sip::UserAgent::transportConnecting, this, &SipAgent::transportConnecting);
    connect(m_agent, &sip::UserAgent::transportConnected, this, &SipAgent::transportConnected);
    connect(m_agent, &sip::UserAgent::transportDisconnected, this,
            [this](const QString &reason) { Q_EMIT transportDisconnected(reason); });
    connect(m_agent, &sip::UserAgent::secureConnectionFailed, this, &SipAgent::secureConnectionFailed);
    connect(m_agent, &sip::UserAgent::registered, this, &SipAgent::registered);
    connect(m_agent, &sip::UserAgent::unregistered, this, &SipAgent::unregistered);
    connect(m_agent, &sip::UserAgent::registrationFailed, this,
            [this](const QString &cause, int) { Q_EMIT registrationFailed(cause); });
    connect(m_agent, &sip::UserAgent::callEvent, this,
            [this](sip::Call *call, const sip::CallEvent &event) { Q_EMIT callEvent(wrap(call), event); });
    connect(m_agent, &sip::UserAgent::pendingRequestsDone, this, &SipAgent::pendingRequestsDone);
    connect(m_agent, &sip::UserAgent::reinviteReceived, this,
            [this](sip::Call *call, sip::MediaDirection) { Q_EMIT reinviteReceived(wrap(call)); });
}

UserAgentSipAgent::~UserAgentSipAgent() {
    if (m_agent)
        m_agent->disconnect(this);
}

sip::OpResult UserAgentSipAgent::start(const sip::UserAgentSettings &settings) { return m_agent->start(settings); }

void UserAgentSipAgent::stop() { m_agent->stop(); }

SipAgentCall *UserAgentSipAgent::call(const QString &target, QString *error) {
    sip::Call *call = m_agent->call(target, {}, error);
    return call ? wrap(call) : nullptr;
}

bool UserAgentSipAgent::isConnected() const { return m_agent->isConnected(); }
bool UserAgentSipAgent::reconnect() { return m_agent->reconnect(); }
bool UserAgentSipAgent::hasPendingRequests() const { return m_agent->hasPendingRequests(); }

SipAgentCall *UserAgentSipAgent::wrap(sip::Call *call) {
    if (!call)
        return nullptr;
    if (auto *existing = call->findChild<SipAgentCall *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new UserAgentCall(call);
}

} // namespace corvane
