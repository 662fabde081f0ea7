/*
 * Turns the engine's signals into the one published state and passes the screens' requests on to
 * the engine. A request rarely edits the sessions itself: the engine acts, reports back by signal,
 * and the handlers then store the session as current, second or waiting call. The waiting call's
 * id is kept here, beside the engine's current and second ids, and decides which slot a call is
 * shown in. Three single-shot timers withdraw an unanswered answer attempt, a transfer failure and
 * a hold failure. Coroutines that touch the controller after a wait first check that it still
 * exists.
 */
#include "features/sip/presentation/SipController.h"

#include "core/error/AppException.h"
#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"
#include "features/sip/data/SipService.h"
#include "features/sip/services/RingtoneService.h"
#include "features/webrtc_config/data/WebrtcRepository.h"

#include <QPointer>

namespace corvane {

namespace {

void sipInfo(const QString &text) { qCInfo(lcSip).noquote() << text; }
void sipWarn(const QString &text) { qCWarning(lcSip).noquote() << text; }

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// The engine is used without a null check throughout, so it must be given; the ringtone service
// may be missing.
SipController::SipController(SipControllerDeps deps, SipControllerOptions options, QObject *parent)
    : StateNotifier<SipState>(SipState{}, parent), _sipService(std::move(deps.sipService)),
      _webrtcRepository(std::move(deps.webrtcRepository)), _ringtoneService(std::move(deps.ringtoneService)),
      m_options(std::move(options)) {
    m_answerGuardTimer.setSingleShot(true);
    m_answerGuardTimer.setInterval(m_options.answerGuard);
    connect(&m_answerGuardTimer, &QTimer::timeout, this, &SipController::onAnswerGuardFired);
    m_transferFailureTimer.setSingleShot(true);
    m_transferFailureTimer.setInterval(m_options.transferFailureShown);
    // The text is looked at again when the time is up, because a transfer started meanwhile has
    // replaced the failure with its own progress text, and that one must stay.
    connect(&m_transferFailureTimer, &QTimer::timeout, this, [this] {
        if (state().transferStatus && state().transferStatus->startsWith(QLatin1String("Failed:"))) {
            update([](SipState &s) { s.transferStatus.reset(); });
        }
    });
    m_holdFailureTimer.setSingleShot(true);
    m_holdFailureTimer.setInterval(m_options.holdFailureShown);
    connect(&m_holdFailureTimer, &QTimer::timeout, this, [this] {
        update([](SipState &s) { s.holdFailure.reset(); });
    });
    listenToEngine();
}

// Leaves the ringtone service empty, so this form runs silently.
SipController::SipController(std::shared_ptr<SipService> sipService, std::shared_ptr<WebrtcRepository> webrtcRepository,
                             SipControllerOptions options, QObject *parent)
    : SipController(SipControllerDeps{std::move(sipService), std::move(webrtcRepository), {}},
                    std::move(options), parent) {}

SipController::~SipController() = default;

// The controller is the receiver of each connection, so they end with it even when the shared
// engine lives on. The handlers ask the engine for its current and second ids while a signal is
// being handled, so those must already be up to date when it is emitted.
void SipController::listenToEngine() {
    SipService *engine = _sipService.get();
    connect(engine, &SipService::statusChanged, this, &SipController::onStatusChanged);
    connect(engine, &SipService::incomingCall, this, &SipController::onIncomingCall);
    connect(engine, &SipService::sessionChanged, this, &SipController::onCallStateChanged);
    connect(engine, &SipService::transferProgress, this, &SipController::onTransferProgress);
    connect(engine, &SipService::transferCompleted, this, &SipController::onTransferComplete);
    connect(engine, &SipService::transferFailed, this, &SipController::onTransferFailed);
    connect(engine, &SipService::holdFailed, this, &SipController::onHoldFailed);
}

// --- connection ---------------------------------------------------------------

QCoro::Task<> SipController::initialize() {
    // The controller may be destroyed while the coroutine waits. The guard is tested after each
    // wait, before a member is touched again.
    QPointer<SipController> self(this);
    // Both waits fail into this one variable. The error is published below as state, so a caller
    // awaiting the task does not get the exception.
    std::exception_ptr failure;
    try {
        const TelephonyConfigResponse config = co_await _webrtcRepository->fetchTelephonyConfig();
        if (!self)
            co_return;
        if (m_options.ensureNotificationService)
            m_options.ensureNotificationService();
        // The reference stays valid over the next wait because the configuration it points into
        // lives in the coroutine's frame.
        const SipConfigData &sip = config.sipConfig;
        co_await _sipService->initialize(sip.ice.servers, sip.sip, sip.websocket.url);
        if (!self)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    // Silence has to end here too: a failure before the engine reports anything would otherwise
    // leave the flag set, and the statuses of the next attempt would be swallowed until registered
    // or error.
    m_silentReconnect = false;
    m_answerInFlight = false;
    m_answerGuardTimer.stop();
    const QString text = ErrorHandler::message(failure);
    sipWarn(QStringLiteral("Failed to initialize SIP: ") + text);
    update([&text](SipState &s) {
        s.status = SipConnectionStatus::error;
        s.errorMessage = text;
        s.isAnswering = false;
    });
}

QCoro::Task<> SipController::ensureConnected() {
    const SipConnectionStatus engine = _sipService->status();
    // The engine may be registered while the published state says otherwise; only the state is
    // corrected then and no new attempt starts.
    if (engine == SipConnectionStatus::registered) {
        if (state().status != SipConnectionStatus::registered) {
            update([](SipState &s) { s.status = SipConnectionStatus::registered; });
        }
        co_return;
    }
    if (engine == SipConnectionStatus::connecting || engine == SipConnectionStatus::connected)
        co_return;
    // A connected call on screen holds the reconnect back. A call that is only ringing does not
    // count as connected and does not stop it.
    if (state().hasActiveCall())
        co_return;
    // Set before the attempt starts, so that its first status is already filtered by
    // onStatusChanged.
    m_silentReconnect = true;
    co_await initialize();
}

QCoro::Task<> SipController::disconnect() {
    QPointer<SipController> self(this);
    // This copy keeps the engine alive until its disconnect has finished, even if the controller
    // goes first.
    std::shared_ptr<SipService> engine = _sipService;
    co_await engine->disconnect();
    if (!self)
        co_return;
    // The engine drops its calls without reporting their end: nothing may go
    // on ringing, sampling or showing a call that is gone.
    clearCallState();
    // clearCallState leaves the waiting id and the sessions alone, since it also runs when one
    // call of several ends. Here they all have to go.
    m_waitingCallId.reset();
    update([](SipState &s) {
        s.currentSession.reset();
        s.consultSession.reset();
        s.waitingSession.reset();
    });
}

void SipController::onStatusChanged(SipConnectionStatus status, std::optional<QString> errorText) {
    // During a silent reconnect the steps in between are dropped. With connecting, connected,
    // registered, the screens see only registered, which also ends the silence; an error ends it
    // the same way.
    if (m_silentReconnect) {
        if (status != SipConnectionStatus::registered && status != SipConnectionStatus::error)
            return;
        m_silentReconnect = false;
    }
    publishStatus(status, std::move(errorText));
}

void SipController::publishStatus(SipConnectionStatus status, std::optional<QString> errorText) {
    update([&](SipState &s) {
        s.status = status;
        s.errorMessage = std::move(errorText);  // as received: no text clears the old one
    });
}

// --- engine notifications ---------------------------------------------------------

void SipController::onIncomingCall(const CallSession &session) {
    // The id is remembered until clearCallState forgets it, so a repeated announcement neither
    // restarts the ringtone nor puts an older copy of the session back on screen.
    if (m_lastIncomingCallId == session.id) {
        qCInfo(lcCallKit).noquote() << QLatin1String(kCallKitPrefix) + QStringLiteral("Ignoring duplicate incoming call: ")
                                           + session.id;
        return;
    }
    m_lastIncomingCallId = session.id;
    // Two calls are up already (or one and a waiting one): a third is busy.
    const std::optional<QString> engineSecond = _sipService->consultCallId();
    // An id equal to the new call's is not another call, and an id without a session belongs to a
    // call already gone; neither makes the line busy. 486 is SIP's "Busy Here".
    if (engineSecond && *engineSecond != session.id && _sipService->session(*engineSecond)) {
        sipInfo(QStringLiteral("SIP: Two calls are up - declining %1 as busy").arg(session.id));
        _sipService->hangupCall(session.id, 486);
        return;
    }
    // Another call is up: this one waits beside it, with the soft waiting
    // tone instead of the ringtone.
    const std::optional<QString> engineCurrent = _sipService->currentCallId();
    // The same two checks apply to the current call. The id is stored before the state changes,
    // because later notifications are sorted by it.
    if (engineCurrent && *engineCurrent != session.id && _sipService->session(*engineCurrent)) {
        m_waitingCallId = session.id;
        update([&session](SipState &s) { s.waitingSession = session; });
        sipInfo(QStringLiteral("SIP: Call waiting: ") + session.id);
        playRingtone(RingtoneType::waiting);
        return;
    }
    update([&session](SipState &s) { s.currentSession = session; });
    playRingtone(RingtoneType::incoming);
}

void SipController::onCallStateChanged(const CallSession &engineSession) {
    // The waiting call is handled first, as the engine may already count it as its second call.
    // Still ringing, it only refreshes its slot; ended, it leaves; with any other status it loses
    // its waiting role and goes on below as a normal call.
    if (m_waitingCallId == engineSession.id) {
        if (engineSession.status == CallStatus::ringing) {
            update([&engineSession](SipState &s) { s.waitingSession = engineSession; });
            return;
        }
        m_waitingCallId.reset();
        update([](SipState &s) { s.waitingSession.reset(); });
        if (engineSession.status == CallStatus::ended) {
            sipInfo(QStringLiteral("SIP: Waiting call ended: ") + engineSession.id);
            // Only the waiting tone belongs to this call. Another tone that is playing, such as
            // the one of an outgoing call, goes on.
            if (_ringtoneService && _ringtoneService->currentType() == RingtoneType::waiting)
                stopRingtone();
            return;
        }
        publishCalls();  // answered elsewhere: it is one of the two calls now
    }
    const bool isPrimary = _sipService->currentCallId() == engineSession.id;
    const bool isConsult = !isPrimary && _sipService->consultCallId() == engineSession.id;
    if (!isPrimary && !isConsult) {
        // A third call, declined as busy: never shown, and its end touches
        // neither the ringtone nor the calls on screen.
        sipInfo(QStringLiteral("SIP: Call %1 is neither of the two calls: %2")
                    .arg(engineSession.id, toString(engineSession.status)));
        return;
    }
    // The server's id is known here only: keep it for the call's later
    // notifications, so they are reported under it and do not look it up again.
    const CallSession session = *withKnownUuid(engineSession);
    // Tried before the state is changed: if a second call takes over, the ended session is not
    // stored at all.
    if (isPrimary && session.status == CallStatus::ended && takeOverFromEndedCall(session))
        return;
    // An ended call is stored here with its final status and removed at the bottom, so listeners
    // see the end before the slot empties.
    update([&](SipState &s) { (isPrimary ? s.currentSession : s.consultSession) = session; });

    switch (session.status) {
    case CallStatus::ringing:
        // Ringing can be reported more than once for an outgoing call; a tone that is already
        // playing is not started again.
        if (session.direction == CallDirection::outbound
            && !(_ringtoneService && _ringtoneService->currentType() == RingtoneType::outgoing))
            playRingtone(RingtoneType::outgoing);
        break;
    case CallStatus::active:
    case CallStatus::ended:
        // A caller still waiting beside it keeps the waiting tone.
        if (m_waitingCallId && session.status == CallStatus::active) {
            if (!(_ringtoneService && _ringtoneService->currentType() == RingtoneType::waiting))
                playRingtone(RingtoneType::waiting);
        } else {
            stopRingtone();
        }
        break;
    case CallStatus::held:
    case CallStatus::transferring:
        break;
    }

    // Only the current call going active completes an answer. A second call that becomes active
    // leaves the answering flag and its guard as they are.
    if (session.status == CallStatus::active && isPrimary) {
        m_answerGuardTimer.stop();
        m_answerInFlight = false;
        update([](SipState &s) { s.isAnswering = false; });
    }

    if (session.status == CallStatus::ended) {
        sipInfo(QStringLiteral("SIP: Call ended - sessionId: %1, isPrimary: %2, isConsult: %3")
                    .arg(session.id, flag(isPrimary), flag(isConsult)));
        m_answerGuardTimer.stop();
        clearCallState();
        // The id is compared as well, so an ended second call that the screens still show as the
        // current one is taken out of both slots.
        update([&](SipState &s) {
            if (isConsult)
                s.consultSession.reset();
            if (isPrimary || (s.currentSession && s.currentSession->id == session.id))
                s.currentSession.reset();
        });
    }
}

// The current call ended beside a second one: the second takes the screen
// at once, without the ended call being shown (a call that is up is never
// left off the screen). The engine makes it its current call right after.
bool SipController::takeOverFromEndedCall(const CallSession &ended) {
    // Without a live second call this returns false, and the caller goes through the normal end of
    // a call.
    const std::optional<CallSession> second = withKnownUuid(_sipService->consultSession());
    if (!second || second->status == CallStatus::ended)
        return false;
    sipInfo(QStringLiteral("SIP: Call ended - sessionId: %1, the second call %2 is the current call now")
                .arg(ended.id, second->id));
    m_answerGuardTimer.stop();
    // Has to come before the ringtone below, since it stops whatever tone is playing.
    clearCallState();
    // The second call may be the one that was waiting. Example: A is active and B waits; A ends, B
    // moves from the waiting slot to the current one, and the waiting tone gives way to the normal
    // ringtone.
    const bool wasWaiting = m_waitingCallId == second->id;
    if (wasWaiting)
        m_waitingCallId.reset();
    update([&](SipState &s) {
        s.currentSession = second;
        s.consultSession.reset();
        if (wasWaiting)
            s.waitingSession.reset();
    });
    if (second->direction == CallDirection::inbound && second->status == CallStatus::ringing)
        playRingtone(RingtoneType::incoming);
    return true;
}

// Fills in the server's id from the published state when the engine's session lacks it; one the
// session already carries is kept. Both slots are searched because a call can change places, for
// instance when the two calls are swapped.
std::optional<CallSession> SipController::withKnownUuid(std::optional<CallSession> session) const {
    if (!session || session->serverCallUuid)
        return session;
    for (const auto &published : {state().currentSession, state().consultSession}) {
        if (published && published->id == session->id)
            session->serverCallUuid = published->serverCallUuid;
    }
    return session;
}

void SipController::publishCalls() {
    // The engine's second call may be the waiting one, which is then shown as waiting only and not
    // twice.
    const std::optional<QString> consultId = _sipService->consultCallId();
    const std::optional<CallSession> current = withKnownUuid(_sipService->currentSession());
    const std::optional<CallSession> second =
        consultId && consultId != m_waitingCallId ? withKnownUuid(_sipService->consultSession()) : std::nullopt;
    const std::optional<CallSession> waiting = m_waitingCallId ? _sipService->session(*m_waitingCallId) : std::nullopt;
    // All three slots are replaced in one update, so no listener sees a call twice or missing
    // halfway through a swap. The values were built before it because withKnownUuid still reads
    // the old state.
    update([&](SipState &s) {
        s.currentSession = current;
        s.consultSession = second;
        s.waitingSession = waiting;
    });
}

void SipController::answerWaiting() {
    if (!m_waitingCallId)
        return;
    // Copied, because the member is reset or given another id further down.
    const QString id = *m_waitingCallId;
    // The call on screen still rings in too: once the waiting one is
    // answered, that caller is the one waiting.
    const std::optional<CallSession> &shown = state().currentSession;
    // Worked out before the engine is asked, since its signals may change the state that the
    // reference looks into.
    const std::optional<QString> stillRinging =
        shown && shown->id != id && shown->direction == CallDirection::inbound && shown->status == CallStatus::ringing
            ? std::optional<QString>(shown->id)
            : std::nullopt;
    sipInfo(QStringLiteral("SIP: Answering waiting call ") + id);
    // On failure the waiting role is dropped only if the engine no longer knows the call.
    // Otherwise the id stays, and publishCalls shows the call waiting as before.
    if (!_sipService->answerWaiting(id)) {
        // Still ringing beside the current call: it stays on screen.
        if (!_sipService->session(id))
            m_waitingCallId.reset();
        publishCalls();
        return;
    }
    // The roles may turn round. Example: A rings on screen and B waits; after B is answered A
    // becomes the waiting call, and its tone starts below. If A was already connected, nobody
    // waits any more.
    m_waitingCallId = stillRinging;
    stopRingtone();
    m_answerInFlight = true;
    m_answerGuardTimer.start();
    update([](SipState &s) { s.isAnswering = true; });
    publishCalls();
    if (stillRinging) {
        sipInfo(QStringLiteral("SIP: Call waiting: ") + *stillRinging);
        playRingtone(RingtoneType::waiting);
    }
}

void SipController::declineWaiting() {
    if (!m_waitingCallId)
        return;
    const QString id = *m_waitingCallId;
    // The waiting slot is not cleared here: onCallStateChanged does that when the engine reports
    // the end. 603 is SIP's "Decline".
    const std::optional<SipHangupSignal> signal = _sipService->hangupCall(id, 603);
    sipInfo(QStringLiteral("SIP: Waiting call %1 declined%2").arg(id, signal ? QString() : QStringLiteral(" (nothing sent)")));
    Q_EMIT hungUpLocally(id);
}

void SipController::swapCalls() {
    // The engine has exchanged its two ids by the time it returns true, so publishing again is
    // enough to turn the slots round.
    if (_sipService->swapCalls())
        publishCalls();
}

void SipController::hangupSecondCall() {
    const std::optional<QString> id = _sipService->consultCallId();
    // A waiting call may sit in the engine's second place but is not a second call for the user;
    // it is declined through declineWaiting.
    if (!id || id == m_waitingCallId)
        return;
    const std::optional<SipHangupSignal> signal = _sipService->hangupCall(*id, 486);
    if (signal)
        sipInfo(QStringLiteral("SIP: Hangup of the second call %1 using %2").arg(*id, toString(*signal)));
}

// Resets what belongs to a call as such: tone, speaker, answer attempt and the remembered incoming
// id, which lets the same id be announced again. The sessions and the waiting id are left to the
// callers, who know which call has gone.
void SipController::clearCallState() {
    m_answerGuardTimer.stop();
    stopRingtone();
    _sipService->resetSpeakerOnCallEnd();
    m_answerInFlight = false;
    m_lastIncomingCallId.reset();
    update([](SipState &s) { s.isAnswering = false; });
}

void SipController::onTransferProgress(const QString &text) { startTransfer(text); }

// Replaces any earlier text, including a failure still on show, whose timer then finds nothing to
// remove.
void SipController::startTransfer(const QString &text) {
    update([&text](SipState &s) {
        s.isTransferring = true;
        s.transferStatus = text;
    });
}

void SipController::onTransferComplete() {
    update([](SipState &s) {
        s.isTransferring = false;
        s.transferStatus.reset();
        s.consultSession.reset();
    });
}

void SipController::onTransferFailed(const QString &text) {
    update([&text](SipState &s) {
        s.isTransferring = false;
        // The prefix is more than wording: the failure timer and blindTransfer recognise a failure
        // by it, so all three places must change together.
        s.transferStatus = QStringLiteral("Failed: ") + text;
    });
    sipWarn(QStringLiteral("SIP: Transfer failed: ") + text);
    // One timer: a newer failure text gets its full time.
    m_transferFailureTimer.start();
}

void SipController::onHoldFailed(const QString &callId, const QString &text) {
    update([&](SipState &s) { s.holdFailure = CallNotice{callId, text}; });
    m_holdFailureTimer.start();  // a newer text gets its full time
}

// --- ringtone -------------------------------------------------------------------

void SipController::playRingtone(RingtoneType type) {
    // Without a ringtone service nothing happens. What the service returns is discarded, so no
    // caller waits for the tone or learns how it went.
    if (!_ringtoneService)
        return;
    auto play = _ringtoneService->play(type);
    Q_UNUSED(play);
}

void SipController::stopRingtone() {
    if (!_ringtoneService)
        return;
    auto stop = _ringtoneService->stop();
    Q_UNUSED(stop);
}

// --- answering --------------------------------------------------------------------

void SipController::answer() {
    // A second press during a running attempt is ignored. The flags are freed by the call going
    // active, by its end, or by the guard timer.
    if (m_answerInFlight || state().isAnswering)
        return;
    if (!state().currentSession)
        return;
    const CallSession &session = *state().currentSession;
    // An incoming call shown as active may still be answered as long as the engine has not seen it
    // confirmed; once it is confirmed, answering is refused.
    const bool answerable = session.direction == CallDirection::inbound
                            && (session.status == CallStatus::ringing
                                || (session.status == CallStatus::active && !_sipService->isSipConfirmed(session.id)));
    if (!answerable) {
        sipInfo(QStringLiteral("SIP: Call not answerable (status: %1, direction: %2), skipping answer")
                    .arg(toString(session.status), sip::toString(session.direction)));
        return;
    }
    // Copied because the reference points into the state, which the update below replaces.
    const QString id = session.id;
    sipInfo(QStringLiteral("SIP: Answering call ") + id);
    // Both flags are set before the engine is called, so that an event it emits during the call
    // finds the attempt already marked and can clear it.
    m_answerInFlight = true;
    update([](SipState &s) { s.isAnswering = true; });
    _sipService->answer(id);
    m_answerGuardTimer.start();
}

// Ends an attempt that brought no active call in time, so the user can press answer again. The
// call itself is not touched.
void SipController::onAnswerGuardFired() {
    m_answerInFlight = false;
    const auto &current = state().currentSession;
    if (state().isAnswering && (!current || current->status != CallStatus::active)) {
        update([](SipState &s) { s.isAnswering = false; });
    }
}

void SipController::setServerCallUuid(const QString &callId, const QString &uuid) {
    const auto &current = state().currentSession;
    // The id may arrive after the call has left the screen or another has taken its place; it is
    // then dropped instead of being put on the wrong call.
    if (!current || current->id != callId)
        return;
    const CallSession known = current->with([&uuid](CallSession &s) { s.serverCallUuid = uuid; });
    update([&known](SipState &s) { s.currentSession = known; });
}

// --- in-call operations ---------------------------------------------------------------

void SipController::hangup(const QString &source, int incomingRejectStatusCode) {
    // The call the screens show: a second call announced while another one is
    // connected is shown (and declined) although it is not the engine's
    // current call.
    const auto &shown = state().currentSession;
    // The shown call is addressed directly only if the engine still has a call object for it. In
    // the other cases, including an empty screen, the request goes to the engine's current call.
    const bool shownIsOther = shown && shown->id != _sipService->currentCallId() && _sipService->call(shown->id);
    // Taken before hanging up, since the events that follow can clear both the shown session and
    // the engine's current id.
    const QString id = shownIsOther ? shown->id : _sipService->currentCallId().value_or(QString());
    const std::optional<SipHangupSignal> signal =
        shownIsOther ? _sipService->hangupCall(id, incomingRejectStatusCode)
                     : _sipService->hangupCurrentCall(incomingRejectStatusCode);
    // With nothing sent, the tone goes on and no local hang-up is announced.
    if (!signal) {
        sipInfo(QStringLiteral("SIP: Hangup requested from %1 but no active SIP call object was available").arg(source));
        return;
    }
    sipInfo(QStringLiteral("SIP: Hangup requested from %1 for session %2 using %3")
                .arg(source, id, toString(*signal)));
    stopRingtone();
    Q_EMIT hungUpLocally(id);
}

// Failures are logged and passed on to whoever awaits the task. An AppException goes through
// unchanged, and other standard exceptions are wrapped in one with the same text, so callers can
// show either in the same way.
QCoro::Task<> SipController::makeCall(QString number) {
    try {
        _sipService->makeCall(number);
    } catch (const AppException &e) {
        sipWarn(QStringLiteral("Failed to make call: ") + e.message());
        throw;
    } catch (const std::exception &e) {
        sipWarn(QStringLiteral("Failed to make call: ") + QString::fromUtf8(e.what()));
        throw AppException(QString::fromUtf8(e.what()));
    }
    co_return;
}

void SipController::sendDtmf(const QString &key) {
    const auto &current = state().currentSession;
    // Tones go out only while the call is active: with a held call the key is logged and dropped.
    // The second check covers a state that still shows a call the engine no longer has.
    if (!current || current->status != CallStatus::active) {
        sipInfo(QStringLiteral("SIP: sendDtmf ignored - no active call (status: %1)")
                    .arg(current ? toString(current->status) : QStringLiteral("none")));
        return;
    }
    if (!_sipService->currentCall()) {
        sipInfo(QStringLiteral("SIP: sendDtmf ignored - no active call (status: %1)").arg(toString(current->status)));
        return;
    }
    _sipService->sendDtmf(key);
}

void SipController::toggleHold() { _sipService->toggleHold(); }

void SipController::toggleMute() { _sipService->toggleMute(); }

QCoro::Task<bool> SipController::toggleSpeaker() {
    // The engine is held by the coroutine itself, and nothing of the controller is used after the
    // wait, so no life check is needed.
    const std::shared_ptr<SipService> engine = _sipService;
    const bool switched = co_await engine->toggleSpeaker();
    co_return switched;
}

// --- transfer and conference -------------------------------------------------------------

void SipController::resetTransfer() {
    // Leaves the consultation session in place, unlike onTransferComplete, because the calls go on
    // after a transfer that did not happen.
    update([](SipState &s) {
        s.isTransferring = false;
        s.transferStatus.reset();
    });
}

QCoro::Task<bool> SipController::blindTransfer(QString destination) {
    if (!state().currentSession)
        co_return false;
    QPointer<SipController> self(this);
    std::shared_ptr<SipService> engine = _sipService;
    // Published before the wait, so the screens show the transfer while the engine is still
    // working on it.
    startTransfer(QStringLiteral("Initiating transfer..."));
    bool handedOver = false;
    try {
        handedOver = co_await engine->blindTransferWithFallback(destination);
    } catch (...) {
        if (self)
            sipWarn(QStringLiteral("Blind transfer error: ") + ErrorHandler::message(std::current_exception()));
        handedOver = false;
    }
    if (!self)
        co_return false;
    // A failure text the engine published stays for its time.
    const bool failureShown = state().transferStatus && state().transferStatus->startsWith(QLatin1String("Failed:"));
    // After a successful hand-over the transferring flag stays set; it is cleared when the engine
    // reports the transfer completed or failed.
    if (!handedOver && !failureShown)
        resetTransfer();
    co_return handedOver;
}

QCoro::Task<bool> SipController::initiateAttendedTransfer(QString destination) {
    if (!state().currentSession)
        co_return false;
    QPointer<SipController> self(this);
    std::shared_ptr<SipService> engine = _sipService;
    startTransfer(QStringLiteral("Holding call..."));
    std::optional<QString> heldId;
    try {
        heldId = co_await engine->initiateAttendedTransfer(destination);
    } catch (...) {
        if (self)
            sipWarn(QStringLiteral("Attended transfer initiation error: ") + ErrorHandler::message(std::current_exception()));
        heldId.reset();
    }
    if (!self)
        co_return false;
    // The held call's id serves only as a yes or no here. Without it no consultation call was
    // placed, and the transfer marks are removed.
    if (!heldId) {
        resetTransfer();
        co_return false;
    }
    update([](SipState &s) { s.transferStatus = QStringLiteral("Calling consultation..."); });
    co_return true;
}

void SipController::setConferenceExtension(const QString &extension) {
    update([&extension](SipState &s) { s.conferenceExtension = extension; });
}

QCoro::Task<bool> SipController::transferToConference(QString extension) {
    if (!state().currentSession)
        co_return false;
    startTransfer(QStringLiteral("Sending to conference..."));
    bool sent = false;
    try {
        // True means that the request could be sent, not that the conference has taken the call.
        // Nothing is awaited in between, so the controller needs no life check.
        sent = _sipService->transferToConference(extension);
    } catch (...) {
        sipWarn(QStringLiteral("Conference transfer error: ") + ErrorHandler::message(std::current_exception()));
        sent = false;
    }
    if (!sent)
        resetTransfer();
    co_return sent;
}

QCoro::Task<bool> SipController::mergeCallsToConference() {
    // Needs both calls and a known conference extension; if one is missing, nothing is sent and
    // the state stays as it was.
    if (!state().consultSession || !state().currentSession || !state().conferenceExtension)
        co_return false;
    const QString extension = *state().conferenceExtension;
    const bool sent = co_await transferToConference(extension);
    co_return sent;
}

QCoro::Task<bool> SipController::addToConference(QString number) {
    // Either a configured extension or a conference already dialled will do. Unlike makeCall, a
    // call that cannot be placed comes back as false and not as an exception.
    if (!state().conferenceExtension && !state().conferenceRoom)
        co_return false;
    bool placed = true;
    try {
        _sipService->makeCall(number);
    } catch (...) {
        sipWarn(QStringLiteral("Add to conference error: ") + ErrorHandler::message(std::current_exception()));
        placed = false;
    }
    co_return placed;
}

QCoro::Task<> SipController::dialConference(QString extension) {
    bool placed = true;
    try {
        _sipService->dialConference(extension);
    } catch (...) {
        sipWarn(QStringLiteral("Dial conference error: ") + ErrorHandler::message(std::current_exception()));
        placed = false;
    }
    if (!placed)
        co_return;
    // Stored only after the call was placed, so a failed attempt does not make addToConference
    // believe there is a conference.
    update([&extension](SipState &s) { s.conferenceRoom = extension; });
}

QCoro::Task<> disconnectForSignOut(std::weak_ptr<SipController> controller) {
    // The controller may already be gone at sign-out, and then there is nothing to do. Otherwise
    // this reference keeps it alive until the disconnect has finished and its call state is
    // cleared.
    const std::shared_ptr<SipController> live = controller.lock();
    if (live)
        co_await live->disconnect();
}

} // namespace corvane
