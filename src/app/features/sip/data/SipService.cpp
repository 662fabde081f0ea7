#include "features/sip/data/SipService.h"

#include "core/error/AppException.h"
#include "core/error/ErrorHandler.h"
#include "core/network/TlsTrust.h"
#include "core/utils/Logging.h"

#include <QCoroSignal>
#include <QRegularExpression>

#include <array>
#include <exception>

namespace corvane {

namespace {

constexpr std::array<int, SipService::kMaxRetries> kRetryTableSeconds{2, 4, 8, 16, 32};

/// Waits on a precise timer: the PBX reads the pauses of a DTMF transfer.
QCoro::Task<> pause(std::chrono::milliseconds length) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(length);
    co_await qCoro(&timer, &QTimer::timeout);
}

void sipLog(const QString &text) { qCInfo(lcSip).noquote() << QLatin1String(kSipPrefix) + text; }
void sipWarn(const QString &text) { qCWarning(lcSip).noquote() << QLatin1String(kSipPrefix) + text; }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

bool isFinal(std::optional<sip::TransactionState> state) {
    using TS = sip::TransactionState;
    return state && (*state == TS::accepted || *state == TS::confirmed || *state == TS::completed
                     || *state == TS::terminated);
}

/// The line a call screen shows for a hold or resume that did not take; the
/// programmer's prefix of an agent error ("InvalidStateError: ") is dropped.
QString holdFailureText(bool hold, QString reason) {
    static const QRegularExpression errorPrefix(QStringLiteral("^[A-Za-z]+Error:\\s*"));
    reason.remove(errorPrefix);
    reason = reason.trimmed();
    const QString what = hold ? QStringLiteral("Hold failed") : QStringLiteral("Resume failed");
    return reason.isEmpty() ? what : what + QStringLiteral(": ") + reason;
}

} // namespace

void SipService::AgentDeleter::operator()(SipAgent *agent) const {
    if (agent)
        agent->deleteLater();  // may be running one of its own signals
}

SipService::SipService(SipServiceOptions options, QObject *parent) : QObject(parent), m_options(std::move(options)) {
    m_retryTimer.setSingleShot(true);
    // The one owner of reconnection: the agent's transport does not
    // reconnect by itself. A retry keeps the agent and its calls when it can
    // reconnect; otherwise a new agent replaces it.
    connect(&m_retryTimer, &QTimer::timeout, this, [this] {
        m_pendingRetrySeconds = 0;
        if (m_agent && m_agent->reconnect()) {
            sipLog(QStringLiteral("Reconnecting, calls kept"));
            _setStatus(SipConnectionStatus::connecting);
            return;
        }
        _connect();
    });
}

SipService::~SipService() {
    m_retryTimer.stop();
    if (m_agent) {
        m_agent->QObject::disconnect(this);
        m_agent->stop();
        delete m_agent.release();
    }
    for (auto &retired : m_retiredAgents) {
        retired->QObject::disconnect(this);
        delete retired.release();
    }
}

// --- connection -------------------------------------------------------------

QCoro::Task<> SipService::initialize(QList<IceServerEntry> iceServers, SipSettings settings, QString webSocketUrl) {
    if (m_status == SipConnectionStatus::registered && m_sipSettings && m_sipSettings->username == settings.username
        && m_sipSettings->domain == settings.domain)
        co_return;
    if (m_status == SipConnectionStatus::connecting || m_status == SipConnectionStatus::connected)
        co_return;
    _setStatus(SipConnectionStatus::connecting);
    m_iceServers = std::move(iceServers);
    m_sipSettings = std::move(settings);
    m_webSocketUrl = std::move(webSocketUrl);
    m_localRenderer.initialize();
    m_remoteRenderer.initialize();
    _connect();
}

void SipService::_connect() {
    if (!m_sipSettings) {
        _setStatus(SipConnectionStatus::error, QStringLiteral("No SIP settings configured"));
        return;
    }
    // This attempt is the one a pending retry would have made.
    m_retryTimer.stop();
    m_pendingRetrySeconds = 0;
    endCallsOfReplacedAgent();
    clearCallTables();
    _setStatus(SipConnectionStatus::connecting);

    try {
        dropAgent(/*stopListeningFirst=*/true);
        if (!m_options.agentFactory)
            return connectFailed(QStringLiteral("No SIP agent available"));
        m_agent.reset(m_options.agentFactory().release());
        if (!m_agent)
            return connectFailed(QStringLiteral("No SIP agent available"));
        listenTo(m_agent.get());

        if (!m_webSocketUrl || m_webSocketUrl->isEmpty())
            return connectFailed(QStringLiteral("No WebSocket URL configured"));

        sip::UserAgentSettings settings;
        settings.webSocketUrl = QUrl(*m_webSocketUrl);
        settings.sslConfiguration = m_options.sslConfiguration;
        settings.origin = m_options.origin;
        settings.sipUri = QStringLiteral("sip:") + m_sipSettings->username + QLatin1Char('@') + m_sipSettings->domain;
        settings.authorizationUser = m_sipSettings->username;
        settings.displayName = m_sipSettings->username;
        settings.password = m_sipSettings->password;
        settings.userAgent = QStringLiteral("Corvane-Softphone/1.0.0");
        settings.registerOnStart = true;
        settings.contactUriParams = {{QStringLiteral("transport"), QStringLiteral("ws")}};
        settings.iceServers = _buildIceServers();
        settings.iceGatheringTimeoutMs = 500;
        settings.dtmfMode = sip::DtmfMode::rfc2833;
        // A far end transferring us gets 603: a call placed on its behalf would
        // be up without being on screen.
        settings.incomingRefer = sip::IncomingRefer::decline;
        settings.autoReconnect = false;  // the retry table below is the only schedule

        const sip::OpResult started = m_agent->start(settings);
        if (!started.ok)
            return connectFailed(started.error);
        sipLog(QStringLiteral("Connecting to ") + *m_webSocketUrl);
    } catch (const std::exception &e) {
        connectFailed(QString::fromUtf8(e.what()));
    }
}

void SipService::connectFailed(const QString &error) {
    sipWarn(QStringLiteral("Connection failed: ") + error);
    _setStatus(SipConnectionStatus::error, error);
    _scheduleRetry();
}

QList<sip::IceServer> SipService::_buildIceServers() const {
    QList<sip::IceServer> fallback;
    if (!m_options.defaultStunServer.isEmpty())
        fallback.append(sip::IceServer{m_options.defaultStunServer, {}, {}});
    if (!m_iceServers || m_iceServers->isEmpty())
        return fallback;
    QList<sip::IceServer> out;
    for (const IceServerEntry &entry : *m_iceServers) {
        if (entry.urls.isEmpty())
            continue;
        out.append(sip::IceServer{entry.urls.first(), entry.username.value_or(QString()),
                                  entry.credential.value_or(QString())});
    }
    return out.isEmpty() ? fallback : out;
}

void SipService::_scheduleRetry() {
    if (m_retryCount >= kMaxRetries) {
        m_retryTimer.stop();
        m_pendingRetrySeconds = 0;
        _setStatus(SipConnectionStatus::error, QStringLiteral("Max retries exceeded"));
        return;
    }
    const int seconds = kRetryTableSeconds[size_t(m_retryCount)];
    ++m_retryCount;
    sipLog(QStringLiteral("Retry %1 in %2s").arg(m_retryCount).arg(seconds));
    m_retryTimer.stop();
    m_pendingRetrySeconds = seconds;
    m_retryTimer.start(m_options.retrySecond * seconds);
}

std::optional<int> SipService::pendingRetrySeconds() const {
    if (!m_retryTimer.isActive())
        return std::nullopt;
    return m_pendingRetrySeconds;
}

void SipService::_setStatus(SipConnectionStatus status, std::optional<QString> errorText) {
    m_status = status;
    m_errorMessage = errorText;
    Q_EMIT statusChanged(status, errorText);
}

void SipService::listenTo(SipAgent *agent) {
    connect(agent, &SipAgent::registered, this, [this] {
        sipLog(QStringLiteral("Registration state: registered"));
        m_retryCount = 0;
        _setStatus(SipConnectionStatus::registered);
    });
    connect(agent, &SipAgent::unregistered, this, [this] {
        sipLog(QStringLiteral("Registration state: unregistered"));
        _setStatus(SipConnectionStatus::disconnected);
    });
    connect(agent, &SipAgent::registrationFailed, this, [this](const QString &cause) {
        sipLog(QStringLiteral("Registration state: registration failed"));
        _setStatus(SipConnectionStatus::error, cause.isEmpty() ? std::nullopt : std::optional<QString>(cause));
        _scheduleRetry();
    });
    connect(agent, &SipAgent::transportConnecting, this, [this] {
        sipLog(QStringLiteral("Transport state: connecting"));
        m_secureConnectionFailure.reset();
        _setStatus(SipConnectionStatus::connecting);
    });
    connect(agent, &SipAgent::transportConnected, this, [this] {
        sipLog(QStringLiteral("Transport state: connected"));
        _setStatus(SipConnectionStatus::connected);
        retryRetiredAgents();
    });
    connect(agent, &SipAgent::secureConnectionFailed, this, [this](const QString &host, const QStringList &reasons) {
        m_secureConnectionFailure = TlsTrust::screenText(host, reasons);
    });
    connect(agent, &SipAgent::transportDisconnected, this, [this](const QString &) {
        sipLog(QStringLiteral("Transport state: disconnected"));
        // A certificate that does not verify: the banner names the host and
        // why, rather than a bare "disconnected".
        if (const std::optional<QString> failure = std::exchange(m_secureConnectionFailure, std::nullopt))
            _setStatus(SipConnectionStatus::error, *failure);
        else
            _setStatus(SipConnectionStatus::disconnected);
        _scheduleRetry();
    });
    connect(agent, &SipAgent::callEvent, this, &SipService::callStateChanged);
    connect(agent, &SipAgent::reinviteReceived, this, &SipService::onNewReinvite);
}

void SipService::dropAgent(bool stopListeningFirst) {
    if (!m_agent)
        return;
    if (stopListeningFirst)
        m_agent->QObject::disconnect(this);
    m_agent->stop();
    m_agent->QObject::disconnect(this);
    if (!m_agent->hasPendingRequests()) {
        m_agent.reset();
        return;
    }
    // A call ended while the socket was down: its BYE still goes out, from
    // this agent's own connection, once the network is back.
    sipLog(QStringLiteral("Keeping the stopped agent until its requests are sent"));
    SipAgent *retired = m_agent.get();
    connect(retired, &SipAgent::pendingRequestsDone, this, [this, retired] {
        std::erase_if(m_retiredAgents, [retired](const auto &agent) { return agent.get() == retired; });
    });
    m_retiredAgents.push_back(std::move(m_agent));
}

void SipService::retryRetiredAgents() {
    for (const auto &retired : m_retiredAgents)
        retired->reconnect();
}

QCoro::Task<> SipService::disconnect() {
    m_retryTimer.stop();
    m_pendingRetrySeconds = 0;
    dropAgent(/*stopListeningFirst=*/false);
    clearCallTables();
    _setStatus(SipConnectionStatus::disconnected);
    co_return;
}

QCoro::Task<> SipService::dispose() {
    co_await disconnect();
    m_localRenderer.release();
    m_remoteRenderer.release();
}

// --- call tables --------------------------------------------------------------

void SipService::clearCallTables() {
    m_calls.clear();
    m_sessions.clear();
    m_confirmedCallIds.clear();
    m_currentCallId.reset();
    m_consultCallId.reset();
    m_holdCompleter = nullptr;
}

// The calls of an agent being replaced end with it, and the old agent is no
// longer heard: each tracked session is reported ended here, so that no
// screen keeps showing a call that is gone.
void SipService::endCallsOfReplacedAgent() {
    if (m_sessions.isEmpty())
        return;
    const QDateTime now = m_options.clock();
    const QStringList ids = m_sessions.keys();
    for (const QString &id : ids) {
        sipWarn(QStringLiteral("Call ended with the connection: ") + id);
        notifyEnded(m_sessions.value(id), now);
    }
}

void SipService::storeCall(const QString &id, SipAgentCall *call) {
    for (auto &entry : m_calls) {
        if (entry.first == id) {
            entry.second = call;
            return;
        }
    }
    m_calls.emplace_back(id, call);
}

void SipService::removeCall(const QString &id) {
    std::erase_if(m_calls, [&id](const auto &entry) { return entry.first == id; });
}

SipAgentCall *SipService::call(const QString &callId) const {
    for (const auto &entry : m_calls) {
        if (entry.first == callId)
            return entry.second;
    }
    return nullptr;
}

QStringList SipService::trackedCallIds() const {
    QStringList ids;
    for (const auto &entry : m_calls)
        ids.append(entry.first);
    return ids;
}

SipAgentCall *SipService::currentCall() const { return m_currentCallId ? call(*m_currentCallId) : nullptr; }

std::optional<CallSession> SipService::session(const QString &callId) const {
    const auto it = m_sessions.constFind(callId);
    if (it == m_sessions.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<CallSession> SipService::currentSession() const {
    return m_currentCallId ? session(*m_currentCallId) : std::nullopt;
}

std::optional<CallSession> SipService::consultSession() const {
    return m_consultCallId ? session(*m_consultCallId) : std::nullopt;
}

sip::MediaSession *SipService::currentPeerConnection() const {
    SipAgentCall *c = currentCall();
    return c ? c->peerConnection() : nullptr;
}

CallSession SipService::newSession(SipAgentCall *call, const QString &id, CallDirection direction) const {
    CallSession s;
    s.id = id;
    s.direction = direction;
    const QString identity = call->remoteIdentity();
    s.remoteNumber = identity.isEmpty() ? QStringLiteral("Unknown") : identity;
    const QString name = call->remoteDisplayName();
    if (!name.isEmpty())
        s.remoteName = name;
    s.status = CallStatus::ringing;
    s.startTime = m_options.clock();
    return s;
}

void SipService::storeAndNotify(const CallSession &session) {
    m_sessions.insert(session.id, session);
    Q_EMIT sessionChanged(m_sessions.value(session.id));
}

void SipService::storeSession(const CallSession &session) {
    if (m_sessions.contains(session.id))
        storeAndNotify(session);
}

void SipService::notifyEnded(const CallSession &session, const QDateTime &at) {
    storeAndNotify(session.with([&at](CallSession &s) {
        s.status = CallStatus::ended;
        s.endTime = at;
    }));
}

void SipService::_updateSessionStatus(const QString &callId, CallStatus status) {
    const auto stored = session(callId);
    if (!stored)
        return;
    storeAndNotify(stored->with([status](CallSession &s) { s.status = status; }));
}

// --- call events --------------------------------------------------------------

void SipService::callStateChanged(SipAgentCall *call, const sip::CallEvent &event) {
    if (!call)
        return;
    QString id = call->id();
    if (id.isEmpty())
        id = QString::number(m_options.clock().toMSecsSinceEpoch());
    const bool incoming = call->isIncoming();
    sipLog(QStringLiteral("Call state: %1, callId: %2, direction: %3, originator: %4, isIncoming: %5")
               .arg(sip::toString(event.type), id,
                    incoming ? QStringLiteral("incoming") : QStringLiteral("outgoing"),
                    sip::toString(event.originator), flag(incoming)));

    storeCall(id, call);

    if (!m_currentCallId) {
        m_currentCallId = id;
    } else if (*m_currentCallId != id && !m_consultCallId) {
        m_consultCallId = id;
        sipLog(QStringLiteral("Detected consultation call: ") + id);
    }

    const auto stored = session(id);
    const QDateTime now = m_options.clock();
    using T = sip::CallEventType;
    switch (event.type) {
    case T::callInitiation:
        if (!incoming && !stored)
            storeAndNotify(newSession(call, id, CallDirection::outbound));
        break;
    case T::connecting:
    case T::progress:
        if (!stored) {
            const CallSession created = newSession(call, id, incoming ? CallDirection::inbound : CallDirection::outbound);
            m_sessions.insert(id, created);
            if (incoming)
                Q_EMIT incomingCall(created);
        }
        Q_EMIT sessionChanged(m_sessions.value(id));
        break;
    case T::accepted:
    case T::confirmed:
        m_confirmedCallIds.insert(id);
        if (stored) {
            storeAndNotify(stored->with([&now](CallSession &s) {
                s.status = CallStatus::active;
                s.connectedTime = now;
            }));
        }
        break;
    case T::hold:
    case T::unhold: {
        if (!stored)
            break;
        const bool on = event.type == T::hold;
        // Held by the far end: shown as such, our own hold stays as it is.
        if (event.originator == sip::Originator::remote) {
            storeAndNotify(stored->with([on](CallSession &s) { s.isHeldByRemote = on; }));
            break;
        }
        storeAndNotify(stored->with([on](CallSession &s) {
            s.status = on ? CallStatus::held : CallStatus::active;
            s.isOnHold = on;
        }));
        if (on && m_holdCompleter) {
            const auto complete = std::exchange(m_holdCompleter, nullptr);
            complete();
        }
        break;
    }
    case T::muted:
    case T::unmuted:
        if (stored) {
            const bool muted = event.type == T::muted;
            storeAndNotify(stored->with([muted](CallSession &s) { s.isMuted = muted; }));
        }
        break;
    case T::stream:
        _handleMediaStream(id, event);
        break;
    case T::ended:
    case T::failed:
        m_confirmedCallIds.remove(id);
        if (stored)
            notifyEnded(*stored, now);
        m_sessions.remove(id);
        removeCall(id);
        if (m_currentCallId == id) {
            m_currentCallId.reset();
            if (m_consultCallId && m_sessions.contains(*m_consultCallId)) {
                m_currentCallId = std::exchange(m_consultCallId, std::nullopt);
                sipLog(QStringLiteral("Consultation call became the current call: ") + *m_currentCallId);
            }
        } else if (m_consultCallId == id) {
            m_consultCallId.reset();
        }
        break;
    case T::refer:
        break;
    case T::holdFailed:
    case T::unholdFailed: {
        const QString reason = !event.reasonPhrase.isEmpty() ? event.reasonPhrase
                               : !event.cause.isEmpty()      ? event.cause
                                                             : QStringLiteral("Refused");
        const bool hold = event.type == T::holdFailed;
        sipWarn(QStringLiteral("%1 of call %2 refused: %3 %4")
                    .arg(hold ? QStringLiteral("Hold") : QStringLiteral("Resume"), id)
                    .arg(event.statusCode)
                    .arg(reason));
        Q_EMIT holdFailed(id, holdFailureText(hold, reason));
        break;
    }
    }
}

void SipService::_handleMediaStream(const QString &callId, const sip::CallEvent &event) {
    if (!event.stream)
        return;
    if (event.originator == sip::Originator::local) {
        m_localRenderer.setSource(event.stream);
        return;
    }
    m_remoteRenderer.setSource(event.stream);
    const auto stored = session(callId);
    if (stored && stored->direction == CallDirection::outbound && stored->status == CallStatus::ringing) {
        const QDateTime now = m_options.clock();
        storeAndNotify(stored->with([&now](CallSession &s) {
            s.status = CallStatus::active;
            s.connectedTime = now;
        }));
    }
}

void SipService::onNewReinvite(SipAgentCall *call) {
    if (!call)
        return;
    const sip::OpResult accepted = call->acceptReinvite();
    if (!accepted.ok)
        sipWarn(QStringLiteral("Re-INVITE accept failed: ") + accepted.error);
}

// --- answer and hang-up -----------------------------------------------------------

void SipService::answer(const QString &callId) {
    if (!m_agent) {
        sipWarn(QStringLiteral("Cannot answer - helper not initialized (callId: ") + callId + QLatin1Char(')'));
        return;
    }
    const auto inboundAndOpen = [this](const QString &id) {
        const auto s = session(id);
        return s && s->direction == CallDirection::inbound && s->status != CallStatus::ended;
    };

    SipAgentCall *target = call(callId);
    if (!target) {
        for (const auto &entry : m_calls) {
            if (entry.second && entry.second->id() == callId) {
                target = entry.second;
                break;
            }
        }
    }
    if (!target && inboundAndOpen(callId))
        target = call(callId);
    if (!target)
        target = currentCall();
    if (!target) {
        for (const auto &entry : m_calls) {
            if (entry.second && inboundAndOpen(entry.first)) {
                target = entry.second;
                break;
            }
        }
    }
    if (!target) {
        sipWarn(QStringLiteral("Cannot answer - no matching call found (callId: %1, trackedCalls: [%2])")
                    .arg(callId, trackedCallIds().join(QStringLiteral(", "))));
        return;
    }

    const QString answeredId = target->id().isEmpty() ? callId : target->id();
    const sip::OpResult result = target->answer();
    if (!result.ok) {
        sipWarn(QStringLiteral("Answer failed for call %1: %2").arg(answeredId, result.error));
        return;
    }
    sipLog(QStringLiteral("Answer sent for call ") + answeredId);
}

std::optional<SipHangupSignal> SipService::hangupCurrentCall(int incomingRejectStatusCode) {
    if (!m_currentCallId)
        return std::nullopt;
    return hangupCall(*m_currentCallId, incomingRejectStatusCode);
}

std::optional<SipHangupSignal> SipService::hangupCall(const QString &callId, int incomingRejectStatusCode) {
    QPointer<SipAgentCall> call = this->call(callId);
    if (!call)
        return std::nullopt;
    const QString id = callId;
    const std::optional<CallSession> current = session(callId);
    const sip::SessionState state = call->sessionState();
    const bool incoming = call->isIncoming();
    const bool wasConfirmed = m_confirmedCallIds.contains(id);
    const std::optional<sip::TransactionState> txState = call->inviteTransactionState();
    const bool txFinal = isFinal(txState);

    using S = sip::SessionState;
    SipHangupSignal signal;
    sip::HangupOptions options;
    if ((current && current->direction == CallDirection::inbound && current->status == CallStatus::ringing)
        || (incoming && (state == S::waitingForAnswer || state == S::answered))) {
        signal = SipHangupSignal::reject;
        options.cause = QStringLiteral("Rejected");
        options.statusCode = incomingRejectStatusCode;
        const QString phrase = sip::UserAgent::reasonPhrase(incomingRejectStatusCode);
        options.reasonPhrase = phrase.isEmpty() ? QStringLiteral("Busy Here") : phrase;
    } else if (state == S::null || state == S::inviteSent || state == S::provisionalResponseReceived) {
        signal = SipHangupSignal::cancel;
        options.cause = QStringLiteral("Canceled");
    } else {
        signal = SipHangupSignal::bye;
        options.cause = QStringLiteral("Terminated");
    }

    sipLog(QStringLiteral("Local hangup requested (signal: %1, callId: %2, sessionStatus: %3, rtcState: %4, "
                          "wasSipConfirmed: %5, inviteTxState: %6, transport: %7)")
               .arg(toString(signal), id, current ? toString(current->status) : QStringLiteral("none"),
                    sip::toString(state), flag(wasConfirmed),
                    txState ? sip::toString(*txState) : QStringLiteral("unknown"),
                    m_agent && m_agent->isConnected() ? QStringLiteral("connected") : QStringLiteral("disconnected")));

    const bool established = current
                             && (current->status == CallStatus::active || current->status == CallStatus::held
                                 || current->status == CallStatus::transferring);
    if (signal == SipHangupSignal::cancel && (wasConfirmed || txFinal) && established) {
        const sip::OpResult bye = call->sendRequest(QStringLiteral("BYE"), sip::RequestOptions{});
        if (!bye.ok)
            sipWarn(QStringLiteral("Manual BYE fallback failed: ") + bye.error);
    }

    if (!call) {
        sipWarn(QStringLiteral("Failed to send local hangup signaling for call %1: call is gone").arg(id));
        return std::nullopt;
    }
    const sip::OpResult result = call->hangup(options);
    if (!result.ok) {
        sipWarn(QStringLiteral("Failed to send local hangup signaling for call %1: %2").arg(id, result.error));
        return std::nullopt;
    }
    return signal;
}

void SipService::resetSpeakerOnCallEnd() {
    try {
        setSpeakerphone(false);
    } catch (const AppException &e) {
        qCWarning(lcSip).noquote() << QStringLiteral("Reset speaker on call end failed: ") + e.message();
    } catch (const std::exception &e) {
        qCWarning(lcSip).noquote() << QStringLiteral("Reset speaker on call end failed: ") + QString::fromUtf8(e.what());
    }
}

void SipService::setSpeakerphone(bool on) {
    if (m_options.setSpeakerphone)
        m_options.setSpeakerphone(on);
}

// --- in-call controls ----------------------------------------------------------------

void SipService::toggleHold() {
    SipAgentCall *call = currentCall();
    const std::optional<CallSession> session = currentSession();
    if (!call || !session)
        return;
    const sip::OpResult result = session->isOnHold ? call->unhold() : call->hold();
    if (!result.ok) {
        sipWarn(QStringLiteral("%1 failed: %2").arg(session->isOnHold ? QStringLiteral("Unhold") : QStringLiteral("Hold"),
                                                    result.error));
        Q_EMIT holdFailed(session->id, holdFailureText(!session->isOnHold, result.error));
    }
}

void SipService::toggleMute() {
    SipAgentCall *call = currentCall();
    const std::optional<CallSession> session = currentSession();
    if (!call || !session)
        return;
    if (session->isMuted)
        call->unmute();
    else
        call->mute();
    // The agent's muted/unmuted event may already have set it.
    if (const auto stored = this->session(session->id))
        storeSession(stored->with([&session](CallSession &s) { s.isMuted = !session->isMuted; }));
}

QCoro::Task<bool> SipService::toggleSpeaker() {
    const std::optional<CallSession> current = currentSession();
    if (!current)
        co_return false;
    QPointer<SipService> self(this);
    const QString id = current->id;
    const bool on = !current->isSpeakerOn;
    const std::chrono::milliseconds settle = m_options.speakerSettle;
    const std::chrono::milliseconds retrySettle = m_options.speakerRetrySettle;
    // Stores the new value on the session as it is after the wait (a mute or
    // hold event may have changed it meanwhile); an ended call stays ended.
    const auto store = [this, id, on] {
        if (const auto stored = this->session(id))
            storeSession(stored->with([on](CallSession &s) { s.isSpeakerOn = on; }));
    };

    QString failure;
    try {
        setSpeakerphone(on);
    } catch (...) {
        failure = ErrorHandler::message(std::current_exception());
    }
    if (failure.isEmpty()) {
        co_await pause(settle);
        if (!self)
            co_return false;
        store();
        co_return true;
    }

    qCWarning(lcSip).noquote() << QStringLiteral("Speaker toggle failed: ") + failure;
    QString retryFailure;
    try {
        setSpeakerphone(!on);
    } catch (...) {
        retryFailure = ErrorHandler::message(std::current_exception());
    }
    if (retryFailure.isEmpty()) {
        co_await pause(retrySettle);
        if (!self)
            co_return false;
        try {
            setSpeakerphone(on);
        } catch (...) {
            retryFailure = ErrorHandler::message(std::current_exception());
        }
    }
    if (!retryFailure.isEmpty()) {
        qCWarning(lcSip).noquote() << QStringLiteral("Speaker toggle retry failed: ") + retryFailure;
        co_return false;
    }
    store();
    co_return true;
}

void SipService::sendDtmf(const QString &key) {
    SipAgentCall *call = currentCall();
    if (!call) {
        sipLog(QStringLiteral("sendDtmf ignored - no active call (status: none)"));
        return;
    }
    const sip::OpResult sent = call->sendDtmf(key);
    if (sent.ok) {
        sipLog(QStringLiteral("DTMF sent: ") + key);
        return;
    }
    if (!sent.error.contains(QLatin1String("InvalidStateError"))) {
        sipWarn(QStringLiteral("DTMF send failed for \"%1\": %2").arg(key, sent.error));
        return;
    }
    sip::RequestOptions info;
    info.extraHeaders = QStringList{QStringLiteral("Content-Type: application/dtmf-relay")};
    info.body = QStringLiteral("Signal=%1\r\nDuration=%2").arg(key).arg(100).toUtf8();
    const sip::OpResult viaInfo = call->sendRequest(QStringLiteral("INFO"), info);
    if (viaInfo.ok)
        sipLog(QStringLiteral("DTMF sent via INFO: ") + key);
    else
        sipWarn(QStringLiteral("DTMF (INFO) failed for \"%1\": %2").arg(key, viaInfo.error));
}

// --- two calls ------------------------------------------------------------------------

bool SipService::answerWaiting(const QString &callId) {
    SipAgentCall *waiting = call(callId);
    const std::optional<CallSession> waitingSession = session(callId);
    if (!waiting || !waitingSession || waitingSession->direction != CallDirection::inbound
        || waitingSession->status != CallStatus::ringing) {
        sipWarn(QStringLiteral("Cannot answer waiting call - no such ringing call (callId: ") + callId + QLatin1Char(')'));
        return false;
    }
    if (m_consultCallId && *m_consultCallId != callId && session(*m_consultCallId)) {
        sipWarn(QStringLiteral("Cannot answer waiting call %1 - two calls are up already").arg(callId));
        return false;
    }
    const bool otherUp = m_currentCallId && *m_currentCallId != callId;
    if (otherUp) {
        SipAgentCall *current = currentCall();
        const std::optional<CallSession> currentState = currentSession();
        // A call still ringing in has nothing to hold: it goes on ringing.
        const bool established = currentState
                                 && (currentState->status == CallStatus::active
                                     || currentState->status == CallStatus::transferring);
        if (current && established && !currentState->isOnHold) {
            const sip::OpResult held = current->hold();
            if (!held.ok)
                sipWarn(QStringLiteral("Hold before answering the waiting call failed: ") + held.error);
        }
    }
    const sip::OpResult answered = waiting->answer();
    if (!answered.ok) {
        sipWarn(QStringLiteral("Answer failed for call %1: %2").arg(callId, answered.error));
        return false;
    }
    sipLog(QStringLiteral("Answer sent for waiting call ") + callId);
    if (otherUp) {
        m_consultCallId = std::exchange(m_currentCallId, callId);
        sipLog(QStringLiteral("Call %1 is the current call, %2 the second call").arg(callId, *m_consultCallId));
    }
    return true;
}

bool SipService::swapCalls() {
    SipAgentCall *current = currentCall();
    SipAgentCall *other = m_consultCallId ? call(*m_consultCallId) : nullptr;
    const std::optional<CallSession> currentState = currentSession();
    const std::optional<CallSession> otherState = consultSession();
    if (!current || !other || !currentState || !otherState || otherState->status == CallStatus::ringing
        || otherState->status == CallStatus::ended)
        return false;
    if (!currentState->isOnHold) {
        const sip::OpResult held = current->hold();
        if (!held.ok)
            sipWarn(QStringLiteral("Hold failed: ") + held.error);
    }
    if (otherState->isOnHold) {
        const sip::OpResult resumed = other->unhold();
        if (!resumed.ok)
            sipWarn(QStringLiteral("Unhold failed: ") + resumed.error);
    }
    std::swap(m_currentCallId, m_consultCallId);
    sipLog(QStringLiteral("Swapped calls: %1 is the current call").arg(*m_currentCallId));
    return true;
}

// --- dialling, transfer and conference ------------------------------------------

QString SipService::targetUri(const QString &user) const {
    return QStringLiteral("sip:") + user + QLatin1Char('@') + (m_sipSettings ? m_sipSettings->domain : QString());
}

void SipService::notifyTransferFailed(const QString &text) { Q_EMIT transferFailed(text); }

void SipService::makeCall(const QString &number) {
    if (!m_agent || m_status != SipConnectionStatus::registered || !m_sipSettings)
        throw AppException(QStringLiteral("SIP not registered"));
    QString error;
    if (!m_agent->call(targetUri(number), &error))
        throw AppException(error.isEmpty() ? QStringLiteral("The call could not be placed") : error);
}

void SipService::dialConference(const QString &extension) {
    if (!m_agent || !m_sipSettings)
        throw AppException(QStringLiteral("SIP not ready"));
    QString error;
    if (!m_agent->call(targetUri(extension), &error))
        throw AppException(error.isEmpty() ? QStringLiteral("The call could not be placed") : error);
}

bool SipService::blindTransfer(const QString &destination) { return sendBlindRefer(destination) != nullptr; }

ReferOutcome *SipService::sendBlindRefer(const QString &destination) {
    SipAgentCall *current = currentCall();
    if (!current || !m_sipSettings)
        return nullptr;
    const QString callId = *m_currentCallId;
    const QString target = targetUri(destination);
    try {
        sipLog(QStringLiteral("Initiating blind transfer to ") + target);
        sip::ReferSubscription *subscription = current->refer(target);
        if (!subscription) {
            notifyTransferFailed(QStringLiteral("Failed to initiate transfer"));
            return nullptr;
        }
        const auto onEvent = [this, callId](ReferOutcome *outcome, sip::ReferEventType type, const QString &cause) {
            using R = sip::ReferEventType;
            switch (type) {
            case R::trying:
                _updateSessionStatus(callId, CallStatus::transferring);
                Q_EMIT transferProgress(QStringLiteral("Trying..."));
                break;
            case R::progress:
                Q_EMIT transferProgress(QStringLiteral("In progress..."));
                break;
            case R::accepted:
                Q_EMIT transferCompleted();
                break;
            case R::failed:
                sipWarn(QStringLiteral("Transfer failed: ") + cause);
                _updateSessionStatus(callId, CallStatus::active);
                notifyTransferFailed(cause.isEmpty() ? QStringLiteral("Transfer failed") : cause);
                outcome->settle(false);
                return;
            }
            outcome->settle(true);
        };
        return watchRefer(subscription, target, onEvent, [this, callId] {
            if (const auto s = session(callId); s && s->status == CallStatus::transferring)
                _updateSessionStatus(callId, CallStatus::active);
            notifyTransferFailed(QStringLiteral("Transfer timed out"));
        });
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        sipWarn(QStringLiteral("Blind transfer error: ") + error);
        notifyTransferFailed(QStringLiteral("Transfer error: ") + error);
        return nullptr;
    }
}

QCoro::Task<bool> SipService::blindTransferWithFallback(QString destination) {
    QPointer<ReferOutcome> outcome = sendBlindRefer(destination);
    if (outcome) {
        if (const std::optional<bool> known = outcome->result())
            co_return *known;
        const bool wentOut = co_await qCoro(outcome.data(), &ReferOutcome::settled);
        co_return wentOut;
    }
    const bool sent = co_await blindTransferDtmf(destination);
    co_return sent;
}

QCoro::Task<bool> SipService::blindTransferDtmf(QString destination) {
    QPointer<SipAgentCall> call = currentCall();
    if (!call)
        co_return false;
    QPointer<SipService> self(this);
    sipLog(QStringLiteral("DTMF blind transfer to ") + destination);
    const auto send = [&call](const QString &tones) {
        if (!call)
            return false;
        const sip::OpResult sent = call->sendDtmf(tones);
        if (!sent.ok)
            sipWarn(QStringLiteral("DTMF blind transfer: sending \"%1\" failed: %2").arg(tones, sent.error));
        return sent.ok;
    };
    const std::chrono::milliseconds prefixPause = m_options.dtmfTransferPrefixPause;
    const std::chrono::milliseconds numberPause = m_options.dtmfTransferNumberPause;
    if (!send(QStringLiteral("*1")))
        co_return false;
    co_await pause(prefixPause);
    if (!self || !send(destination))
        co_return false;
    co_await pause(numberPause);
    if (!self)
        co_return false;
    co_return send(QStringLiteral("#"));
}

void ReferOutcome::settle(bool wentOut) {
    if (m_result)
        return;
    m_result = wentOut;
    Q_EMIT settled(wentOut);
}

ReferOutcome *SipService::watchRefer(sip::ReferSubscription *subscription, const QString &target,
                                     std::function<void(ReferOutcome *, sip::ReferEventType, const QString &)> onEvent,
                                     std::function<void()> onTimeout) {
    auto *outcome = new ReferOutcome(this);
    auto *timer = new QTimer(outcome);
    timer->setSingleShot(true);
    connect(subscription, &sip::ReferSubscription::event, outcome,
            [outcome, timer, onEvent = std::move(onEvent)](sip::ReferEventType type, const QString &cause, int) {
                // A NOTIFY on the way ("Trying", "Ringing") is news but not the end:
                // the wait starts again until the final one comes.
                if (type == sip::ReferEventType::accepted || type == sip::ReferEventType::failed)
                    timer->stop();
                else
                    timer->start();
                onEvent(outcome, type, cause);
            });
    connect(timer, &QTimer::timeout, outcome, [this, outcome, subscription, target, onTimeout = std::move(onTimeout)] {
        sipWarn(QStringLiteral("Transfer timed out: no final NOTIFY for the REFER to ") + target);
        subscription->QObject::disconnect(outcome);  // a late NOTIFY changes nothing now
        onTimeout();
        outcome->settle(false);
    });
    // The call went away with its subscription: nothing more will come.
    connect(subscription, &QObject::destroyed, outcome, [outcome] {
        outcome->settle(false);
        outcome->deleteLater();
    });
    timer->start(m_options.referNotifyTimeout);
    return outcome;
}

QCoro::Task<std::optional<QString>> SipService::initiateAttendedTransfer(QString destination) {
    QPointer<SipAgentCall> call = currentCall();
    if (!call || !m_currentCallId || !m_sipSettings)
        co_return std::nullopt;
    QPointer<SipService> self(this);
    const QString heldId = *m_currentCallId;
    sipLog(QStringLiteral("Initiating attended transfer to ") + destination);
    QString failure;
    try {
        auto completed = std::make_shared<bool>(false);
        m_holdCompleter = [this, completed] {
            *completed = true;
            Q_EMIT holdCompleted();
        };
        const sip::OpResult held = call->hold();
        if (!held.ok)
            throw AppException(held.error);
        if (!*completed) {
            const std::chrono::milliseconds timeout = m_options.holdTimeout;
            co_await qCoro(this, &SipService::holdCompleted, timeout);
            if (!self)
                co_return std::nullopt;
            if (!*completed)
                throw AppException(QStringLiteral("Hold timeout"));
        }
        if (!m_agent)
            throw AppException(QStringLiteral("SIP not ready"));
        QString error;
        if (!m_agent->call(targetUri(destination), &error))
            throw AppException(error.isEmpty() ? QStringLiteral("The call could not be placed") : error);
        co_return heldId;
    } catch (const AppException &e) {
        failure = e.message();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    sipWarn(QStringLiteral("Failed to initiate attended transfer: ") + failure);
    if (call) {
        const sip::OpResult unheld = call->unhold();
        if (!unheld.ok)
            sipWarn(QStringLiteral("Unhold after a failed attended transfer failed: ") + unheld.error);
    }
    m_holdCompleter = nullptr;
    co_return std::nullopt;
}

bool SipService::transferToConference(const QString &extension) {
    SipAgentCall *current = currentCall();
    if (!current || !m_sipSettings)
        return false;
    const QString target = targetUri(extension);
    try {
        sipLog(QStringLiteral("Transferring to conference extension ") + target);
        sip::ReferSubscription *subscription = current->refer(target);
        if (!subscription) {
            notifyTransferFailed(QStringLiteral("Failed to transfer to conference"));
            return false;
        }
        const auto onEvent = [this](ReferOutcome *outcome, sip::ReferEventType type, const QString &cause) {
            if (type == sip::ReferEventType::accepted) {
                Q_EMIT transferCompleted();
            } else if (type == sip::ReferEventType::failed) {
                sipWarn(QStringLiteral("Conference transfer failed: ") + cause);
                notifyTransferFailed(QStringLiteral("Conference transfer failed"));
                outcome->settle(false);
                return;
            }
            outcome->settle(true);
        };
        watchRefer(subscription, target, onEvent,
                   [this] { notifyTransferFailed(QStringLiteral("Conference transfer failed")); });
        return true;
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        sipWarn(QStringLiteral("Conference transfer error: ") + error);
        notifyTransferFailed(QStringLiteral("Conference transfer error: ") + error);
        return false;
    }
}

} // namespace corvane
