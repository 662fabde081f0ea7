#include "StatsMapper.h"

#include "GstSupport.h"

namespace corvane::media::detail {

QList<corvane::sip::StatsReport> mapStats(const GstStructure *reply)
{
    QList<corvane::sip::StatsReport> reports;
    if (!reply)
        return reports;
    const int n = gst_structure_n_fields(reply);
    for (int i = 0; i < n; ++i) {
        const char *field = gst_structure_nth_field_name(reply, i);
        const GValue *value = gst_structure_get_value(reply, field);
        if (!GST_VALUE_HOLDS_STRUCTURE(value))
            continue;
        const GstStructure *s = gst_value_get_structure(value);
        corvane::sip::StatsReport report;
        report.type = QString::fromUtf8(gst_structure_get_name(s));
        report.values = structureValues(s);
        report.values.insert(QStringLiteral("type"), report.type);
        report.id = report.values.value(QStringLiteral("id"), QString::fromUtf8(field)).toString();
        if (report.type.endsWith(QLatin1String("-rtp")) && !report.values.contains(QStringLiteral("kind")))
            report.values.insert(QStringLiteral("kind"), QStringLiteral("audio"));
        reports.append(report);
    }

    // webrtcbin lists every SSRC it has heard of as an inbound stream, also one
    // that only sends RTCP (a browser whose sender is inactive, e.g. while we
    // hold it, reports from a separate SSRC). Such an entry counts zero packets
    // and would hide the real stream from readers that take "the" inbound-rtp:
    // an inbound stream exists once RTP arrived on it, so drop these and their
    // remote-outbound companions.
    QStringList silent;
    for (const corvane::sip::StatsReport &r : std::as_const(reports)) {
        if (r.type == QLatin1String("inbound-rtp") && r.values.value(QStringLiteral("packetsReceived")).toULongLong() == 0)
            silent << r.id;
    }
    if (!silent.isEmpty()) {
        reports.removeIf([&silent](const corvane::sip::StatsReport &r) {
            return (r.type == QLatin1String("inbound-rtp") && silent.contains(r.id))
                || (r.type == QLatin1String("remote-outbound-rtp")
                    && silent.contains(r.values.value(QStringLiteral("localId")).toString()));
        });
    }
    return reports;
}

} // namespace corvane::media::detail
