/*
 * Collects the fields of one new contact and turns them into a single create request. The setters
 * store a changed value and emit changed(), the one notify signal behind all the properties.
 * submit() turns the checks on, stops while a required field is missing, then awaits the contacts'
 * holder and on success reports, refreshes the calls and emits saved(). Two flags steer this:
 * m_checked keeps errors hidden until the first attempt, and m_saving admits one save at a time.
 */
#include "features/call_history/presentation/AddContactFormController.h"

#include "features/call_history/domain/HistoryRules.h"
#include "shared/widgets/MessageBarController.h"

#include <QCoreApplication>

namespace corvane {

AddContactFormController::AddContactFormController(std::shared_ptr<ContactFormNotifier> contacts,
                                                   std::shared_ptr<RecentCallsNotifier> calls,
                                                   QPointer<MessageBarController> messages, Fields prefill,
                                                   QObject *parent)
    : QObject(parent), m_contacts(std::move(contacts)), m_calls(std::move(calls)), m_messages(std::move(messages)),
      m_firstName(std::move(prefill.firstName)), m_phoneNumber(std::move(prefill.phoneNumber)) {}

void AddContactFormController::setContactType(const QString &type) {
    // Text that names no type leaves the current one in place.
    const std::optional<ContactType> next = contactTypeFromString(type);
    if (!next || *next == m_type)
        return;
    m_type = *next;
    Q_EMIT changed();
}

void AddContactFormController::setFirstName(const QString &text) {
    if (text == m_firstName)
        return;
    m_firstName = text;
    Q_EMIT changed();
}

void AddContactFormController::setLastName(const QString &text) {
    if (text == m_lastName)
        return;
    m_lastName = text;
    Q_EMIT changed();
}

void AddContactFormController::setPhoneNumber(const QString &text) {
    if (text == m_phoneNumber)
        return;
    m_phoneNumber = text;
    Q_EMIT changed();
}

QString AddContactFormController::firstNameError() const {
    return m_checked ? HistoryRules::requiredError(m_firstName) : QString();
}

QString AddContactFormController::phoneNumberError() const {
    return m_checked ? HistoryRules::requiredError(m_phoneNumber) : QString();
}

CreateContactInput AddContactFormController::input() const {
    CreateContactInput input(m_type);
    input.firstName = m_firstName;
    if (!m_lastName.isEmpty())
        input.lastName = m_lastName;
    input.phoneNumber = m_phoneNumber;
    input.isFavorite = false;
    return input;
}

void AddContactFormController::save() { submit(); }

QCoro::Task<bool> AddContactFormController::submit() {
    if (m_saving)
        co_return false;
    // Never reset, so after the first attempt the errors follow the typing.
    m_checked = true;
    Q_EMIT changed();
    if (!firstNameError().isEmpty() || !phoneNumberError().isEmpty())
        co_return false;
    m_saving = true;
    Q_EMIT changed();
    // The holders outlive the sheet; the sheet may close while the save runs.
    QPointer<AddContactFormController> self(this);
    // Local copies keep both holders alive across the await, even if this form and its members are
    // destroyed meanwhile.
    const std::shared_ptr<ContactFormNotifier> contacts = m_contacts;
    const std::shared_ptr<RecentCallsNotifier> calls = m_calls;
    const bool ok = co_await contacts->createContact(input());
    // No member may be touched before this test. With the form gone, the result is returned
    // without message, refresh or signal.
    if (!self)
        co_return ok;
    m_saving = false;
    Q_EMIT changed();
    // The fields keep their values and m_saving is already cleared, so the user can try again.
    if (!ok)
        co_return false;
    if (m_messages)
        m_messages->show(QCoreApplication::translate("CallHistory", "Contact added successfully"));
    if (calls)
        calls->refresh();
    Q_EMIT saved();
    co_return true;
}

} // namespace corvane
