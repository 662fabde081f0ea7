/*
 * Declares the layer between the contacts API and the code that shows or changes contacts, with
 * the provider that builds it. Its methods mirror those of ContactsApi one to one, so a changed
 * signature there has to be followed here.
 */
#pragma once
// Contacts operations with every failure raised as NetworkException.

#include "features/contacts/data/ContactsApi.h"

namespace corvane {

class ContactsRepository {
public:
    explicit ContactsRepository(std::shared_ptr<ContactsApi> api);

    QCoro::Task<PaginatedContacts> getContacts(int perPage, std::optional<QString> search, int page = 1);
    QCoro::Task<QuickAccessContacts> getQuickAccessContacts();
    QCoro::Task<Contact> getContact(qint64 id);
    QCoro::Task<Contact> createContact(CreateContactInput input);
    QCoro::Task<Contact> updateContact(qint64 id, UpdateContactInput input);
    QCoro::Task<> deleteContact(qint64 id);
    QCoro::Task<FavoriteToggle> toggleFavorite(qint64 id);
    QCoro::Task<TeamPresenceResponse> getTeamPresence();

private:
    // Copied by each call before it waits, which keeps it alive for that call.
    std::shared_ptr<ContactsApi> m_api;
};

inline const Provider<ContactsRepository> contactsRepositoryProvider{
    QStringLiteral("contactsRepositoryProvider"),
    [](Ref &ref) { return std::make_shared<ContactsRepository>(ref.read(contactsApiProvider)); }};

} // namespace corvane
