#pragma once
// Samples the audio statistics of the current call's peer connection, turns
// them into a QualityMetrics sample with a MOS estimate (a simplified E-model),
// hands every sample to `onMetrics` and reports the latest one to the server
// periodically and once more when monitoring stops.

#include "core/platform/StateNotifier.h"
#include "features/sip/domain/QualityMetrics.h"

#include <corvane/sip/MediaSession.h>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class CallControlApi;

struct CallQualityMonitorOptions {
    std::chrono::milliseconds collectInterval{5000};
    std::chrono::milliseconds reportInterval{10000};
};

class CallQualityMonitor : public QObject {
    Q_OBJECT
public:
    explicit CallQualityMonitor(std::shared_ptr<CallControlApi> api, CallQualityMonitorOptions options = {},
                                QObject *parent = nullptr);
    ~CallQualityMonitor() override;

    /// Stops any previous monitoring (with its final report), then samples
    /// `peerConnection` for `callId` until stop().
    void start(const QString &callId, sip::MediaSession *peerConnection);
    /// Cancels the timers, sends the last sample of the call (if there is one)
    /// and forgets the call.
    void stop();

    /// Called with every sample collected.
    std::function<void(const QualityMetrics &)> onMetrics;

    bool isMonitoring() const { return m_collectTimer.isActive(); }
    std::optional<QString> callId() const { return m_callId; }
    const QualityMetrics &lastSample() const { return m_lastSample; }

    /// One collection now (the collection timer runs it every interval).
    QCoro::Task<> _collectStats();
    /// Sends the last sample when a call is set and something was measured.
    void _reportToBackend();

    /// MOS from jitter (ms), one-way latency (ms) and loss (percent).
    static double estimateMos(double jitterMs, int latencyMs, double lossPercent);

private:
    std::shared_ptr<CallControlApi> m_api;
    CallQualityMonitorOptions m_options;
    QTimer m_collectTimer;
    QTimer m_reportTimer;
    QPointer<sip::MediaSession> m_peerConnection;
    std::optional<QString> m_callId;
    qint64 m_previousReceived = 0;
    qint64 m_previousLost = 0;
    QualityMetrics m_lastSample;
};

/// Holds the latest quality sample of the current call.
class CallQualityNotifier : public StateNotifier<QualityMetrics> {
    Q_OBJECT
public:
    explicit CallQualityNotifier(QObject *parent = nullptr) : StateNotifier<QualityMetrics>(QualityMetrics{}, parent) {}
    void update(const QualityMetrics &sample) { setState(sample); }
};

} // namespace corvane
