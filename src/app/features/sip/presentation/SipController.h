#pragma once
// The state holder between the telephony engine and the rest of the program:
// it starts the engine from the server's configuration and publishes the
// connection status in SipState.
//
// This is its connection side (initialize, ensureConnected, disconnect and the
// status publication); the call operations follow.

#include "core/platform/StateNotifier.h"
#include "features/sip/domain/SipState.h"

#include <QCoroTask>
#include <QTimer>

#include <functional>
#include <memory>

namespace corvane {

class SipService;
class WebrtcRepository;

struct SipControllerOptions {
    /// Makes sure the notification service exists before the engine starts.
    std::function<void()> ensureNotificationService;
};

class SipController : public StateNotifier<SipState> {
    Q_OBJECT
public:
    SipController(std::shared_ptr<SipService> sipService, std::shared_ptr<WebrtcRepository> webrtcRepository,
                  SipControllerOptions options = {}, QObject *parent = nullptr);
    ~SipController() override;

    /// Fetches the telephony configuration and starts the engine; a failure is
    /// published as the error status, never thrown.
    QCoro::Task<> initialize();
    /// Cheap check on return to the foreground: reconnects silently when the
    /// engine is down and no call is connected.
    QCoro::Task<> ensureConnected();
    QCoro::Task<> disconnect();

    bool silentReconnect() const { return m_silentReconnect; }

private:
    void onStatusChanged(SipConnectionStatus status, std::optional<QString> errorText);
    void publishStatus(SipConnectionStatus status, std::optional<QString> errorText);
    void update(const SipStateChanges &changes) { setState(state().copyWith(changes)); }

    std::shared_ptr<SipService> _sipService;
    std::shared_ptr<WebrtcRepository> _webrtcRepository;
    SipControllerOptions m_options;
    bool m_silentReconnect = false;
    bool m_answerInFlight = false;
    QTimer m_answerGuardTimer;
};

} // namespace corvane
