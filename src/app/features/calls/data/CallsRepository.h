#pragma once
// The call history and the last dialled number. Every failure of the API is
// raised as NetworkException; the preferences operations never throw.

#include "core/CoreProviders.h"
#include "features/calls/data/CallsApi.h"

#include <QCoroTask>

#include <memory>
#include <optional>

namespace corvane {

class CallsRepository {
public:
    CallsRepository(std::shared_ptr<CallsApi> api, std::shared_ptr<PreferencesStore> preferences);

    QCoro::Task<PaginatedCallsResponse> fetchRecentCalls(int page);

    std::optional<QString> getLastCalledNumber() const;
    void saveLastCalledNumber(const QString &number);

private:
    std::shared_ptr<CallsApi> m_api;
    std::shared_ptr<PreferencesStore> m_preferences;
};

inline const Provider<CallsRepository> callsRepositoryProvider{
    QStringLiteral("callsRepositoryProvider"), [](Ref &ref) {
        return std::make_shared<CallsRepository>(ref.read(callsApiProvider), ref.read(preferencesProvider));
    }};

} // namespace corvane
