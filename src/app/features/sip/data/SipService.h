#pragma once
// The telephony engine: owns the SIP agent, keeps the extension registered
// over SIP-over-WebSocket with a fixed back-off, and turns the agent's call
// events into CallSession values, published through its signals. Only
// SipController and the call reports holder listen to it.
//
// Everything runs on the event loop; the engine logs and carries on, it never
// throws to its callers.

#include "features/sip/data/SipAgent.h"
#include "features/sip/domain/CallSession.h"
#include "features/webrtc_config/data/TelephonyConfig.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

struct SipServiceOptions {
    /// Makes the agent of each connect attempt.
    SipAgentFactory agentFactory;
    /// Length of one second of the retry table (2, 4, 8, 16, 32 s); tests shorten it.
    std::chrono::milliseconds retrySecond{1000};
    /// Used when the configuration gives no usable ICE server; empty: none.
    QString defaultStunServer = QStringLiteral("stun:stun.l.google.com:19302");
    /// Fixed Origin header of the WebSocket handshake.
    QString origin = QStringLiteral("https://corvane.app");
    /// Local time of events (startTime, connectedTime, endTime).
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    /// Switches the speakerphone of the media engine; throws on failure.
    std::function<void(bool on)> setSpeakerphone;
    /// How long an attended transfer waits for the hold to be confirmed.
    std::chrono::milliseconds holdTimeout{5000};
    /// Pauses of the DTMF transfer: after "*1", and after the destination.
    std::chrono::milliseconds dtmfTransferPrefixPause{500};
    std::chrono::milliseconds dtmfTransferNumberPause{300};
    /// Settling time after switching the speakerphone, and before its retry.
    std::chrono::milliseconds speakerSettle{100};
    std::chrono::milliseconds speakerRetrySettle{50};
    /// How long a REFER may go without any NOTIFY before the transfer fails.
    std::chrono::milliseconds referNotifyTimeout{30000};
    /// Whom the wss:// connection trusts (core/network/TlsTrust.h); unset: the system's trust.
    std::optional<QSslConfiguration> sslConfiguration;
};

/// Where the audio of one side of the current call is shown.
class MediaRenderer {
public:
    void initialize() { m_initialized = true; }
    void setSource(sip::MediaSession *stream) { m_source = stream; }
    void release() {
        m_source.clear();
        m_initialized = false;
    }
    bool isInitialized() const { return m_initialized; }
    sip::MediaSession *source() const { return m_source; }

private:
    bool m_initialized = false;
    QPointer<sip::MediaSession> m_source;
};

/// What came of one REFER we sent, settled once: taken on (the far end's
/// first NOTIFY), or not (refused, its call gone, or no NOTIFY in time).
class ReferOutcome : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    std::optional<bool> result() const { return m_result; }
    /// The first call counts. It lives as long as the REFER's subscription.
    void settle(bool wentOut);

Q_SIGNALS:
    void settled(bool wentOut);

private:
    std::optional<bool> m_result;
};

class SipService : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxRetries = 5;

    explicit SipService(SipServiceOptions options, QObject *parent = nullptr);
    ~SipService() override;

    // --- connection -------------------------------------------------------
    QCoro::Task<> initialize(QList<IceServerEntry> iceServers, SipSettings settings, QString webSocketUrl);
    QCoro::Task<> disconnect();
    QCoro::Task<> dispose();

    SipConnectionStatus status() const { return m_status; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    int retryCount() const { return m_retryCount; }
    /// Table seconds of the pending retry; none when no retry is pending.
    std::optional<int> pendingRetrySeconds() const;
    std::optional<SipSettings> sipSettings() const { return m_sipSettings; }
    /// The ICE servers the next start uses (the first address of each usable entry).
    QList<sip::IceServer> _buildIceServers() const;
    SipAgent *agent() const { return m_agent.get(); }
    const MediaRenderer &localRenderer() const { return m_localRenderer; }
    const MediaRenderer &remoteRenderer() const { return m_remoteRenderer; }

    // --- calls -------------------------------------------------------------
    void callStateChanged(SipAgentCall *call, const sip::CallEvent &event);
    void onNewReinvite(SipAgentCall *call);
    void answer(const QString &callId);
    /// The signal sent, or none when there is no current call or sending failed.
    std::optional<SipHangupSignal> hangupCurrentCall(int incomingRejectStatusCode);
    /// The same for one tracked call (e.g. a second call still ringing).
    std::optional<SipHangupSignal> hangupCall(const QString &callId, int incomingRejectStatusCode);
    void _updateSessionStatus(const QString &callId, CallStatus status);
    /// Replaces a tracked session and notifies; an untracked one is dropped.
    void storeSession(const CallSession &session);
    void resetSpeakerOnCallEnd();
    /// Switches the speakerphone; throws when the media engine refuses.
    void setSpeakerphone(bool on);

    // --- in-call controls of the current call ----------------------------------
    /// Asks the agent to hold or resume; the session follows the agent's event.
    void toggleHold();
    /// Mutes or unmutes and stores the new value at once (the agent's event
    /// that follows sets the same).
    void toggleMute();
    /// Switches the speakerphone to the other side, waits for it to settle and
    /// stores the value; one retry through the old value when the switch
    /// fails. True when it was switched.
    QCoro::Task<bool> toggleSpeaker();
    /// RTP telephone events, or SIP INFO when the media cannot send them.
    void sendDtmf(const QString &key);

    // --- two calls ---------------------------------------------------------------
    /// Answers a call that rings while another one is up: the current call is
    /// held (unless it is already) and the answered call becomes the current
    /// one, the held one the second call. False when there is no such call or
    /// the answer could not be sent.
    bool answerWaiting(const QString &callId);
    /// Holds the current call, resumes the second connected call and makes it
    /// the current one. False without a second connected call.
    bool swapCalls();

    // --- dialling, transfer and conference -----------------------------------
    /// Voice-only call to "sip:" + number + "@" + the configured domain.
    /// Throws AppException "SIP not registered" without an agent or
    /// registration, or with the agent's reason when the call cannot be placed.
    void makeCall(const QString &number);
    /// Voice-only call to the conference extension; needs an agent and
    /// settings only ("SIP not ready").
    void dialConference(const QString &extension);
    /// REFER of the current call to the destination; false when there is no
    /// call, no settings, or the REFER could not be sent.
    bool blindTransfer(const QString &destination);
    /// The REFER, or the PBX's DTMF transfer code when it cannot be sent.
    /// True once the transfer really went out: the far end reported on the
    /// REFER's progress, or every DTMF string was sent. False when the REFER
    /// failed or no NOTIFY came in time.
    QCoro::Task<bool> blindTransferWithFallback(QString destination);
    /// "*1", the destination and "#" as DTMF on the current call; true when
    /// all three were sent.
    QCoro::Task<bool> blindTransferDtmf(QString destination);
    /// Holds the current call, waits for the hold, and calls the destination.
    /// The held call's id, or none (the call is taken off hold again).
    QCoro::Task<std::optional<QString>> initiateAttendedTransfer(QString destination);
    /// REFER of the current call to the conference extension.
    bool transferToConference(const QString &extension);
    /// Completed (once) by the next hold event.
    void setHoldCompleter(std::function<void()> completer) { m_holdCompleter = std::move(completer); }

    std::optional<QString> currentCallId() const { return m_currentCallId; }
    std::optional<QString> consultCallId() const { return m_consultCallId; }
    SipAgentCall *currentCall() const;
    std::optional<CallSession> currentSession() const;
    std::optional<CallSession> consultSession() const;
    std::optional<CallSession> session(const QString &callId) const;
    sip::MediaSession *currentPeerConnection() const;
    bool isSipConfirmed(const QString &callId) const { return m_confirmedCallIds.contains(callId); }
    SipAgentCall *call(const QString &callId) const;
    QStringList trackedCallIds() const;

Q_SIGNALS:
    void statusChanged(corvane::SipConnectionStatus status, std::optional<QString> errorText);
    /// A new incoming call, once per call (before its first sessionChanged).
    void incomingCall(const corvane::CallSession &session);
    /// A tracked session changed (it is stored before this is emitted); an
    /// ended session is emitted once and then forgotten.
    void sessionChanged(const corvane::CallSession &session);
    void transferProgress(const QString &text);
    void transferCompleted();
    void transferFailed(const QString &text);
    /// The hold completer ran (see initiateAttendedTransfer).
    void holdCompleted();
    /// Our hold or resume of this call did not take: refused at once, or by
    /// the far end. The call keeps its previous hold state. `text` is the
    /// line to show ("Hold failed: Not Acceptable Here").
    void holdFailed(const QString &callId, const QString &text);

private:
    struct AgentDeleter {
        void operator()(SipAgent *agent) const;
    };

    void _connect();
    void _scheduleRetry();
    void _setStatus(SipConnectionStatus status, std::optional<QString> errorText = std::nullopt);
    void _handleMediaStream(const QString &callId, const sip::CallEvent &event);
    void connectFailed(const QString &error);
    void listenTo(SipAgent *agent);
    void dropAgent(bool stopListeningFirst);
    /// Gives the stopped agents that still hold requests another try.
    void retryRetiredAgents();
    void clearCallTables();
    void endCallsOfReplacedAgent();
    void notifyEnded(const CallSession &session, const QDateTime &at);
    void storeCall(const QString &id, SipAgentCall *call);
    void removeCall(const QString &id);
    CallSession newSession(SipAgentCall *call, const QString &id, CallDirection direction) const;
    void storeAndNotify(const CallSession &session);
    QString targetUri(const QString &user) const;
    void notifyTransferFailed(const QString &text);
    /// Sends the blind transfer's REFER; its outcome, or null when it could not be sent.
    ReferOutcome *sendBlindRefer(const QString &destination);
    /// Follows a REFER's subscription: `onEvent` for each NOTIFY (or the
    /// REFER's failure), `onTimeout` when none comes within
    /// referNotifyTimeout; a later NOTIFY is then ignored.
    ReferOutcome *watchRefer(sip::ReferSubscription *subscription, const QString &target,
                             std::function<void(ReferOutcome *, sip::ReferEventType, const QString &)> onEvent,
                             std::function<void()> onTimeout);

    SipServiceOptions m_options;
    std::unique_ptr<SipAgent, AgentDeleter> m_agent;
    /// Replaced or stopped agents kept until the requests that waited for
    /// their socket (BYEs) went out.
    std::vector<std::unique_ptr<SipAgent, AgentDeleter>> m_retiredAgents;
    SipConnectionStatus m_status = SipConnectionStatus::disconnected;
    std::optional<QString> m_errorMessage;
    /// The screen text of the current attempt's failed TLS handshake.
    std::optional<QString> m_secureConnectionFailure;
    int m_retryCount = 0;
    QTimer m_retryTimer;
    int m_pendingRetrySeconds = 0;
    std::optional<SipSettings> m_sipSettings;
    std::optional<QList<IceServerEntry>> m_iceServers;
    std::optional<QString> m_webSocketUrl;
    MediaRenderer m_localRenderer;
    MediaRenderer m_remoteRenderer;

    std::vector<std::pair<QString, QPointer<SipAgentCall>>> m_calls;  // in order of first sight
    QHash<QString, CallSession> m_sessions;
    QSet<QString> m_confirmedCallIds;
    std::optional<QString> m_currentCallId;
    std::optional<QString> m_consultCallId;
    std::function<void()> m_holdCompleter;
};

} // namespace corvane
