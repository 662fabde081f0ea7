#pragma once
// Feeds the signed-in frame's CallStateFeed from the published SipState.

#include "core/platform/Container.h"
#include "features/app_shell/presentation/CallNavigation.h"
#include "features/sip/domain/SipState.h"

namespace corvane {

/// What the frame's navigation needs of a telephony state.
CallStateView toCallStateView(const SipState &state);

/// Publishes every SipController state to callStateFeedProvider (the current
/// one at once) for as long as the returned subscription lives.
[[nodiscard]] Subscription bindCallStateFeed(Container &container);

} // namespace corvane
