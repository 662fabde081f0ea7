#pragma once
// Changes to contacts (create, update, delete, favourite). Each operation
// reports success as a boolean, keeps the failure's text in the state, and on
// success invalidates the queries that show the changed data.

#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "core/platform/StateNotifier.h"
#include "features/contacts/data/ContactsRepository.h"

#include <QCoroTask>
#include <QPointer>

namespace corvane {

/// Each step of an operation publishes a whole new state: a failure's text or
/// the saved contact belong to the operation that produced them.
struct ContactFormState {
    bool isLoading = false;
    std::optional<QString> error;
    std::optional<Contact> savedContact;

    static ContactFormState loading() { return {true, std::nullopt, std::nullopt}; }
    static ContactFormState failed(std::optional<QString> error) { return {false, std::move(error), std::nullopt}; }
    static ContactFormState done(std::optional<Contact> saved = std::nullopt) {
        return {false, std::nullopt, std::move(saved)};
    }

    bool operator==(const ContactFormState &) const = default;
};

class ContactFormNotifier : public StateNotifier<ContactFormState> {
    Q_OBJECT
public:
    ContactFormNotifier(std::shared_ptr<ContactsRepository> repository, Container &container, QObject *parent = nullptr);

    QCoro::Task<bool> createContact(CreateContactInput input);
    QCoro::Task<bool> updateContact(qint64 id, UpdateContactInput input);
    QCoro::Task<bool> deleteContact(qint64 id);
    QCoro::Task<bool> toggleFavorite(qint64 id);

private:
    /// Invalidates every contacts list, the quick-access lists and, when
    /// given, the query of one contact.
    void invalidateQueries(std::optional<qint64> contactId);

    std::shared_ptr<ContactsRepository> m_repository;
    QPointer<Container> m_container;
};

inline const Provider<ContactFormNotifier> contactFormProvider{
    QStringLiteral("contactFormProvider"), [](Ref &ref) {
        return makeQObject<ContactFormNotifier>(ref.watch(contactsRepositoryProvider), ref.container());
    },
    PerUser{7}};

} // namespace corvane
