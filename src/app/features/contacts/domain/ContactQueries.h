#pragma once
// The contact queries the screens watch. Each is auto-disposing: it fetches
// when first watched, is shared by every watcher of the same key, is
// discarded when unwatched and refetches when invalidated while watched.
// Retry: invalidate the query.

#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "features/contacts/data/ContactsRepository.h"
#include "features/contacts/domain/AsyncQuery.h"

namespace corvane {

using ContactsListQuery = AsyncQuery<PaginatedContacts>;
using QuickAccessContactsQuery = AsyncQuery<QuickAccessContacts>;
using ContactQuery = AsyncQuery<Contact>;
using TeamPresenceQuery = AsyncQuery<TeamPresenceResponse>;

inline const Family<ContactsListQuery, ContactsListParams> contactsListProvider{
    QStringLiteral("contactsListProvider"),
    [](Ref &ref, const ContactsListParams &params) {
        auto repository = ref.watch(contactsRepositoryProvider);
        return makeQObject<ContactsListQuery>(
            [repository, params] { return repository->getContacts(params.perPage, params.search, params.page); });
    },
    PerUser{5}, Disposal::autoDispose};

inline const Provider<QuickAccessContactsQuery> quickAccessContactsProvider{
    QStringLiteral("quickAccessContactsProvider"),
    [](Ref &ref) {
        auto repository = ref.watch(contactsRepositoryProvider);
        return makeQObject<QuickAccessContactsQuery>([repository] { return repository->getQuickAccessContacts(); });
    },
    PerUser{6}, Disposal::autoDispose};

inline const Family<ContactQuery, qint64> contactByIdProvider{
    QStringLiteral("contactByIdProvider"),
    [](Ref &ref, const qint64 &id) {
        auto repository = ref.watch(contactsRepositoryProvider);
        return makeQObject<ContactQuery>([repository, id] { return repository->getContact(id); });
    },
    Disposal::autoDispose};

inline const Provider<TeamPresenceQuery> teamPresenceProvider{
    QStringLiteral("teamPresenceProvider"),
    [](Ref &ref) {
        auto repository = ref.watch(contactsRepositoryProvider);
        return makeQObject<TeamPresenceQuery>([repository] { return repository->getTeamPresence(); });
    },
    Disposal::autoDispose};

} // namespace corvane
