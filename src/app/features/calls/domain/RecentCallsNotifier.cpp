#include "features/calls/domain/RecentCallsNotifier.h"

#include "core/error/AppException.h"
#include "core/error/ErrorHandler.h"

#include <QPointer>

namespace corvane {

RecentCallsState RecentCallsState::copyWith(Changes changes) const {
    RecentCallsState next = *this;
    if (changes.calls)
        next.calls = std::move(*changes.calls);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    next.error = std::move(changes.error);
    if (changes.hasMore)
        next.hasMore = *changes.hasMore;
    if (changes.currentPage)
        next.currentPage = *changes.currentPage;
    if (changes.total)
        next.total = *changes.total;
    return next;
}

RecentCallsNotifier::RecentCallsNotifier(std::shared_ptr<CallsRepository> repository, QObject *parent)
    : StateNotifier(RecentCallsState{}, parent), m_repository(std::move(repository)) {}

namespace {
// One page, or the text form of the failure.
struct PageResult {
    std::optional<PaginatedCallsResponse> page;
    QString error;
};

QCoro::Task<PageResult> fetchPage(std::shared_ptr<CallsRepository> repository, int page) {
    PageResult result;
    try {
        result.page = co_await repository->fetchRecentCalls(page);
    } catch (const AppException &e) {
        result.error = e.toString();
    } catch (...) {
        result.error = ErrorHandler::handle(std::current_exception()).toString();
    }
    co_return result;
}
} // namespace

QCoro::Task<> RecentCallsNotifier::load() {
    if (state().isLoading)
        co_return;
    setState(state().copyWith({.isLoading = true}));
    QPointer<RecentCallsNotifier> self(this);
    const PageResult result = co_await fetchPage(m_repository, 1);
    if (!self)
        co_return;
    if (!result.page) {
        setState(state().copyWith({.isLoading = false, .error = result.error}));
        co_return;
    }
    setState(state().copyWith({.calls = result.page->calls,
                               .isLoading = false,
                               .hasMore = result.page->hasMore,
                               .currentPage = result.page->currentPage,
                               .total = result.page->total}));
}

QCoro::Task<> RecentCallsNotifier::loadMore() {
    if (state().isLoading || !state().hasMore)
        co_return;
    setState(state().copyWith({.isLoading = true}));
    QPointer<RecentCallsNotifier> self(this);
    const PageResult result = co_await fetchPage(m_repository, state().currentPage + 1);
    if (!self)
        co_return;
    if (!result.page) {
        setState(state().copyWith({.isLoading = false, .error = result.error}));
        co_return;
    }
    setState(state().copyWith({.calls = state().calls + result.page->calls,
                               .isLoading = false,
                               .hasMore = result.page->hasMore,
                               .currentPage = result.page->currentPage,
                               .total = result.page->total}));
}

QCoro::Task<> RecentCallsNotifier::refresh() {
    setState(RecentCallsState{});
    co_await load();
}

} // namespace corvane
