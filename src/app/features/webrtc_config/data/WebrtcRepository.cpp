/*
 * Forwards the fetch and sorts its failures: an unreadable body keeps its exception type, the rest
 * is converted by ErrorHandler.
 */
#include "features/webrtc_config/data/WebrtcRepository.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/JsonReader.h"

namespace corvane {

WebrtcRepository::WebrtcRepository(std::shared_ptr<WebrtcApi> api) : m_api(std::move(api)) {}

QCoro::Task<TelephonyConfigResponse> WebrtcRepository::fetchTelephonyConfig() {
    std::exception_ptr failure;
    try {
        co_return co_await m_api->getTelephonyConfig();
    } catch (const JsonReadError &) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Success has already returned inside the try, so `failure` is set here.
    throw ErrorHandler::handle(failure);
}

} // namespace corvane
