/*
 * Requests the configuration and parses the reply, suspending the coroutine until the response is
 * there.
 */
#include "features/webrtc_config/data/WebrtcApi.h"

#include "core/network/ApiEndpoints.h"
#include "core/network/DioClient.h"
#include "core/network/HttpTypes.h"
#include "core/utils/JsonReader.h"

namespace corvane {

WebrtcApi::WebrtcApi(std::shared_ptr<DioClient> client) : m_client(std::move(client)) {}

QCoro::Task<TelephonyConfigResponse> WebrtcApi::getTelephonyConfig() {
    const HttpResponse response = co_await m_client->get(ApiEndpoints::telephonyConfig, QueryParams{});
    // Tested first because toObject() turns any other JSON type into an empty object, which would
    // hide the real cause.
    if (!response.body.isObject())
        throw JsonReadError(QStringLiteral("telephony configuration: expected a JSON object"));
    co_return TelephonyConfigResponse::fromJson(response.body.toObject());
}

} // namespace corvane
