/*
 * Gives the messaging calls a single way of failing. Each method starts the matching MessagingApi
 * call and passes its task through converted(), which returns the result unchanged or throws what
 * ErrorHandler::handle() makes of the error. Nothing is retried or cached here.
 */
#include "features/messaging/data/MessagingRepository.h"

#include "core/error/ErrorHandler.h"

namespace corvane {

namespace {
// Awaits the call and rethrows any failure as the application's exception.
// (No co_await is allowed inside a catch block, hence the captured pointer.)
template <class T>
QCoro::Task<T> converted(QCoro::Task<T> call) {
    // Both successful branches return from inside the try block, so the throw at the end is
    // reached only after the catch has filled this pointer.
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await call;
            co_return;
        } else {
            co_return co_await call;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    throw ErrorHandler::handle(failure);
}
} // namespace

MessagingRepository::MessagingRepository(std::shared_ptr<MessagingApi> api) : m_api(std::move(api)) {}

QCoro::Task<QList<PhoneNumber>> MessagingRepository::fetchPhoneNumbers() {
    // Holding a copy in the coroutine frame keeps the API object alive until the call ends, even
    // if the repository is destroyed while waiting. Each method below does this.
    auto api = m_api;
    co_return co_await converted(api->getPhoneNumbers());
}

QCoro::Task<QList<Conversation>> MessagingRepository::fetchConversations(qint64 phoneNumberId) {
    auto api = m_api;
    co_return co_await converted(api->getConversations(phoneNumberId));
}

QCoro::Task<MessagesResponse> MessagingRepository::fetchMessages(qint64 conversationId, std::optional<qint64> beforeId) {
    auto api = m_api;
    co_return co_await converted(api->getMessages(conversationId, beforeId));
}

QCoro::Task<> MessagingRepository::markAsRead(qint64 conversationId) {
    auto api = m_api;
    co_await converted(api->markAsRead(conversationId));
}

QCoro::Task<Conversation> MessagingRepository::createConversation(QString externalNumber, qint64 phoneNumberId) {
    // The parameters belong to this coroutine and are not read again, so their contents can be
    // moved on.
    auto api = m_api;
    co_return co_await converted(api->createConversation(std::move(externalNumber), phoneNumberId));
}

QCoro::Task<TimelineMessage> MessagingRepository::sendMessage(qint64 conversationId, QString content,
                                                              std::optional<QStringList> attachments, QString type) {
    auto api = m_api;
    // Errors raised before any request are converted as well: an attachment that cannot be opened
    // throws inside the API coroutine and surfaces when converted() awaits it.
    co_return co_await converted(
        api->sendMessage(conversationId, std::move(content), std::move(attachments), std::move(type)));
}

QCoro::Task<SmsContactsResponse> MessagingRepository::fetchContacts(std::optional<bool> favorites,
                                                                    std::optional<QString> search) {
    auto api = m_api;
    co_return co_await converted(api->getContacts(favorites, std::move(search)));
}

} // namespace corvane
