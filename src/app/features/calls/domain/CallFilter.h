#pragma once
// The history filters: four values for the full history screen, two for the
// narrow desktop panel. Each screen keeps its choice in a small holder that
// lives as long as the process; filtering never triggers a request.

#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "core/platform/StateNotifier.h"
#include "features/calls/data/CallRecord.h"

#include <QList>

namespace corvane {

enum class MobileCallFilter { all, missed, incoming, outgoing };
enum class CallFilter { all, missed };

QString toString(MobileCallFilter filter);
QString toString(CallFilter filter);

/// The panel's two values select exactly what the screen's values of the same
/// name select.
MobileCallFilter toMobileCallFilter(CallFilter filter);

bool matchesFilter(const CallRecord &record, MobileCallFilter filter);
/// The records the filter keeps, in their order.
QList<CallRecord> applyFilter(const QList<CallRecord> &records, MobileCallFilter filter);

class MobileCallFilterNotifier : public StateNotifier<MobileCallFilter> {
    Q_OBJECT
public:
    explicit MobileCallFilterNotifier(QObject *parent = nullptr) : StateNotifier(MobileCallFilter::all, parent) {}
    void setFilter(MobileCallFilter filter) { setState(filter); }
};

class CallFilterNotifier : public StateNotifier<CallFilter> {
    Q_OBJECT
public:
    explicit CallFilterNotifier(QObject *parent = nullptr) : StateNotifier(CallFilter::all, parent) {}
    void setFilter(CallFilter filter) { setState(filter); }
};

inline const Provider<MobileCallFilterNotifier> mobileCallFilterProvider{
    QStringLiteral("mobileCallFilterProvider"), [](Ref &) { return makeQObject<MobileCallFilterNotifier>(); }};

inline const Provider<CallFilterNotifier> callFilterProvider{
    QStringLiteral("callFilterProvider"), [](Ref &) { return makeQObject<CallFilterNotifier>(); }};

} // namespace corvane
