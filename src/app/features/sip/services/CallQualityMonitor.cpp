/*
 * Turns cumulative call statistics into per-interval quality figures and passes them on. One timer
 * starts a collection coroutine, which stores its result in m_lastSample, and a second timer reads
 * that member for the server, so a report carries whatever was collected last. The packet counters
 * of the previous round are kept between collections because loss is computed from differences.
 * start() must come first, since without a session a collection returns at once and without a call
 * id no report is sent.
 */
#include "features/sip/services/CallQualityMonitor.h"

#include "core/utils/Logging.h"
#include "features/sip/data/CallControlApi.h"

#include <QCoroSignal>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

void qualityLog(const QString &text) { qCInfo(lcCallQuality).noquote() << QLatin1String(kCallQualityPrefix) + text; }
void qualityWarn(const QString &text) { qCWarning(lcCallQuality).noquote() << QLatin1String(kCallQualityPrefix) + text; }

/// Delivers the statistics callback as a signal, so a collection can wait
/// for it with a time limit.
class StatsRequest : public QObject {
    Q_OBJECT
public:
    QList<sip::StatsReport> reports;
    // Stays true after done() was emitted, so a reply that arrives before anyone waits for the
    // signal is still noticed.
    bool finished = false;
Q_SIGNALS:
    void done();
};

// Goes through double because the values may be stored as floating point. A missing key gives 0.
qint64 count(const QVariantMap &values, const char *key) {
    return static_cast<qint64>(values.value(QLatin1String(key)).toDouble());
}

double real(const QVariantMap &values, const char *key) { return values.value(QLatin1String(key)).toDouble(); }

bool isAudio(const QVariantMap &values) { return values.value(QStringLiteral("kind")).toString() == QLatin1String("audio"); }

} // namespace

CallQualityMonitor::CallQualityMonitor(std::shared_ptr<CallControlApi> api, CallQualityMonitorOptions options,
                                       QObject *parent)
    : QObject(parent), m_api(std::move(api)), m_options(options) {
    m_collectTimer.setInterval(m_options.collectInterval);
    m_reportTimer.setInterval(m_options.reportInterval);
    connect(&m_collectTimer, &QTimer::timeout, this, [this] {
        // QCoro tasks begin running when called and carry on after the returned object is dropped,
        // so the collection survives the end of this lambda.
        auto collection = _collectStats();
        Q_UNUSED(collection);
    });
    connect(&m_reportTimer, &QTimer::timeout, this, &CallQualityMonitor::_reportToBackend);
}

// Sends no final report: only stop() does that.
CallQualityMonitor::~CallQualityMonitor() {
    m_collectTimer.stop();
    m_reportTimer.stop();
}

void CallQualityMonitor::start(const QString &callId, sip::MediaSession *peerConnection) {
    stop();
    m_peerConnection = peerConnection;
    m_callId = callId;
    // The counters belong to one session, so the first sample of a call measures loss from zero.
    m_previousReceived = 0;
    m_previousLost = 0;
    qualityLog(QStringLiteral("Started for call ") + callId);
    m_collectTimer.start();
    m_reportTimer.start();
}

void CallQualityMonitor::stop() {
    m_collectTimer.stop();
    m_reportTimer.stop();
    m_peerConnection.clear();
    // The report needs both the call id and the last sample, so it goes out before they are reset.
    // A second stop() finds no id and sends nothing.
    if (m_callId) {
        _reportToBackend();
        qualityLog(QStringLiteral("Stopped for call ") + *m_callId);
    }
    m_callId.reset();
    m_lastSample = QualityMetrics{};
}

void CallQualityMonitor::_reportToBackend() {
    // A score of 0.0 means nothing was measured yet, because estimateMos() never returns less than
    // 1.0.
    if (!m_callId || m_lastSample.mosScore == 0.0 || !m_api)
        return;
    // The values are taken now: a report sent by stop() carries the sample
    // from before the reset.
    auto report = m_api->reportCallQuality(*m_callId, m_lastSample);
    Q_UNUSED(report);
}

// Subtracts a delay penalty and a loss penalty from 93.2 and maps the rating r to a score. With 10
// ms jitter, 40 ms latency and no loss, d is 70, the delay penalty 1.68, r 91.52 and the score
// about 4.37.
double CallQualityMonitor::estimateMos(double jitterMs, int latencyMs, double lossPercent) {
    const double d = latencyMs + 2.0 * jitterMs + 10.0;
    double id = 0.024 * d;
    // Delay above 120 costs extra: d = 220 gives 5.28 + 11 = 16.28.
    if (d > 120.0)
        id += 0.11 * (d - 120.0);
    // The loss penalty flattens as loss grows: 5 percent costs about 15.8, 25 percent 47.5.
    const double ie = 95.0 * lossPercent / (lossPercent + 25.0);
    const double r = std::clamp(93.2 - id - ie, 0.0, 100.0);
    const double mos = 1.0 + 0.035 * r + r * (r - 60.0) * (100.0 - r) * 7e-6;
    // The curve dips just below 1 for small ratings (about 0.99 at r = 5), hence the lower bound.
    return std::clamp(mos, 1.0, 5.0);
}

QCoro::Task<> CallQualityMonitor::_collectStats() {
    QPointer<sip::MediaSession> peerConnection = m_peerConnection;
    if (!peerConnection)
        co_return;
    QPointer<CallQualityMonitor> self(this);

    auto request = std::make_shared<StatsRequest>();
    // The callback holds only a guarded pointer, so a reply after the time limit, when the
    // coroutine has released the request, is dropped.
    QPointer<StatsRequest> target(request.get());
    const std::chrono::milliseconds limit = m_options.collectInterval;
    try {
        peerConnection->getStats([target](const QList<sip::StatsReport> &reports) {
            if (!target)
                return;
            target->reports = reports;
            target->finished = true;
            Q_EMIT target->done();
        });
    } catch (const std::exception &e) {
        qualityWarn(QStringLiteral("Stats collection error: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    // getStats() may answer before it returns. Waiting then would miss the signal and last the
    // full limit.
    if (!request->finished)
        co_await qCoro(request.get(), &StatsRequest::done, limit);
    // The monitor may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    if (!request->finished) {
        qualityWarn(QStringLiteral("Stats collection error: no statistics within %1 ms").arg(limit.count()));
        co_return;
    }

    qint64 received = 0, lost = 0, bytes = 0, sent = 0;
    double jitterMs = 0.0, rtt = 0.0;
    std::optional<QString> codec;
    for (const sip::StatsReport &report : request->reports) {
        const QVariantMap &v = report.values;
        if (report.type == QLatin1String("inbound-rtp") && isAudio(v)) {
            received = count(v, "packetsReceived");
            lost = count(v, "packetsLost");
            jitterMs = real(v, "jitter") * 1000.0;
            bytes = count(v, "bytesReceived");
        } else if (report.type == QLatin1String("outbound-rtp") && isAudio(v)) {
            sent = count(v, "packetsSent");
        } else if (report.type == QLatin1String("remote-inbound-rtp") && isAudio(v)) {
            rtt = real(v, "roundTripTime");
        } else if (report.type == QLatin1String("codec")) {
            const QString mime = v.value(QStringLiteral("mimeType")).toString();
            if (mime.startsWith(QLatin1String("audio/")))
                codec = mime.mid(6);
        }
    }

    // The cumulative loss count can go down, for instance through duplicate packets, and a
    // negative difference counts as no loss. Going from 1000 received and 10 lost to 1240 and 20
    // gives 10 / 250 = 4 percent.
    const qint64 deltaLost = std::max<qint64>(0, lost - m_previousLost);
    const qint64 deltaReceived = received - m_previousReceived;
    const qint64 total = deltaReceived > 0 ? deltaLost + deltaReceived : deltaLost;
    const double lossPercent = total < 1 ? 0.0 : double(deltaLost) / double(total) * 100.0;
    m_previousReceived = received;
    m_previousLost = lost;

    QualityMetrics sample;
    sample.jitterMs = jitterMs;
    sample.packetLossPercent = lossPercent;
    // Half the round trip stands for one direction: 0.08 s becomes 40 ms.
    sample.latencyMs = int(std::lround(rtt * 1000.0 / 2.0));
    sample.mosScore = estimateMos(jitterMs, sample.latencyMs, lossPercent);
    sample.packetsSent = sent;
    sample.packetsReceived = received;
    sample.packetsLost = lost;
    sample.bytesReceived = bytes;
    sample.codec = codec;
    m_lastSample = sample;
    if (onMetrics)
        onMetrics(sample);
    // The onMetrics handler may have deleted the monitor.
    if (!self)
        co_return;
    if (sample.mosScore > 0.0 && sample.mosScore < 3.0) {
        qualityWarn(QStringLiteral("Poor quality - MOS: %1, jitter: %2ms, loss: %3%")
                        .arg(sample.mosScore, 0, 'f', 1)
                        .arg(sample.jitterMs, 0, 'f', 0)
                        .arg(sample.packetLossPercent, 0, 'f', 1));
    }
}

} // namespace corvane

#include "CallQualityMonitor.moc"
