/*
 * Forwards each contact operation to the API object and passes its result through unchanged. Every
 * call is wrapped in converted, which awaits the API task and replaces whatever it threw with the
 * error ErrorHandler makes of it. Callers therefore have one kind of failure to handle, whether
 * the request or the reading of the reply went wrong.
 */
#include "features/contacts/data/ContactsRepository.h"

#include "core/error/ErrorHandler.h"

namespace corvane {

namespace {
// Awaits an API task and raises any failure as NetworkException.
template <class T>
QCoro::Task<T> converted(QCoro::Task<T> task) {
    std::exception_ptr failure;
    try {
        // A void task has no value to hand on, so it needs its own branch; both branches leave the
        // coroutine on success.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return;
        } else {
            co_return co_await std::move(task);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only after a catch, so failure is set here. The throw is stored in the returned task
    // and raised again where that task is awaited.
    throw ErrorHandler::handle(failure);
}
} // namespace

ContactsRepository::ContactsRepository(std::shared_ptr<ContactsApi> api) : m_api(std::move(api)) {}

// The API object is process-wide; each call keeps its own reference while it
// runs.

QCoro::Task<PaginatedContacts> ContactsRepository::getContacts(int perPage, std::optional<QString> search, int page) {
    // The local reference lives in the coroutine frame, so the API object outlasts the wait even
    // if this repository is destroyed meanwhile.
    const auto api = m_api;
    co_return co_await converted(api->getContacts(perPage, std::move(search), page));
}

QCoro::Task<QuickAccessContacts> ContactsRepository::getQuickAccessContacts() {
    const auto api = m_api;
    co_return co_await converted(api->getQuickAccessContacts());
}

QCoro::Task<Contact> ContactsRepository::getContact(qint64 id) {
    const auto api = m_api;
    co_return co_await converted(api->getContact(id));
}

QCoro::Task<Contact> ContactsRepository::createContact(CreateContactInput input) {
    const auto api = m_api;
    co_return co_await converted(api->createContact(std::move(input)));
}

QCoro::Task<Contact> ContactsRepository::updateContact(qint64 id, UpdateContactInput input) {
    const auto api = m_api;
    co_return co_await converted(api->updateContact(id, std::move(input)));
}

QCoro::Task<> ContactsRepository::deleteContact(qint64 id) {
    const auto api = m_api;
    co_await converted(api->deleteContact(id));
}

QCoro::Task<FavoriteToggle> ContactsRepository::toggleFavorite(qint64 id) {
    const auto api = m_api;
    co_return co_await converted(api->toggleFavorite(id));
}

QCoro::Task<TeamPresenceResponse> ContactsRepository::getTeamPresence() {
    const auto api = m_api;
    co_return co_await converted(api->getTeamPresence());
}

} // namespace corvane
