/*
 * Runs the changes made through the contact form and publishes their progress as state. Each
 * operation sets loading, awaits the repository through attempt or attemptVoid, which turn
 * exceptions into an Outcome, and then sets failed or done. On success it also invalidates the
 * cached queries that could show old data. The notifier may be destroyed during the wait, so each
 * operation checks a QPointer before it touches its members again.
 */
#include "features/contacts/domain/ContactFormNotifier.h"

#include "core/error/AppException.h"
#include "core/error/ErrorHandler.h"
#include "features/contacts/domain/ContactQueries.h"

namespace corvane {

ContactFormNotifier::ContactFormNotifier(std::shared_ptr<ContactsRepository> repository, Container &container,
                                         QObject *parent)
    : StateNotifier(ContactFormState{}, parent), m_repository(std::move(repository)), m_container(&container) {}

namespace {
// Runs one repository call; gives its result or the failure's text form.
template <class T>
struct Outcome {
    // Empty means the call failed and error holds the text; callers test this field, not the text.
    std::optional<T> value;
    QString error;
};

template <class T>
QCoro::Task<Outcome<T>> attempt(QCoro::Task<T> task) {
    Outcome<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (const AppException &e) {
        // An AppException already has its text form; other exceptions are first converted by
        // ErrorHandler.
        out.error = e.toString();
    } catch (...) {
        out.error = ErrorHandler::handle(std::current_exception()).toString();
    }
    co_return out;
}

QCoro::Task<Outcome<bool>> attemptVoid(QCoro::Task<> task) {
    Outcome<bool> out;
    try {
        co_await std::move(task);
        // The task yields nothing, so true merely marks success and lets callers test value as
        // they do after attempt.
        out.value = true;
    } catch (const AppException &e) {
        out.error = e.toString();
    } catch (...) {
        out.error = ErrorHandler::handle(std::current_exception()).toString();
    }
    co_return out;
}
} // namespace

QCoro::Task<bool> ContactFormNotifier::createContact(CreateContactInput input) {
    setState(ContactFormState::loading());
    QPointer<ContactFormNotifier> self(this);
    const auto result = co_await attempt(m_repository->createContact(std::move(input)));
    // With the notifier gone there is no state left to set, but the caller still learns whether
    // the server accepted the change.
    if (!self)
        co_return result.value.has_value();
    if (!result.value) {
        setState(ContactFormState::failed(result.error));
        co_return false;
    }
    setState(ContactFormState::done(*result.value));
    // No id is passed, so the lists are refreshed and the single-contact queries are left alone.
    invalidateQueries(std::nullopt);
    co_return true;
}

QCoro::Task<bool> ContactFormNotifier::updateContact(qint64 id, UpdateContactInput input) {
    setState(ContactFormState::loading());
    QPointer<ContactFormNotifier> self(this);
    const auto result = co_await attempt(m_repository->updateContact(id, std::move(input)));
    if (!self)
        co_return result.value.has_value();
    if (!result.value) {
        setState(ContactFormState::failed(result.error));
        co_return false;
    }
    setState(ContactFormState::done(*result.value));
    // The id adds this contact's own query, so a screen showing its details refetches along with
    // the lists.
    invalidateQueries(id);
    co_return true;
}

QCoro::Task<bool> ContactFormNotifier::deleteContact(qint64 id) {
    setState(ContactFormState::loading());
    QPointer<ContactFormNotifier> self(this);
    const auto result = co_await attemptVoid(m_repository->deleteContact(id));
    if (!self)
        co_return result.value.has_value();
    if (!result.value) {
        setState(ContactFormState::failed(result.error));
        co_return false;
    }
    setState(ContactFormState::done());
    // The deleted id is not passed on: invalidating its query while it is watched would fetch a
    // contact that no longer exists.
    invalidateQueries(std::nullopt);
    co_return true;
}

QCoro::Task<bool> ContactFormNotifier::toggleFavorite(qint64 id) {
    setState(ContactFormState::loading());
    QPointer<ContactFormNotifier> self(this);
    const auto result = co_await attempt(m_repository->toggleFavorite(id));
    if (!self)
        co_return result.value.has_value();
    if (!result.value) {
        setState(ContactFormState::failed(result.error));
        co_return false;
    }
    // The reply holds just the id and the flag, not a whole contact, so savedContact stays empty
    // and the refetched queries bring the new flag.
    setState(ContactFormState::done());
    invalidateQueries(id);
    co_return true;
}

void ContactFormNotifier::invalidateQueries(std::optional<qint64> contactId) {
    if (!m_container)
        return;
    // Given without parameters, this covers the whole family: every search text, page and page
    // size.
    m_container->invalidate(contactsListProvider);
    if (contactId)
        m_container->invalidate(contactByIdProvider(*contactId));
    m_container->invalidate(quickAccessContactsProvider);
}

} // namespace corvane
