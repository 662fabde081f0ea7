/*
 * Declares the coroutine-based client of the contacts endpoints and the provider that builds it
 * around the shared HTTP client. Inputs are taken by value, so each coroutine owns its arguments
 * while it waits.
 */
#pragma once
// REST calls of contacts and team presence.

#include "core/CoreProviders.h"
#include "features/contacts/data/Contact.h"

#include <QCoroTask>

#include <memory>

namespace corvane {

class ContactsApi {
public:
    explicit ContactsApi(std::shared_ptr<DioClient> dio);

    QCoro::Task<PaginatedContacts> getContacts(int perPage, std::optional<QString> search, int page = 1);
    QCoro::Task<QuickAccessContacts> getQuickAccessContacts();
    QCoro::Task<Contact> getContact(qint64 id);
    QCoro::Task<Contact> createContact(CreateContactInput input);
    QCoro::Task<Contact> updateContact(qint64 id, UpdateContactInput input);
    QCoro::Task<> deleteContact(qint64 id);
    QCoro::Task<FavoriteToggle> toggleFavorite(qint64 id);
    QCoro::Task<TeamPresenceResponse> getTeamPresence();

private:
    // Shared rather than owned alone, so that a running request can hold its own reference.
    std::shared_ptr<DioClient> m_dio;
};

inline const Provider<ContactsApi> contactsApiProvider{
    QStringLiteral("contactsApiProvider"),
    [](Ref &ref) { return std::make_shared<ContactsApi>(ref.read(dioClientProvider)); }};

} // namespace corvane
