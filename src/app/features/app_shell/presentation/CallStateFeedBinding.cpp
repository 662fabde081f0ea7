/*
 * Reduces each telephony state to the few fields navigation needs and pushes it into the feed,
 * which drops states equal to the last one.
 */
#include "features/app_shell/presentation/CallStateFeedBinding.h"

#include "features/app_shell/AppShellProviders.h"
#include "features/sip/SipProviders.h"

namespace corvane {

CallStateView toCallStateView(const SipState &state) {
    CallStateView view;
    // Without a session the optional stays empty, which navigation reads as no call.
    if (state.currentSession) {
        view.currentSession = CallSessionView{state.currentSession->id,
                                              state.currentSession->direction == CallDirection::inbound,
                                              toString(state.currentSession->status)};
    }
    view.isAnswering = state.isAnswering;
    view.hasActiveCall = state.hasActiveCall();
    return view;
}

Subscription bindCallStateFeed(Container &container) {
    auto feed = container.read(callStateFeedProvider);
    feed->publish(toCallStateView(container.read(sipControllerProvider)->state()));
    // The callback owns a share of the feed, so the feed lives at least as long as the callback.
    return container.listen(sipControllerProvider, [feed](const std::shared_ptr<SipController> &controller) {
        feed->publish(toCallStateView(controller->state()));
    });
}

} // namespace corvane
