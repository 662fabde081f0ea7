/*
 * Keeps a view's two inputs, the calls holder and the filter, current through container
 * subscriptions and reports a change of either with one signal. Both filter sources end up as a
 * MobileCallFilter, so filteredCalls needs one set of rules; it works out its list anew at each
 * call.
 */
#include "features/calls/domain/RecentCallsFollower.h"

namespace corvane {

RecentCallsFollower::RecentCallsFollower(Container &container, FilterSource source, QObject *parent)
    : QObject(parent) {
    m_callsSubscription = container.listen(recentCallsProvider, [this](const std::shared_ptr<RecentCallsNotifier> &calls) {
        m_calls = calls;
        Q_EMIT changed();
    });
    // No one can be connected to `changed` during construction, so an owner must read the starting
    // state itself.
    m_calls = container.read(recentCallsProvider);
    if (source == FilterSource::historyScreen) {
        m_filterSubscription =
            container.listen(mobileCallFilterProvider, [this](const std::shared_ptr<MobileCallFilterNotifier> &holder) {
                m_filter = holder->state();
                Q_EMIT changed();
            });
        m_filter = container.read(mobileCallFilterProvider)->state();
    } else {
        m_filterSubscription = container.listen(callFilterProvider, [this](const std::shared_ptr<CallFilterNotifier> &holder) {
            m_filter = toMobileCallFilter(holder->state());
            Q_EMIT changed();
        });
        m_filter = toMobileCallFilter(container.read(callFilterProvider)->state());
    }
}

const RecentCallsState &RecentCallsFollower::state() const {
    // Static because the caller gets a reference, which must stay valid after this call returns.
    static const RecentCallsState none;
    return m_calls ? m_calls->state() : none;
}

QList<CallRecord> RecentCallsFollower::filteredCalls() const { return applyFilter(state().calls, m_filter); }

} // namespace corvane
