#include "features/sip/presentation/SipController.h"

#include "core/error/AppException.h"
#include "core/utils/Logging.h"
#include "features/sip/data/SipService.h"
#include "features/webrtc_config/data/WebrtcRepository.h"

#include <QPointer>

namespace corvane {

namespace {

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

SipController::SipController(std::shared_ptr<SipService> sipService, std::shared_ptr<WebrtcRepository> webrtcRepository,
                             SipControllerOptions options, QObject *parent)
    : StateNotifier<SipState>(SipState{}, parent), _sipService(std::move(sipService)),
      _webrtcRepository(std::move(webrtcRepository)), m_options(std::move(options)) {
    m_answerGuardTimer.setSingleShot(true);
    _sipService->onStatusChanged = [this](SipConnectionStatus status, std::optional<QString> text) {
        onStatusChanged(status, std::move(text));
    };
}

SipController::~SipController() { _sipService->onStatusChanged = nullptr; }

QCoro::Task<> SipController::initialize() {
    QPointer<SipController> self(this);
    std::exception_ptr failure;
    try {
        const TelephonyConfigResponse config = co_await _webrtcRepository->fetchTelephonyConfig();
        if (!self)
            co_return;
        if (m_options.ensureNotificationService)
            m_options.ensureNotificationService();
        const SipConfigData &sip = config.sipConfig;
        co_await _sipService->initialize(sip.ice.servers, sip.sip, sip.websocket.url);
        if (!self)
            co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self)
        co_return;
    m_silentReconnect = false;
    m_answerInFlight = false;
    m_answerGuardTimer.stop();
    const QString text = errorText(failure);
    qCWarning(lcSip).noquote() << QLatin1String(kSipPrefix) + QStringLiteral("Failed to initialize SIP: ") + text;
    SipStateChanges changes;
    changes.status = SipConnectionStatus::error;
    changes.errorMessage = text;
    changes.isAnswering = false;
    update(changes);
}

QCoro::Task<> SipController::ensureConnected() {
    const SipConnectionStatus engine = _sipService->status();
    if (engine == SipConnectionStatus::registered) {
        if (state().status != SipConnectionStatus::registered) {
            SipStateChanges changes;
            changes.status = SipConnectionStatus::registered;
            update(changes);
        }
        co_return;
    }
    if (engine == SipConnectionStatus::connecting || engine == SipConnectionStatus::connected)
        co_return;
    if (state().hasActiveCall())
        co_return;
    m_silentReconnect = true;
    co_await initialize();
}

QCoro::Task<> SipController::disconnect() { co_await _sipService->disconnect(); }

void SipController::onStatusChanged(SipConnectionStatus status, std::optional<QString> errorText) {
    if (m_silentReconnect) {
        if (status != SipConnectionStatus::registered && status != SipConnectionStatus::error)
            return;
        m_silentReconnect = false;
    }
    publishStatus(status, std::move(errorText));
}

void SipController::publishStatus(SipConnectionStatus status, std::optional<QString> errorText) {
    SipState next = state();
    next.status = status;
    next.errorMessage = std::move(errorText);  // as received: no text clears the old one
    setState(std::move(next));
}

} // namespace corvane
