// webrtcbin's get-stats reply mapped to W3C-shaped reports.

#include "StatsMapper.h"

#include <QTest>

using namespace corvane::media;

namespace {

// One field of the reply built by reply(). The entry holds a raw pointer, and reply() frees it, so
// a structure must not be listed twice or used afterwards.
struct Entry {
    const char *field;
    GstStructure *stats;
};

// The id and remote-id are built from the SSRC in the same pattern that remoteOutbound() uses, so
// two structures made with the same SSRC point at each other.
GstStructure *inbound(guint ssrc, guint64 packets)
{
    const std::string id = "rtp-inbound-stream-stats_" + std::to_string(ssrc);
    const std::string remote = "rtp-remote-outbound-stream-stats_" + std::to_string(ssrc);
    return gst_structure_new("inbound-rtp", "id", G_TYPE_STRING, id.c_str(), "ssrc", G_TYPE_UINT, ssrc,
                             "packets-received", G_TYPE_UINT64, packets, "remote-id", G_TYPE_STRING, remote.c_str(),
                             nullptr);
}

// It has no packets-received field, which is why its line in summary() ends in a space.
GstStructure *remoteOutbound(guint ssrc)
{
    const std::string id = "rtp-remote-outbound-stream-stats_" + std::to_string(ssrc);
    const std::string local = "rtp-inbound-stream-stats_" + std::to_string(ssrc);
    return gst_structure_new("remote-outbound-rtp", "id", G_TYPE_STRING, id.c_str(), "ssrc", G_TYPE_UINT, ssrc,
                             "local-id", G_TYPE_STRING, local.c_str(), nullptr);
}

// Takes over the structures in the entries; the caller frees the returned one.
GstStructure *reply(std::initializer_list<Entry> entries)
{
    GstStructure *r = gst_structure_new_empty("application/x-webrtc-stats");
    for (const Entry &e : entries) {
        // Setting a boxed structure stores a copy, so the original has to be freed here or it
        // would leak.
        gst_structure_set(r, e.field, GST_TYPE_STRUCTURE, e.stats, nullptr);
        gst_structure_free(e.stats);
    }
    return r;
}

// Gives one "type ssrc packets" line per report; a missing value becomes an empty string.
QStringList summary(const QList<corvane::sip::StatsReport> &reports)
{
    QStringList out;
    for (const auto &r : reports) {
        out << r.type + u' ' + r.values.value(QStringLiteral("ssrc")).toString() + u' '
                   + r.values.value(QStringLiteral("packetsReceived")).toString();
    }
    // Sorting keeps the comparison independent of the order in which the mapper returns the
    // reports.
    out.sort();
    return out;
}

} // namespace

class TestMediaStats : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // GStreamer registers its structure type during initialisation, so this must come before any
    // case builds a reply.
    void initTestCase() { gst_init(nullptr, nullptr); }

    void keysAreCamelCasedAndRtpReportsCarryKind()
    {
        GstStructure *r = reply({{"in", inbound(7, 12)}});
        const auto reports = detail::mapStats(r);
        // The reply is freed before the reports are read, so they must not point into it.
        gst_structure_free(r);
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.first().id, QStringLiteral("rtp-inbound-stream-stats_7"));
        QCOMPARE(reports.first().values.value(QStringLiteral("packetsReceived")).toULongLong(), 12u);
        QCOMPARE(reports.first().values.value(QStringLiteral("kind")).toString(), QStringLiteral("audio"));
        QCOMPARE(reports.first().values.value(QStringLiteral("type")).toString(), QStringLiteral("inbound-rtp"));
    }

    // A peer that reports RTCP from an SSRC that sends no RTP (a browser whose
    // sender is inactive during hold) must not show up as a second, empty
    // inbound stream next to the real one.
    void anSsrcWithoutRtpIsNoInboundStream()
    {
        // SSRC 1 has received 263 packets and SSRC 2 none. Both halves of the second pair must
        // vanish, the remote-outbound report as well as the inbound one.
        GstStructure *r = reply({{"a", inbound(1, 263)},
                                 {"b", remoteOutbound(1)},
                                 {"c", inbound(2, 0)},
                                 {"d", remoteOutbound(2)}});
        const auto reports = detail::mapStats(r);
        gst_structure_free(r);
        QCOMPARE(summary(reports), (QStringList{QStringLiteral("inbound-rtp 1 263"), QStringLiteral("remote-outbound-rtp 1 ")}));
    }
};

QTEST_GUILESS_MAIN(TestMediaStats)
#include "tst_media_stats.moc"
