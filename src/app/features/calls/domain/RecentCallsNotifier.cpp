#include "features/calls/domain/RecentCallsNotifier.h"

#include "core/error/AppException.h"
#include "core/error/ErrorHandler.h"

#include <QPointer>
#include <QSet>

namespace corvane {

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

void startLoading(RecentCallsState &s) {
    s.isLoading = true;
    s.error.reset();
}

// A fetched page replaces the list or is appended to it; a failure keeps the
// list and shows its text. An appended page adds only calls not listed yet:
// a call made since the last page pushes the server's pages down by one, so
// the next page repeats the last row.
void applyPage(RecentCallsState &s, const PageResult &result, bool append) {
    s.isLoading = false;
    if (!result.page) {
        s.error = result.error;
        return;
    }
    s.error.reset();
    if (append) {
        QSet<qint64> listed;
        for (const CallRecord &call : std::as_const(s.calls))
            listed.insert(call.id);
        for (const CallRecord &call : result.page->calls) {
            if (!listed.contains(call.id))
                s.calls.append(call);
        }
    } else {
        s.calls = result.page->calls;
    }
    s.hasMore = result.page->hasMore;
    s.currentPage = result.page->currentPage;
    s.total = result.page->total;
}
} // namespace

QCoro::Task<> RecentCallsNotifier::load() {
    if (state().isLoading)
        co_return;
    update(startLoading);
    QPointer<RecentCallsNotifier> self(this);
    const PageResult result = co_await fetchPage(m_repository, 1);
    if (!self)
        co_return;
    update([&result](RecentCallsState &s) { applyPage(s, result, false); });
}

QCoro::Task<> RecentCallsNotifier::loadMore() {
    if (state().isLoading || !state().hasMore)
        co_return;
    update(startLoading);
    QPointer<RecentCallsNotifier> self(this);
    const PageResult result = co_await fetchPage(m_repository, state().currentPage + 1);
    if (!self)
        co_return;
    update([&result](RecentCallsState &s) { applyPage(s, result, true); });
}

QCoro::Task<> RecentCallsNotifier::refresh() {
    setState(RecentCallsState{});
    co_await load();
}

} // namespace corvane
