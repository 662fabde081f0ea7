#include "features/voicemail/data/VoicemailApi.h"

#include "core/network/ApiEndpoints.h"
#include "core/utils/Logging.h"

namespace corvane {

VoicemailApi::VoicemailApi(std::shared_ptr<DioClient> dio, std::shared_ptr<SecureStorageService> storage,
                           std::shared_ptr<EnvConfig> config)
    : m_dio(std::move(dio)), m_storage(std::move(storage)), m_config(std::move(config)) {}

// Each operation copies what it needs before its wait and touches nothing of
// `this` afterwards.

QCoro::Task<VoicemailsResponse> VoicemailApi::getVoicemails(int page, QString status) {
    QueryParams query;
    query.add(QStringLiteral("page"), QString::number(page));
    query.add(QStringLiteral("per_page"), QString::number(perPage));
    query.add(QStringLiteral("status"), status);
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::voicemails, query);
    co_return VoicemailsResponse::fromJson(response.body);
}

QCoro::Task<> VoicemailApi::markAsRead(qint64 id) {
    const auto dio = m_dio;
    co_await dio->put(ApiEndpoints::voicemailMarkRead(id));
}

QCoro::Task<> VoicemailApi::markAsUnread(qint64 id) {
    const auto dio = m_dio;
    co_await dio->put(ApiEndpoints::voicemailMarkUnread(id));
}

QCoro::Task<> VoicemailApi::deleteVoicemail(qint64 id) {
    const auto dio = m_dio;
    co_await dio->del(ApiEndpoints::voicemailDetail(id));
}

QCoro::Task<AudioUrlWithAuth> VoicemailApi::getAudioUrlWithAuth(qint64 id) {
    AudioUrlWithAuth out;
    out.url = m_config->apiBaseUrl() + ApiEndpoints::voicemailAudio(id);
    out.headers.append({QByteArrayLiteral("Accept"), QByteArrayLiteral("audio/*")});
    const auto storage = m_storage;
    std::optional<QString> token;
    try {
        token = co_await storage->getToken();
    } catch (const std::exception &e) {
        // The player then meets the server's refusal and says so.
        qCWarning(lcVoicemail) << "Could not read the access token for voicemail audio:" << e.what();
    }
    if (token && !token->isEmpty())
        out.headers.append({QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + token->toUtf8()});
    co_return out;
}

} // namespace corvane
