#pragma once
// webrtcbin's get-stats reply -> W3C-shaped reports.

#include <corvane/sip/MediaSession.h>

#include <gst/gst.h>

namespace corvane::media::detail {

/// One report per stats structure; keys are camel-cased ("packets-received"
/// -> "packetsReceived"), "type" is the structure's name and RTP reports
/// carry "kind" ("audio": sessions here carry audio only). An SSRC that sent
/// no RTP (RTCP only) gets no inbound-rtp report.
QList<corvane::sip::StatsReport> mapStats(const GstStructure *reply);

} // namespace corvane::media::detail
