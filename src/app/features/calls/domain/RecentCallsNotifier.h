#pragma once
// The recent-calls list: pages of the history appended as the user scrolls,
// with the loading flag, the last error text and the paging position.

#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "core/platform/StateNotifier.h"
#include "features/calls/data/CallsRepository.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvane {

struct RecentCallsState {
    QList<CallRecord> calls;
    bool isLoading = false;
    std::optional<QString> error;
    bool hasMore = true;
    int currentPage = 1;
    int total = 0;

    bool operator==(const RecentCallsState &) const = default;
};

class RecentCallsNotifier : public StateNotifier<RecentCallsState> {
    Q_OBJECT
public:
    explicit RecentCallsNotifier(std::shared_ptr<CallsRepository> repository, QObject *parent = nullptr);

    /// Loads page 1, replacing the list. Does nothing while a fetch runs.
    QCoro::Task<> load();
    /// Appends the next page. Does nothing while a fetch runs or when the
    /// last page is loaded.
    QCoro::Task<> loadMore();
    /// Starts over from the initial state and loads page 1.
    QCoro::Task<> refresh();

private:
    std::shared_ptr<CallsRepository> m_repository;
};

inline const Provider<RecentCallsNotifier> recentCallsProvider{
    QStringLiteral("recentCallsProvider"),
    [](Ref &ref) { return makeQObject<RecentCallsNotifier>(ref.watch(callsRepositoryProvider)); }, PerUser{2}};

} // namespace corvane
