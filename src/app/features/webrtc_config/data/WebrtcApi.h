#pragma once
// The telephony configuration call of the REST API. Transport errors
// propagate unchanged; an unreadable body raises JsonReadError.

#include "features/webrtc_config/data/TelephonyConfig.h"

#include <QCoroTask>

#include <memory>

namespace corvane {

class DioClient;

class WebrtcApi {
public:
    explicit WebrtcApi(std::shared_ptr<DioClient> client);
    virtual ~WebrtcApi() = default;

    /// The whole response body is the configuration (no "data" envelope).
    virtual QCoro::Task<TelephonyConfigResponse> getTelephonyConfig();

private:
    std::shared_ptr<DioClient> m_client;
};

} // namespace corvane
