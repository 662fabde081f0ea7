#pragma once
// Container entries of the telephony engine.

#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "features/sip/data/SipService.h"
#include "features/sip/presentation/SipController.h"
#include "features/webrtc_config/WebrtcConfigProviders.h"

#include <corvane/media/MediaEngine.h>
#include <corvane/media/WebRtcMediaSessionFactory.h>

namespace corvane {

/// The media engine's session factory the SIP agent creates call media with
/// (real devices; the environment can switch it to generated audio and limit
/// ICE to given addresses).
inline const Provider<sip::MediaSessionFactory> sipMediaSessionFactoryProvider{
    QStringLiteral("sipMediaSessionFactoryProvider"), [](Ref &) -> std::shared_ptr<sip::MediaSessionFactory> {
        return std::make_shared<media::WebRtcMediaSessionFactory>(media::MediaEngineOptions{});
    }};

inline const Provider<SipService> sipServiceProvider{
    QStringLiteral("sipServiceProvider"), [](Ref &ref) {
        std::shared_ptr<sip::MediaSessionFactory> media = ref.read(sipMediaSessionFactoryProvider);
        SipServiceOptions options;
        options.agentFactory = [media]() -> std::unique_ptr<SipAgent> {
            return std::make_unique<UserAgentSipAgent>(media.get());
        };
        auto service = makeQObject<SipService>(std::move(options));
        std::weak_ptr<SipService> weak = service;
        ref.onDispose([weak] {
            if (auto alive = weak.lock()) {
                // Runs to its end at once: it never waits.
                auto done = alive->dispose();
                Q_UNUSED(done);
            }
        });
        return service;
    }};

/// The notification service is not plugged in yet: see SipControllerOptions.
inline const Provider<SipController> sipControllerProvider{
    QStringLiteral("sipControllerProvider"), [](Ref &ref) {
        return makeQObject<SipController>(ref.read(sipServiceProvider), ref.read(webrtcRepositoryProvider));
    }};

} // namespace corvane
