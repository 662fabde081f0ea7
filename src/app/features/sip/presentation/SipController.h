#pragma once
// The state holder between the telephony engine and the rest of the program.
// Screens, the app shell and other features call only its operations and
// observe only its published SipState: connection status, the current and
// consultation calls, transfer progress and the conference room.
//
// It follows the engine's signals, guards answering against repeats, starts
// and stops the ringtones, and offers the in-call operations, which the
// engine carries out. The server reports of a call follow the published state
// in CallServerReports. Everything runs on the GUI thread; every coroutine
// re-checks that the controller is still alive after each wait.

#include "core/platform/StateNotifier.h"
#include "features/sip/domain/SipState.h"

#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

enum class RingtoneType;
class RingtoneService;
class SipService;
class WebrtcRepository;

/// What the controller works with. Only the engine and the configuration
/// repository are required; without ringtones nothing rings.
struct SipControllerDeps {
    std::shared_ptr<SipService> sipService;
    std::shared_ptr<WebrtcRepository> webrtcRepository;
    std::shared_ptr<RingtoneService> ringtoneService;
};

struct SipControllerOptions {
    /// Makes sure the notification service exists before the engine starts.
    std::function<void()> ensureNotificationService;
    /// Releases an answer whose call never became active.
    std::chrono::milliseconds answerGuard{10000};
    /// How long a "Failed: ..." transfer text stays.
    std::chrono::milliseconds transferFailureShown{3000};
    /// How long a "Hold failed: ..." text stays.
    std::chrono::milliseconds holdFailureShown{4000};
};

class SipController : public StateNotifier<SipState> {
    Q_OBJECT
public:
    SipController(SipControllerDeps deps, SipControllerOptions options = {}, QObject *parent = nullptr);
    /// Engine and configuration only (no ringtones).
    SipController(std::shared_ptr<SipService> sipService, std::shared_ptr<WebrtcRepository> webrtcRepository,
                  SipControllerOptions options = {}, QObject *parent = nullptr);
    ~SipController() override;

    // --- connection ----------------------------------------------------------
    /// Fetches the telephony configuration and starts the engine; a failure is
    /// published as the error status, never thrown.
    QCoro::Task<> initialize();
    /// Cheap check on return to the foreground: reconnects silently when the
    /// engine is down and no call is connected.
    QCoro::Task<> ensureConnected();
    QCoro::Task<> disconnect();

    // --- calls ---------------------------------------------------------------
    /// Answers the published current call once, however often it is asked.
    void answer();
    /// Sources used by the screens: "active_call_button" (486) and
    /// "incoming_call_decline_button" (603).
    void hangup(const QString &source, int incomingRejectStatusCode = 486);
    /// Places a voice-only call; throws AppException (e.g. "SIP not registered").
    QCoro::Task<> makeCall(QString number);
    void toggleHold();
    void toggleMute();

    // --- call waiting and two calls -----------------------------------------------
    /// Holds the current call and answers the waiting one, which becomes the
    /// current call.
    void answerWaiting();
    /// Rejects the waiting call only (603); the current call is untouched.
    void declineWaiting();
    /// The second connected call becomes the current one; the current is held.
    void swapCalls();
    /// Hangs up the second connected call (the one not on the screen's main part).
    void hangupSecondCall();
    /// True when the speakerphone was switched.
    QCoro::Task<bool> toggleSpeaker();
    void sendDtmf(const QString &key);

    // --- transfer and conference ------------------------------------------------
    /// True when the transfer really went out: the far end reported on the
    /// REFER (a NOTIFY), or the DTMF fallback was sent. A REFER refused, or
    /// left without a NOTIFY for 30 s, gives false and a "Failed: ..." text.
    QCoro::Task<bool> blindTransfer(QString destination);
    /// True when the call is held and the consultation call placed.
    QCoro::Task<bool> initiateAttendedTransfer(QString destination);
    void setConferenceExtension(const QString &extension);
    /// True when the REFER to the conference room was sent.
    QCoro::Task<bool> transferToConference(QString extension);
    QCoro::Task<bool> mergeCallsToConference();
    /// True when the call to `number` was placed.
    QCoro::Task<bool> addToConference(QString number);
    /// Joins the conference room; failures are logged, not thrown.
    QCoro::Task<> dialConference(QString extension);

    /// Publishes the server's id of the current call, when `callId` still is
    /// the current call; later notifications of the call keep it.
    void setServerCallUuid(const QString &callId, const QString &uuid);

    bool silentReconnect() const { return m_silentReconnect; }
    bool answerInFlight() const { return m_answerInFlight; }

Q_SIGNALS:
    /// This client ended or declined the call (so it was not missed).
    void hungUpLocally(const QString &callId);

private:
    void listenToEngine();
    void onStatusChanged(SipConnectionStatus status, std::optional<QString> errorText);
    void publishStatus(SipConnectionStatus status, std::optional<QString> errorText);
    void onIncomingCall(const CallSession &session);
    void onCallStateChanged(const CallSession &engineSession);
    void onTransferProgress(const QString &text);
    void onTransferComplete();
    void onTransferFailed(const QString &text);
    void onHoldFailed(const QString &callId, const QString &text);
    void onAnswerGuardFired();
    void clearCallState();
    void playRingtone(RingtoneType type);
    void stopRingtone();
    void startTransfer(const QString &text);
    void resetTransfer();
    /// Publishes the engine's current and second calls and the waiting call
    /// as they are now, keeping the server ids already known.
    void publishCalls();
    bool takeOverFromEndedCall(const CallSession &ended);
    std::optional<CallSession> withKnownUuid(std::optional<CallSession> session) const;

    std::shared_ptr<SipService> _sipService;
    std::shared_ptr<WebrtcRepository> _webrtcRepository;
    std::shared_ptr<RingtoneService> _ringtoneService;
    SipControllerOptions m_options;

    bool m_silentReconnect = false;
    bool m_answerInFlight = false;
    QTimer m_answerGuardTimer;
    std::optional<QString> m_lastIncomingCallId;
    std::optional<QString> m_waitingCallId;
    QTimer m_transferFailureTimer;
    QTimer m_holdFailureTimer;
};

/// The sign-out step of telephony: disconnects the controller if it is still there.
QCoro::Task<> disconnectForSignOut(std::weak_ptr<SipController> controller);

} // namespace corvane
