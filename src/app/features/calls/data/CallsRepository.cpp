/*
 * Fetches pages of the call history and keeps the last dialled number in the preferences. A fetch
 * passes each failure through ErrorHandler before raising it again, so callers have one kind of
 * error to deal with. The preferences methods log a failure and carry on: a failed read yields no
 * value, and a failed save shows only in the log.
 */
#include "features/calls/data/CallsRepository.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"

namespace corvane {

CallsRepository::CallsRepository(std::shared_ptr<CallsApi> api, std::shared_ptr<PreferencesStore> preferences)
    : m_api(std::move(api)), m_preferences(std::move(preferences)) {}

QCoro::Task<PaginatedCallsResponse> CallsRepository::fetchRecentCalls(int page) {
    // The copy lives in the coroutine's frame, so the API object survives the wait even if this
    // repository is destroyed meanwhile.
    const auto api = m_api;
    std::exception_ptr failure;
    try {
        co_return co_await api->getRecentCalls(page);
    } catch (...) {
        failure = std::current_exception();
    }
    throw ErrorHandler::handle(failure);
}

std::optional<QString> CallsRepository::getLastCalledNumber() const {
    try {
        return m_preferences->getString(PreferencesStore::lastCalledNumberKey);
    } catch (const std::exception &e) {
        qCWarning(lcHistory).noquote() << "Failed to get last called number: " + QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcHistory).noquote() << "Failed to get last called number: unknown error";
    }
    return std::nullopt;
}

void CallsRepository::saveLastCalledNumber(const QString &number) {
    try {
        m_preferences->setString(PreferencesStore::lastCalledNumberKey, number);
        if (!m_preferences->sync())
            qCWarning(lcHistory).noquote() << "Failed to save last called number: the preferences file could not be written";
    } catch (const std::exception &e) {
        qCWarning(lcHistory).noquote() << "Failed to save last called number: " + QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcHistory).noquote() << "Failed to save last called number: unknown error";
    }
}

} // namespace corvane
