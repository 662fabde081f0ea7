/*
 * Computes a capped exponential reconnect delay.
 */
#include "corvane/pusher/PusherOptions.h"

#include <algorithm>

namespace corvane::pusher {

std::chrono::milliseconds reconnectDelay(const PusherOptions &options, int attempt)
{
    const auto base = std::max(options.reconnectBaseDelay, std::chrono::milliseconds(0));
    const auto cap = std::max(options.reconnectMaxDelay, base);
    auto delay = base;
    // Base 1 s, cap 5 s, attempt 3: 2, 4, 8, returned as 5.
    for (int i = 0; i < attempt && delay < cap; ++i)
        delay *= 2;
    return std::min(delay, cap);
}

} // namespace corvane::pusher
