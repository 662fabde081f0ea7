#pragma once
// Helpers shared by the media engine tests: SDP steps run to their callback,
// statistics read synchronously, and what the far end received.

#include <corvane/sip/MediaSession.h>

#include <QTest>

#include <functional>
#include <optional>

namespace corvane::test {

/// Runs one asynchronous SDP step and waits for its callback.
inline sip::SdpResult runSdp(const std::function<void(sip::SdpCallback)> &step, int timeoutMs = 10000)
{
    std::optional<sip::SdpResult> result;
    step([&result](const sip::SdpResult &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs))
        return sip::SdpResult{false, {}, QStringLiteral("timed out")};
    return *result;
}

inline QList<sip::StatsReport> statsOf(sip::MediaSession *session)
{
    std::optional<QList<sip::StatsReport>> result;
    session->getStats([&result](const QList<sip::StatsReport> &r) { result = r; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 3000))
        qWarning() << "statistics timed out";
    return result.value_or(QList<sip::StatsReport>{});
}

/// The first report of `type`; for RTP reports, the first audio one.
inline std::optional<sip::StatsReport> findReport(const QList<sip::StatsReport> &reports, const QString &type)
{
    for (const sip::StatsReport &r : reports) {
        if (r.type == type && (!type.endsWith(QLatin1String("-rtp")) || r.values.value("kind") == "audio"))
            return r;
    }
    return std::nullopt;
}

inline qint64 packetsReceived(sip::MediaSession *session)
{
    const auto inbound = findReport(statsOf(session), QStringLiteral("inbound-rtp"));
    return inbound ? inbound->values.value("packetsReceived").toLongLong() : 0;
}

/// Average inbound payload per packet over the next 25 packets or more:
/// Opus carries a tone in well over 40 bytes a packet and silence in a few.
/// 0 when fewer than 25 packets arrive within `windowMs`.
inline double bytesPerPacket(sip::MediaSession *session, int windowMs = 5000)
{
    auto sample = [session] {
        const auto inbound = findReport(statsOf(session), QStringLiteral("inbound-rtp"));
        return inbound ? std::pair(inbound->values.value("bytesReceived").toDouble(),
                                   inbound->values.value("packetsReceived").toDouble())
                       : std::pair(0.0, 0.0);
    };
    const auto before = sample();
    if (!QTest::qWaitFor([&] { return sample().second > before.second + 25; }, windowMs))
        return 0.0;
    const auto after = sample();
    return after.second > before.second ? (after.first - before.first) / (after.second - before.second) : 0.0;
}

} // namespace corvane::test
