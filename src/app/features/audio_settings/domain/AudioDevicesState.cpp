/*
 * Decides which device id stays selected when a fresh list arrives.
 */
#include "features/audio_settings/domain/AudioDevicesState.h"

#include <algorithm>

namespace corvane {

std::optional<QString> reconcileSelection(const std::optional<QString> &selected, const QList<AudioDevice> &devices) {
    if (devices.isEmpty())
        return selected;
    const bool listed = selected && std::any_of(devices.begin(), devices.end(),
                                                [&](const AudioDevice &d) { return d.id == *selected; });
    // With a and b listed, a selection of c, or none, becomes a.
    return listed ? selected : std::optional<QString>(devices.first().id);
}

} // namespace corvane
