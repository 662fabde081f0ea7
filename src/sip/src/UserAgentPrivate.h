#pragma once
// State of the user agent shared with its sessions.

#include "Registration.h"
#include "corvane/sip/UserAgent.h"

#include <QPointer>

#include <functional>

namespace corvane::sip {

struct UserAgentPrivate {
    explicit UserAgentPrivate(UserAgent *agent) : q(agent) {}

    void onTransportState(WsTransport::State state, const QString &reason);
    void onRequest(ServerTransaction *tx);
    void onAck(const Message &ack);
    /// A 2xx to one of our INVITEs after its transaction or its call.
    void onStrayResponse(const Message &response);
    void onOutOfDialogRequest(ServerTransaction *tx);
    Call *findCall(const Message &inDialogMessage) const;
    void forget(Call *call);
    /// "Name: value" lines checked for header injection; false when one is unusable.
    static bool addExtraHeaders(Message &message, const QStringList &headers);
    QString contactHeader() const;
    MediaSessionOptions mediaOptions() const;
    Credentials credentials() const { return {settings.authorizationUser, settings.password}; }
    std::optional<Uri> targetUri(const QString &target) const;
    bool isConnected() const { return transport && transport->state() == WsTransport::State::connected; }
    /// Sends a request now, or once the socket is back when it is down. A
    /// request that had to wait is counted until its outcome: a stopped agent
    /// keeps its connection for those (see UserAgent::hasPendingRequests).
    void send(const Message &request, RequestHandlers handlers);
    /// Cancels an INVITE we sent, now or once the socket is back (the proxy
    /// matches a CANCEL to its INVITE by the Via, whichever connection it
    /// comes on). One that has to wait counts as waiting, like send().
    void cancel(ClientTransaction *invite, const QStringList &extraHeaders = {});
    /// A stopped agent whose waiting requests all have their outcome closes
    /// its connection and says so.
    void finishDrainIfDone();
    /// 64*T1: how long a transaction waits.
    int transactionTimeoutMs() const { return 64 * (settings.timerT1Ms > 0 ? settings.timerT1Ms : kTimerT1Ms); }

    UserAgent *q;
    UserAgentSettings settings;
    MediaSessionFactory *factory = nullptr;
    WsTransport *transport = nullptr;
    TransactionLayer *transactions = nullptr;
    Registration *registration = nullptr;
    QList<QPointer<Call>> calls;
    NameAddr aor;
    QString contactUser;
    bool started = false;
    bool hadConnection = false;  ///< a later Connected is a reconnection
    /// In-dialog requests made while the socket was down, sent once it is up.
    QList<std::function<void()>> whenConnected;
    /// Requests that waited for the socket and have no outcome yet.
    int waitingRequests = 0;
    /// Stopped, but its connection is kept for the requests still waiting.
    bool draining = false;
};

} // namespace corvane::sip
