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
    return reports;
}

} // namespace corvane::media::detail
