#include "features/audio_settings/domain/AudioDevicesState.h"

#include <algorithm>

namespace corvane {

AudioDevicesState AudioDevicesState::copyWith(Changes changes) const {
    AudioDevicesState next = *this;
    if (changes.inputDevices)
        next.inputDevices = std::move(*changes.inputDevices);
    if (changes.outputDevices)
        next.outputDevices = std::move(*changes.outputDevices);
    if (changes.selectedInputId)
        next.selectedInputId = std::move(changes.selectedInputId);
    if (changes.selectedOutputId)
        next.selectedOutputId = std::move(changes.selectedOutputId);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.isTestingMic)
        next.isTestingMic = *changes.isTestingMic;
    if (changes.isTestingSpeakers)
        next.isTestingSpeakers = *changes.isTestingSpeakers;
    if (changes.micLevel)
        next.micLevel = *changes.micLevel;
    next.error = std::move(changes.error);
    return next;
}

std::optional<QString> reconcileSelection(const std::optional<QString> &selected, const QList<AudioDevice> &devices) {
    if (devices.isEmpty())
        return selected;
    const bool listed = selected && std::any_of(devices.begin(), devices.end(),
                                                [&](const AudioDevice &d) { return d.id == *selected; });
    return listed ? selected : std::optional<QString>(devices.first().id);
}

} // namespace corvane
