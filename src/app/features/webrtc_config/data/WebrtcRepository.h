#pragma once
// Fetches the telephony configuration: one request per call, no retry, no
// cache. Transport failures reach the caller as NetworkException; a body that
// does not read reaches it as the JsonReadError it is.

#include "features/webrtc_config/data/WebrtcApi.h"

namespace corvane {

class WebrtcRepository {
public:
    explicit WebrtcRepository(std::shared_ptr<WebrtcApi> api);
    virtual ~WebrtcRepository() = default;

    virtual QCoro::Task<TelephonyConfigResponse> fetchTelephonyConfig();

private:
    std::shared_ptr<WebrtcApi> m_api;
};

} // namespace corvane
