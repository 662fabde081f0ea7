#pragma once
// One sample of a call's audio quality, taken from the media statistics of
// its peer connection. The empty sample (every number 0, no codec) stands for
// "nothing measured yet".

#include <QString>

#include <optional>

namespace corvane {

struct QualityMetrics {
    double mosScore = 0.0;           ///< estimated MOS, 1.0 to 5.0; 0.0 when empty
    double jitterMs = 0.0;           ///< inbound audio jitter
    double packetLossPercent = 0.0;  ///< inbound loss over the last interval
    int latencyMs = 0;               ///< one-way delay estimate
    qint64 packetsSent = 0;          ///< outbound audio packets, cumulative
    qint64 packetsReceived = 0;      ///< inbound audio packets, cumulative
    qint64 packetsLost = 0;          ///< inbound audio packets lost, cumulative
    qint64 bytesReceived = 0;        ///< inbound audio bytes, cumulative
    std::optional<QString> codec;

    bool operator==(const QualityMetrics &) const = default;
};

} // namespace corvane
