/*
 * Compares each published telephony state with the call remembered in m_connected and starts or
 * stops the server-side work on a change. A newly connected call passes through connected(), which
 * starts the id lookup, the answered report and the sampling. When the lookup publishes an id
 * through the controller, the resulting state change leads back to follow() and runs connected()
 * once more under the new id. The coroutines outlive single state changes, so they recheck the
 * object and the lookup number after waiting.
 */
#include "features/sip/services/CallServerReports.h"

#include "core/error/ErrorHandler.h"
#include "core/storage/SecureStorageService.h"
#include "core/utils/Logging.h"
#include "features/sip/data/CallControlApi.h"
#include "features/sip/data/SipService.h"
#include "features/sip/presentation/SipController.h"
#include "features/sip/services/CallQualityMonitor.h"

#include <QCoroTimer>
#include <QPointer>

namespace corvane {

namespace {

void sipInfo(const QString &text) { qCInfo(lcSip).noquote() << text; }
void sipWarn(const QString &text) { qCWarning(lcSip).noquote() << text; }

} // namespace

CallServerReports::CallServerReports(CallServerReportsDeps deps, CallServerReportsOptions options, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_options(options) {
    connect(m_deps.controller.get(), &StateNotifierBase::stateChanged, this, &CallServerReports::follow);
    // Picks up a call that was already connected before this object subscribed.
    follow();
}

CallServerReports::~CallServerReports() = default;

bool CallServerReports::isCurrent(const QString &callId) const {
    const auto &current = m_deps.controller->state().currentSession;
    return current && current->id == callId;
}

void CallServerReports::follow() {
    const SipState &state = m_deps.controller->state();
    const std::optional<CallSession> &current = state.currentSession;

    // A consultation call that ends takes the sampling with it.
    const std::optional<QString> consultId =
        state.consultSession ? std::optional(state.consultSession->id) : std::nullopt;
    // Also true when one consultation call was replaced by another, since the ids then differ.
    const bool consultEnded = m_consultId && m_consultId != consultId;
    m_consultId = consultId;

    // The controller's state and the engine must agree on the current call, because the sampling
    // takes its session from the engine.
    const bool connectedNow = current && current->status == CallStatus::active
                              && m_deps.sipService->currentCallId() == current->id;
    if (connectedNow) {
        const bool sameCall = m_connected && m_connected->id == current->id;
        // Has to be worked out before m_connected is overwritten below, as it compares the
        // previous state (no server id) with the new one (id present).
        const bool uuidLearnt = sameCall && !m_connected->serverCallUuid && current->serverCallUuid;
        m_connected = *current;
        if (!sameCall || uuidLearnt)
            connected(*current);
        return;
    }
    // The followed call is still there but not connected right now, because its status is neither
    // active nor ended or the engine is on another call. m_connected is kept, so its return to
    // active does not count as a new connection.
    const bool stillUp = current && m_connected && current->id == m_connected->id
                         && current->status != CallStatus::ended;
    if (!stillUp) {
        if (m_connected || consultEnded)
            stopQualityMonitoring();
        m_connected.reset();
        if (!current) {
            m_lookupFor.reset();
            // A new number makes a lookup that is still waiting give up at its next check.
            ++m_uuidLookup;
            // While a consultation call exists, the ids already assigned are still needed to tell
            // the two calls apart.
            if (!state.consultSession) {
                m_answeredReported.clear();
                m_uuidOf.clear();
            }
        }
    } else if (consultEnded) {
        stopQualityMonitoring();
    }
}

// The call connected, or its server id became known: what is reported under
// the SIP call id goes to the server's id from then on.
void CallServerReports::connected(const CallSession &session) {
    if (session.serverCallUuid)
        m_uuidOf.insert(session.id, *session.serverCallUuid);
    else if (m_lookupFor != session.id) {
        auto lookup = fetchServerCallUuid(session.id);
        Q_UNUSED(lookup);
    }
    const QString reportedId = session.serverCallUuid ? *session.serverCallUuid : session.id;
    // The set holds the id used for the report, not the call. A call first reported under its SIP
    // id is therefore reported a second time once its server id is known, and not again after
    // that.
    if (session.direction == CallDirection::inbound && !m_answeredReported.contains(reportedId)) {
        // Recorded before the request is sent, so a failed report is not repeated on the next
        // state change.
        m_answeredReported.insert(reportedId);
        auto report = reportCallAnswered(session);
        Q_UNUSED(report);
    }
    // The monitor's start() first stops the running sampling, so after an id change the last
    // sample goes out under the old id and new ones under the server's.
    startQualityMonitoring(session);
}

// Asks the server repeatedly until it names an id that belongs to this call. With the default
// options the attempts come about 0.5, 1.5, 2.5, 3.5 and 4.5 seconds after the start, plus the
// time the requests take. The id is taken by value because the coroutine outlives the caller's
// session object.
QCoro::Task<> CallServerReports::fetchServerCallUuid(QString callId) {
    if (!m_deps.callControlApi)
        co_return;
    m_lookupFor = callId;
    const quint64 lookup = ++m_uuidLookup;  // the lookup of another call stops at its next step
    QPointer<CallServerReports> self(this);
    std::shared_ptr<CallControlApi> api = m_deps.callControlApi;
    const int attempts = m_options.uuidAttempts;
    const std::chrono::milliseconds firstWait = m_options.uuidFirstWait;
    const std::chrono::milliseconds retryWait = m_options.uuidRetryWait;

    // self is tested first, since the other two conditions read members of this object.
    const auto stillWanted = [&] { return self && lookup == m_uuidLookup && isCurrent(callId); };
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (!stillWanted())
            break;
        if (attempt == 1) {
            co_await QCoro::sleepFor(firstWait);
            if (!self)
                co_return;
            if (!stillWanted())
                break;
        }
        std::optional<QString> uuid;
        // co_await is not allowed inside a catch block, so the exception is kept and dealt with
        // after it.
        std::exception_ptr failure;
        try {
            uuid = co_await api->getActiveCallUuid();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // key() returns the call that holds this id, or callId if none does. If call A already has
        // "u1" and the lookup for call B also gets "u1", the result is A, and the answer is
        // discarded and asked for again.
        if (uuid && !uuid->isEmpty() && m_uuidOf.key(*uuid, callId) != callId) {
            sipInfo(QStringLiteral("SIP: serverCallUuid %1 is the other call's, not %2's (attempt %3)")
                        .arg(*uuid, callId)
                        .arg(attempt));
            uuid.reset();
        }
        if (uuid && !uuid->isEmpty()) {
            // The call may have changed during the request. The loop ends either way, but only a
            // current call gets the id.
            if (stillWanted()) {
                sipInfo(QStringLiteral("SIP: Got serverCallUuid: %1 (attempt %2)").arg(*uuid).arg(attempt));
                m_deps.controller->setServerCallUuid(callId, *uuid);  // follow() reports under it
            }
            break;
        }
        if (attempt == attempts)
            break;
        if (failure) {
            sipWarn(QStringLiteral("Failed to fetch serverCallUuid (attempt %1): %2").arg(attempt).arg(ErrorHandler::message(failure)));
        } else {
            sipInfo(QStringLiteral("SIP: serverCallUuid not available yet, retrying in 1s (attempt %1/%2)")
                        .arg(attempt)
                        .arg(attempts));
        }
        co_await QCoro::sleepFor(retryWait);
        if (!self)
            co_return;
    }
    // An overtaken lookup must not clear the marker that now belongs to the newer one.
    if (self && lookup == m_uuidLookup)
        m_lookupFor.reset();
}

// Sends the report under the server's id if the session has one, otherwise under the SIP id.
// Failures are logged and not retried.
QCoro::Task<> CallServerReports::reportCallAnswered(CallSession session) {
    if (!m_deps.callControlApi || !m_deps.secureStorage)
        co_return;
    QPointer<CallServerReports> self(this);
    std::shared_ptr<CallControlApi> api = m_deps.callControlApi;
    std::shared_ptr<SecureStorageService> storage = m_deps.secureStorage;
    const QString callId = session.serverCallUuid ? *session.serverCallUuid : session.id;
    if (callId.isEmpty())
        co_return;
    try {
        const std::optional<QString> deviceId = co_await storage->getDeviceId();
        if (!self || !deviceId || deviceId->isEmpty())
            co_return;
        co_await api->reportCallAnswered(callId, *deviceId);
        if (!self)
            co_return;
        sipInfo(QStringLiteral("SIP: Reported call answered to backend (callUuid: %1)").arg(callId));
    } catch (...) {
        if (self)
            sipWarn(QStringLiteral("SIP: Failed to report call answered: ") + ErrorHandler::message(std::current_exception()));
    }
}

void CallServerReports::startQualityMonitoring(const CallSession &session) {
    if (!m_deps.qualityMonitor)
        return;
    const QString callId = session.serverCallUuid ? *session.serverCallUuid : session.id;
    if (callId.isEmpty())
        return;
    sip::MediaSession *peerConnection = m_deps.sipService->currentPeerConnection();
    if (!peerConnection)
        return;
    // A weak pointer keeps the monitor's callback from extending the notifier's life. Samples
    // arriving after it is gone are ignored.
    std::weak_ptr<CallQualityNotifier> metrics = m_deps.qualityMetrics;
    m_deps.qualityMonitor->onMetrics = [metrics](const QualityMetrics &sample) {
        if (auto notifier = metrics.lock())
            notifier->update(sample);
    };
    m_deps.qualityMonitor->start(callId, peerConnection);
}

void CallServerReports::stopQualityMonitoring() {
    if (m_deps.qualityMonitor)
        m_deps.qualityMonitor->stop();
}

} // namespace corvane
