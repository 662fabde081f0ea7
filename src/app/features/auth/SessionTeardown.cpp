#include "features/auth/AuthProviders.h"

namespace corvane {

SessionTeardown makeSessionTeardown(Container &container) {
    Q_UNUSED(container);
    SessionTeardown teardown;
    // Filled in by the real-time channel, telephony and push services; until
    // then each step is absent and skipped.
    return teardown;
}

} // namespace corvane
