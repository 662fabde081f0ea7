#pragma once
// What a view of the recent calls follows: the current recent-calls holder
// (also across its rebuild at sign-out) and the filter holder of the view.
// Every list of calls reads both through one follower and updates itself on
// `changed`.

#include "core/platform/Container.h"
#include "features/calls/domain/CallFilter.h"
#include "features/calls/domain/RecentCallsNotifier.h"

#include <QObject>

#include <functional>
#include <memory>

namespace corvane {

class RecentCallsFollower : public QObject {
    Q_OBJECT
public:
    /// Which filter holder the view follows: the full screen's four filters
    /// or the desktop panel's two.
    enum class FilterSource { historyScreen, desktopPanel };

    RecentCallsFollower(Container &container, FilterSource source, QObject *parent = nullptr);

    /// The current holder; null only while the container has none.
    const std::shared_ptr<RecentCallsNotifier> &calls() const { return m_calls; }
    /// The holder's state, or an empty state without a holder.
    const RecentCallsState &state() const;
    MobileCallFilter filter() const { return m_filter; }
    /// The loaded calls the filter keeps, in the server's order.
    QList<CallRecord> filteredCalls() const;

Q_SIGNALS:
    /// The holder, its state or the filter changed.
    void changed();

private:
    std::shared_ptr<RecentCallsNotifier> m_calls;
    MobileCallFilter m_filter = MobileCallFilter::all;
    Subscription m_callsSubscription;
    Subscription m_filterSubscription;
};

} // namespace corvane
