#pragma once
// REST calls of the call history.

#include "core/CoreProviders.h"
#include "features/calls/data/CallRecord.h"

#include <QCoroTask>

#include <memory>

namespace corvane {

class CallsApi {
public:
    static constexpr int perPage = 50;

    explicit CallsApi(std::shared_ptr<DioClient> dio);

    /// GET the recent calls, page `page` of 50. Raises the transport error or
    /// JsonReadError.
    QCoro::Task<PaginatedCallsResponse> getRecentCalls(int page);

private:
    std::shared_ptr<DioClient> m_dio;
};

inline const Provider<CallsApi> callsApiProvider{
    QStringLiteral("callsApiProvider"),
    [](Ref &ref) { return std::make_shared<CallsApi>(ref.read(dioClientProvider)); }};

} // namespace corvane
