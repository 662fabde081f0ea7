#pragma once
// Container entries of the telephony engine.

#include "core/CoreProviders.h"
#include "core/error/AppException.h"
#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "core/platform/SignOutSteps.h"
#include "features/sip/data/CallControlApi.h"
#include "features/sip/data/SipService.h"
#include "features/sip/presentation/SipController.h"
#include "features/sip/services/CallQualityMonitor.h"
#include "features/sip/services/CallServerReports.h"
#include "features/sip/services/RingtoneService.h"
#include "features/webrtc_config/WebrtcConfigProviders.h"

#include <corvane/media/MediaEngine.h>

namespace corvane {

/// The media engine: call media, capture streams, devices and the
/// speakerphone switch (real devices; the environment can switch it to
/// generated audio and limit ICE to given addresses).
inline const Provider<media::MediaEngine> mediaEngineProvider{
    QStringLiteral("mediaEngineProvider"),
    [](Ref &) { return makeQObject<media::MediaEngine>(media::MediaEngineOptions{}); }};

/// The session factory the SIP agent creates call media with.
inline const Provider<sip::MediaSessionFactory> sipMediaSessionFactoryProvider{
    QStringLiteral("sipMediaSessionFactoryProvider"), [](Ref &ref) -> std::shared_ptr<sip::MediaSessionFactory> {
        std::shared_ptr<media::MediaEngine> engine = ref.read(mediaEngineProvider);
        return std::shared_ptr<sip::MediaSessionFactory>(engine, &engine->sessionFactory());
    }};

inline const Provider<SipService> sipServiceProvider{
    QStringLiteral("sipServiceProvider"), [](Ref &ref) {
        std::shared_ptr<sip::MediaSessionFactory> media = ref.read(sipMediaSessionFactoryProvider);
        std::shared_ptr<media::MediaEngine> engine = ref.read(mediaEngineProvider);
        SipServiceOptions options;
        options.sslConfiguration = ref.read(tlsTrustProvider)->sslConfiguration();
        options.agentFactory = [media]() -> std::unique_ptr<SipAgent> {
            return std::make_unique<UserAgentSipAgent>(media.get());
        };
        // ICE limited to given local addresses (tests, local demos) keeps
        // every packet on them: no public STUN server then.
        if (!engine->options().iceAddresses.isEmpty())
            options.defaultStunServer.clear();
        std::weak_ptr<media::MediaEngine> weakEngine = engine;
        options.setSpeakerphone = [weakEngine](bool on) {
            auto alive = weakEngine.lock();
            if (!alive)
                throw AppException(QStringLiteral("No media engine"));
            const media::SpeakerphoneResult result = alive->setSpeakerphoneOn(on);
            if (!result.ok)
                throw AppException(result.error);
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

inline const Provider<CallControlApi> callControlApiProvider{
    QStringLiteral("callControlApiProvider"),
    [](Ref &ref) { return std::make_shared<CallControlApi>(ref.read(dioClientProvider)); }};

inline const Provider<CallQualityMonitor> callQualityMonitorProvider{
    QStringLiteral("callQualityMonitorProvider"), [](Ref &ref) {
        auto monitor = makeQObject<CallQualityMonitor>(ref.read(callControlApiProvider));
        std::weak_ptr<CallQualityMonitor> weak = monitor;
        ref.onDispose([weak] {
            if (auto alive = weak.lock())
                alive->stop();
        });
        return monitor;
    }};

/// The latest quality sample of the current call.
inline const Provider<CallQualityNotifier> callQualityMetricsProvider{
    QStringLiteral("callQualityMetricsProvider"), [](Ref &) { return makeQObject<CallQualityNotifier>(); }};

inline const Provider<RingtoneService> ringtoneServiceProvider{
    QStringLiteral("ringtoneServiceProvider"), [](Ref &ref) {
        std::shared_ptr<AudioPlayerFactory> players = ref.read(audioPlayerFactoryProvider);
        std::weak_ptr<media::MediaEngine> engine = ref.read(mediaEngineProvider);
        auto service = makeQObject<RingtoneService>((*players)(), [engine] {
            const auto alive = engine.lock();
            return alive ? alive->options().outputDeviceId : QString();
        });
        std::weak_ptr<RingtoneService> weak = service;
        ref.onDispose([weak] {
            if (auto alive = weak.lock())
                alive->dispose();
        });
        return service;
    }};

/// The notification service is not plugged in yet: see SipControllerOptions.
/// Sign-out disconnects telephony (after the real-time channel) and then
/// discards the controller with the user's other entries.
inline const Provider<SipController> sipControllerProvider{
    QStringLiteral("sipControllerProvider"), [](Ref &ref) {
        SipControllerDeps deps;
        deps.sipService = ref.watch(sipServiceProvider);
        deps.webrtcRepository = ref.watch(webrtcRepositoryProvider);
        deps.ringtoneService = ref.watch(ringtoneServiceProvider);
        auto controller = makeQObject<SipController>(std::move(deps));
        addSignOutStep(ref, {2, QStringLiteral("SIP disconnect on logout failed: "),
                             [weak = std::weak_ptr<SipController>(controller)] { return disconnectForSignOut(weak); }});
        return controller;
    },
    PerUser{10}};

/// The server's side of the current call (its id, the answered report and
/// quality reports), following the controller's published state. Whoever
/// shows calls keeps it alive by listening to it.
inline const Provider<CallServerReports> callServerReportsProvider{
    QStringLiteral("callServerReportsProvider"), [](Ref &ref) {
        CallServerReportsDeps deps;
        deps.controller = ref.watch(sipControllerProvider);
        deps.sipService = ref.watch(sipServiceProvider);
        deps.callControlApi = ref.watch(callControlApiProvider);
        deps.secureStorage = ref.watch(secureStorageServiceProvider);
        deps.qualityMonitor = ref.watch(callQualityMonitorProvider);
        deps.qualityMetrics = ref.read(callQualityMetricsProvider);
        return makeQObject<CallServerReports>(std::move(deps));
    }};

} // namespace corvane
