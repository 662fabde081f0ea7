#include "features/calls/data/CallsApi.h"

#include "core/network/ApiEndpoints.h"

namespace corvane {

CallsApi::CallsApi(std::shared_ptr<DioClient> dio) : m_dio(std::move(dio)) {}

QCoro::Task<PaginatedCallsResponse> CallsApi::getRecentCalls(int page) {
    QueryParams query;
    query.add(QStringLiteral("page"), QString::number(page));
    query.add(QStringLiteral("per_page"), QString::number(perPage));
    // Only locals are used after the wait: the client is kept alive by the copy.
    const auto dio = m_dio;
    const HttpResponse response = co_await dio->get(ApiEndpoints::recentCalls, query);
    co_return PaginatedCallsResponse::fromJson(response.body, page, perPage);
}

} // namespace corvane
