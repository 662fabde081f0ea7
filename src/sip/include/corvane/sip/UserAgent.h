#pragma once
// The SIP user agent: SIP over WebSocket (RFC 7118) to one proxy, digest
// authentication, registration and INVITE sessions with WebRTC media.
//
// Usage: create a UserAgent, give it a MediaSessionFactory, connect to its
// signals (they are the listener interface: connect to listen, disconnect
// to stop listening), then start() it with UserAgentSettings.
//
// Events, all delivered on the thread that owns the agent, in order:
//  - transport: transportConnecting, transportConnected, transportDisconnected.
//    After a loss the agent reconnects by itself with back-off (unless
//    autoReconnect is off and the application calls reconnect()) and
//    registers again; calls survive the loss.
//  - registration: registered, unregistered, registrationFailed(cause).
//  - calls: callEvent(call, event) with the types of CallEventType and an
//    originator; an incoming call starts with CallInitiation (remote) and
//    Progress (local, 180 sent); an outgoing call with CallInitiation and
//    Connecting (local). Every call ends with exactly one Ended or Failed.
//    Stream events carry the call's media session: originator local once the
//    local description exists, remote when the peer's audio arrives.
//  - reinviteReceived(call, direction): the peer re-INVITEd; the agent has
//    already accepted it (the media session answers). Hold/Unhold events
//    with originator remote follow when the direction changed.
//  - infoReceived(call, info): an INFO inside a call, already answered 200.
//
// Layers below (private): message, transport, transaction, auth, dialog,
// registration, session.

#include "corvane/sip/Call.h"
#include "corvane/sip/MediaSession.h"
#include "corvane/sip/Message.h"

#include <QObject>
#include <QSslConfiguration>
#include <QUrl>

#include <memory>
#include <optional>

namespace corvane::sip {

enum class DtmfMode { rfc2833, info };

/// What the agent does with a REFER from the far end.
enum class IncomingRefer {
    follow,          ///< 202, call the target, NOTIFY its progress
    decline,         ///< 603
    acceptSilently,  ///< 202 and nothing more: a peer that never reports (for testing a transferor)
};

struct UserAgentSettings {
    QUrl webSocketUrl;                    ///< ws:// or wss://
    /// Whom wss:// trusts; unset: the system's trust. Certificate errors are never ignored.
    std::optional<QSslConfiguration> sslConfiguration;
    QString origin = QStringLiteral("https://corvane.app");  ///< fixed Origin header
    QString sipUri;                       ///< "sip:" + username + "@" + domain
    QString authorizationUser;
    QString displayName;
    QString password;
    QString userAgent = QStringLiteral("Corvane-Softphone/1.0.0");
    bool registerOnStart = true;
    int registerExpires = 600;            ///< seconds
    ParamList contactUriParams = {{QStringLiteral("transport"), QStringLiteral("ws")}};
    QList<IceServer> iceServers;
    int iceGatheringTimeoutMs = 500;
    DtmfMode dtmfMode = DtmfMode::rfc2833;
    int reconnectMinIntervalMs = 2000;
    int reconnectMaxIntervalMs = 30000;
    /// false: the transport does not reconnect by itself after a loss; the
    /// application owns the schedule and calls reconnect().
    bool autoReconnect = true;
    IncomingRefer incomingRefer = IncomingRefer::follow;
    /// Send 180 Ringing automatically for incoming calls.
    bool autoRinging = true;
    /// Keep-alives while connected (a WebSocket ping and a CRLF ping, RFC
    /// 5626), so a quiet call outlives the idle time-outs on the way; 0: none.
    int keepAliveIntervalMs = 25000;
    /// Nonzero: every re-INVITE from the far end is answered with this status
    /// (a peer that cannot be held or resumed). Only tests set it.
    int reinviteRefusal = 0;
    /// SIP timer T1; the transaction time-outs are 64 times this. Only tests change it.
    int timerT1Ms = 500;
};

struct CallOptions {
    QStringList extraHeaders;  ///< "Name: value"
};

struct UserAgentPrivate;

class UserAgent : public QObject {
    Q_OBJECT
public:
    explicit UserAgent(QObject *parent = nullptr);
    ~UserAgent() override;

    /// Not owned; must outlive every call.
    void setMediaSessionFactory(MediaSessionFactory *factory);

    /// Validates the settings and starts connecting. Fails without any event
    /// when a setting is unusable.
    OpResult start(const UserAgentSettings &settings);
    /// Ends every call (their ended/failed events are delivered at once),
    /// un-REGISTERs when registered and closes the transport. Afterwards only
    /// unregistered follows; no transport events. Requests still waiting for
    /// a lost socket (the BYE of a call ended while it was down) are kept:
    /// the transport stays for them and tries to connect once at once; call
    /// reconnect() to try again, pendingRequestsDone() follows when each has
    /// its outcome and the transport is closed.
    void stop();

    /// After a lost connection: connects the transport again (or, when it is
    /// up, registers again), keeping every call. Once connected, each
    /// established call refreshes its dialog with a re-INVITE carrying our
    /// Contact, so the proxy reaches us through the new connection. False when
    /// the agent is not started. A stopped agent with pending requests opens
    /// its transport again for them.
    bool reconnect();

    /// Places an audio-only call. Returns nullptr (and sets `error`) when the
    /// agent is not started or the target is not a SIP URI.
    Call *call(const QString &target, const CallOptions &options = {}, QString *error = nullptr);

    bool isStarted() const;
    /// Requests made while the socket was down that have no outcome yet.
    bool hasPendingRequests() const;
    bool isConnected() const;
    bool isRegistered() const;
    QList<Call *> calls() const;
    const UserAgentSettings &settings() const;

    /// Standard reason phrase by status code; empty when unknown.
    static QString reasonPhrase(int statusCode) { return corvane::sip::reasonPhrase(statusCode); }

Q_SIGNALS:
    void transportConnecting();
    void transportConnected();
    void transportDisconnected(const QString &reason);
    /// A secure WebSocket's TLS handshake failed (a certificate that does not
    /// verify): the host and why. transportDisconnected follows.
    void secureConnectionFailed(const QString &host, const QStringList &reasons);
    void registered();
    void unregistered();
    void registrationFailed(const QString &cause, int statusCode);
    void callEvent(corvane::sip::Call *call, const corvane::sip::CallEvent &event);
    void reinviteReceived(corvane::sip::Call *call, corvane::sip::MediaDirection offeredDirection);
    void infoReceived(corvane::sip::Call *call, const corvane::sip::InfoMessage &info);
    /// A stopped agent delivered its pending requests and closed its transport.
    void pendingRequestsDone();

private:
    friend class Call;
    friend struct CallPrivate;
    std::unique_ptr<UserAgentPrivate> d;
};

} // namespace corvane::sip
