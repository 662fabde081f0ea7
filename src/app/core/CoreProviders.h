#pragma once
// Container entries of the application core.

#include "core/audio/AudioPlayer.h"
#include "core/config/EnvConfig.h"
#include "core/network/DioClient.h"
#include "core/network/TlsTrust.h"
#include "core/utils/Logging.h"
#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "core/storage/Preferences.h"
#include "core/storage/SecureStorageService.h"

namespace corvane {

/// The ".env" asset loaded at start-up (main puts the loaded value here).
inline const Provider<EnvConfig> envConfigProvider{
    QStringLiteral("envConfigProvider"), [](Ref &) { return std::make_shared<EnvConfig>(); }};

/// The plain local preferences store.
inline const Provider<PreferencesStore> preferencesProvider{
    QStringLiteral("preferencesProvider"), [](Ref &) { return std::make_shared<PreferencesStore>(); }};

inline const Provider<SecureStorageService> secureStorageServiceProvider{
    QStringLiteral("secureStorageServiceProvider"),
    [](Ref &) { return std::make_shared<SecureStorageService>(std::make_shared<KeychainSecretBackend>()); }};

/// Whom every connection trusts: the system plus the .env asset's EXTRA_CA_FILE.
inline const Provider<TlsTrust> tlsTrustProvider{
    QStringLiteral("tlsTrustProvider"), [](Ref &ref) {
        auto trust = std::make_shared<TlsTrust>(TlsTrust::fromEnv(*ref.read(envConfigProvider)));
        if (!trust->problem().isEmpty())
            qCWarning(lcCore).noquote() << "Extra CA file not used:" << trust->problem();
        else if (trust->extraCertificates() > 0)
            qCInfo(lcCore).noquote() << "Trusting" << trust->extraCertificates() << "extra CA certificate(s) from"
                                     << trust->extraCaFile();
        return trust;
    }};

inline const Provider<DioClient> dioClientProvider{
    QStringLiteral("dioClientProvider"), [](Ref &ref) {
        DioClientOptions options;
        options.baseUrl = ref.read(envConfigProvider)->apiBaseUrl();
        options.sslConfiguration = ref.read(tlsTrustProvider)->sslConfiguration();
        return makeQObject<DioClient>(options, ref.read(secureStorageServiceProvider));
    }};

/// Permission requests: this platform asks for nothing up front.
class PermissionService {};
inline const Provider<PermissionService> permissionServiceProvider{
    QStringLiteral("permissionServiceProvider"), [](Ref &) { return std::make_shared<PermissionService>(); }};

/// Makes the players of the application's sounds (one per user: ringtones,
/// the speaker test). Tests override it with silent players.
inline const Provider<AudioPlayerFactory> audioPlayerFactoryProvider{
    QStringLiteral("audioPlayerFactoryProvider"), [](Ref &ref) {
        std::shared_ptr<EnvConfig> env = ref.read(envConfigProvider);
        return std::make_shared<AudioPlayerFactory>([env]() -> std::unique_ptr<AudioPlayer> {
            return std::make_unique<MediaAudioPlayer>([env](const QString &path) { return env->resolveAsset(path); });
        });
    }};

} // namespace corvane
