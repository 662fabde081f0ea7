#pragma once
// REST calls of the voicemail box, and the address and headers with which the
// audio player fetches a message's audio (outside the REST client).

#include "core/CoreProviders.h"
#include "features/voicemail/data/Voicemail.h"

#include <QCoroTask>

#include <memory>

namespace corvane {

struct AudioUrlWithAuth {
    QString url;
    QList<QPair<QByteArray, QByteArray>> headers;  ///< "Accept", then "Authorization" when a token is stored

    bool operator==(const AudioUrlWithAuth &) const = default;
};

class VoicemailApi {
public:
    static constexpr int perPage = 20;

    VoicemailApi(std::shared_ptr<DioClient> dio, std::shared_ptr<SecureStorageService> storage,
                 std::shared_ptr<EnvConfig> config);

    QCoro::Task<VoicemailsResponse> getVoicemails(int page, QString status);
    QCoro::Task<> markAsRead(qint64 id);
    QCoro::Task<> markAsUnread(qint64 id);
    QCoro::Task<> deleteVoicemail(qint64 id);
    /// Never fails: without a readable token the headers carry only "Accept".
    QCoro::Task<AudioUrlWithAuth> getAudioUrlWithAuth(qint64 id);

private:
    std::shared_ptr<DioClient> m_dio;
    std::shared_ptr<SecureStorageService> m_storage;
    std::shared_ptr<EnvConfig> m_config;
};

inline const Provider<VoicemailApi> voicemailApiProvider{
    QStringLiteral("voicemailApiProvider"), [](Ref &ref) {
        return std::make_shared<VoicemailApi>(ref.read(dioClientProvider), ref.read(secureStorageServiceProvider),
                                              ref.read(envConfigProvider));
    }};

} // namespace corvane
