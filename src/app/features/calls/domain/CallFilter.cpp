/*
 * Decides which call records a history filter keeps. The panel's filter is first mapped to the
 * screen's, so one set of rules serves both, and applyFilter runs the per-record test over a list
 * without changing it.
 */
#include "features/calls/domain/CallFilter.h"

namespace corvane {

QString toString(MobileCallFilter filter) {
    switch (filter) {
    case MobileCallFilter::all:
        return QStringLiteral("all");
    case MobileCallFilter::missed:
        return QStringLiteral("missed");
    case MobileCallFilter::incoming:
        return QStringLiteral("incoming");
    case MobileCallFilter::outgoing:
        return QStringLiteral("outgoing");
    }
    return {};
}

QString toString(CallFilter filter) { return toString(toMobileCallFilter(filter)); }

MobileCallFilter toMobileCallFilter(CallFilter filter) {
    // Anything but missed maps to all, so a value added to CallFilter would show every call until
    // it is mapped here.
    return filter == CallFilter::missed ? MobileCallFilter::missed : MobileCallFilter::all;
}

bool matchesFilter(const CallRecord &record, MobileCallFilter filter) {
    switch (filter) {
    case MobileCallFilter::all:
        return true;
    case MobileCallFilter::missed:
        return CallRecordX::isMissed(record);
    case MobileCallFilter::incoming:
        return CallRecordX::isInbound(record);
    case MobileCallFilter::outgoing:
        return CallRecordX::isOutbound(record);
    }
    // Reached only by a value outside the enumeration; such a filter keeps no call.
    return false;
}

QList<CallRecord> applyFilter(const QList<CallRecord> &records, MobileCallFilter filter) {
    if (filter == MobileCallFilter::all)
        return records;
    QList<CallRecord> out;
    for (const CallRecord &record : records) {
        if (matchesFilter(record, filter))
            out.append(record);
    }
    return out;
}

} // namespace corvane
