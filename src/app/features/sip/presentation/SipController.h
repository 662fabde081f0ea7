#pragma once
// The state holder between the telephony engine and the rest of the program.
// Screens, the app shell and other features call only its operations and
// observe only its published SipState: connection status, the current and
// consultation calls, transfer progress and the conference room.
//
// It wires the engine's callbacks, guards answering against repeats, starts
// and stops the ringtones, reports answered calls and call quality to the
// server, and offers the in-call operations. Everything runs on the GUI
// thread; every coroutine re-checks that the controller is still alive after
// each wait.

#include "core/platform/StateNotifier.h"
#include "features/sip/domain/SipState.h"

#include <QCoroTask>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane {

class CallControlApi;
enum class RingtoneType;
class CallQualityMonitor;
class CallQualityNotifier;
class RingtoneService;
class SecureStorageService;
class SipService;
class WebrtcRepository;

/// What the controller works with. Only the engine and the configuration
/// repository are required; the others may be missing (tests leave out what
/// they do not look at), and their steps are then skipped.
struct SipControllerDeps {
    std::shared_ptr<SipService> sipService;
    std::shared_ptr<WebrtcRepository> webrtcRepository;
    std::shared_ptr<RingtoneService> ringtoneService;
    std::shared_ptr<CallControlApi> callControlApi;
    std::shared_ptr<CallQualityMonitor> qualityMonitor;
    std::shared_ptr<SecureStorageService> secureStorage;
    /// Where quality samples are published.
    std::shared_ptr<CallQualityNotifier> qualityMetrics;
};

struct SipControllerOptions {
    /// Makes sure the notification service exists before the engine starts.
    std::function<void()> ensureNotificationService;
    /// Releases an answer whose call never became active.
    std::chrono::milliseconds answerGuard{10000};
    /// How long a "Failed: ..." transfer text stays.
    std::chrono::milliseconds transferFailureShown{3000};
    /// Server call uuid lookup: wait before the first attempt, and between attempts.
    std::chrono::milliseconds uuidFirstWait{500};
    std::chrono::milliseconds uuidRetryWait{1000};
    int uuidAttempts = 5;
    /// Settling time after switching the speakerphone, and before its retry.
    std::chrono::milliseconds speakerSettle{100};
    std::chrono::milliseconds speakerRetrySettle{50};
};

class SipController : public StateNotifier<SipState> {
    Q_OBJECT
public:
    SipController(SipControllerDeps deps, SipControllerOptions options = {}, QObject *parent = nullptr);
    /// Engine and configuration only (no ringtones, reports or quality).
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
    /// True when the speakerphone was switched.
    QCoro::Task<bool> toggleSpeaker();
    void sendDtmf(const QString &key);

    // --- transfer and conference ------------------------------------------------
    /// True when the transfer was handed to the network (REFER or DTMF fallback).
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

    bool silentReconnect() const { return m_silentReconnect; }
    bool answerInFlight() const { return m_answerInFlight; }
    bool fetchingServerCallUuid() const { return m_fetchingServerCallUuid; }

private:
    void wireEngine();
    void onStatusChanged(SipConnectionStatus status, std::optional<QString> errorText);
    void publishStatus(SipConnectionStatus status, std::optional<QString> errorText);
    void onIncomingCall(const CallSession &session);
    void onCallStateChanged(const CallSession &engineSession);
    void onTransferProgress(const QString &text);
    void onTransferComplete();
    void onTransferFailed(const QString &text);
    void onAnswerGuardFired();
    void clearCallState();
    void playRingtone(RingtoneType type);
    void stopRingtone();
    QCoro::Task<> fetchServerCallUuid(QString callId);
    QCoro::Task<> reportCallAnswered(CallSession session);
    void startQualityMonitoring(const CallSession &session);
    void stopQualityMonitoring();
    void startTransfer(const QString &text);
    void resetTransfer();

    std::shared_ptr<SipService> _sipService;
    std::shared_ptr<WebrtcRepository> _webrtcRepository;
    std::shared_ptr<RingtoneService> _ringtoneService;
    std::shared_ptr<CallControlApi> _callControlApi;
    std::shared_ptr<CallQualityMonitor> _qualityMonitor;
    std::shared_ptr<SecureStorageService> _secureStorage;
    std::shared_ptr<CallQualityNotifier> _qualityMetrics;
    SipControllerOptions m_options;

    bool m_silentReconnect = false;
    bool m_answerInFlight = false;
    QTimer m_answerGuardTimer;
    std::optional<QString> m_lastIncomingCallId;
    bool m_fetchingServerCallUuid = false;
    quint64 m_uuidLookup = 0;  // number of the newest lookup
    QTimer m_transferFailureTimer;
};

} // namespace corvane
