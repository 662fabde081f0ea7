#pragma once
// Container entries of the audio settings.

#include "core/CoreProviders.h"
#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "features/audio_settings/data/MediaDevices.h"
#include "features/audio_settings/domain/AudioDevicesNotifier.h"
#include "features/sip/SipProviders.h"

namespace corvane {

/// Capture streams and the device list, from the media engine the calls use
/// (tests put a scripted stand-in here).
inline const Provider<MediaDevices> mediaDevicesProvider{
    QStringLiteral("mediaDevicesProvider"), [](Ref &ref) -> std::shared_ptr<MediaDevices> {
        return std::make_shared<EngineMediaDevices>(ref.read(mediaEngineProvider));
    }};

/// Lives while a screen listens to it: when the last one lets go, the
/// notifier ends its microphone test and releases its player.
inline const Provider<AudioDevicesNotifier> audioDevicesProvider{
    QStringLiteral("audioDevicesProvider"),
    [](Ref &ref) {
        const std::shared_ptr<AudioPlayerFactory> players = ref.read(audioPlayerFactoryProvider);
        auto notifier =
            makeQObject<AudioDevicesNotifier>(ref.read(mediaDevicesProvider), (*players)(), AudioDevicesOptions{});
        std::weak_ptr<AudioDevicesNotifier> weak = notifier;
        ref.onDispose([weak] {
            if (const auto alive = weak.lock())
                alive->dispose();
        });
        return notifier;
    },
    Disposal::autoDispose};

} // namespace corvane
