/*
 * Follows the query of one contact and turns its states into the status, error text and details
 * that a view binds to. The constructor subscribes and applies the current state by hand; later
 * states take the same path and end in changed(). Calls and messages go to m_actions, while
 * favourite and delete run as coroutines on the form holder, whose loading flag is busy(). These
 * coroutines hold a QPointer, because the controller may be destroyed before they resume.
 */
#include "features/contact_screens/presentation/ContactDetailController.h"

#include "features/contact_screens/domain/ContactRules.h"
#include "features/contact_screens/presentation/ContactsController.h"
#include "features/contacts/domain/ContactFormNotifier.h"
#include "features/contacts/domain/ContactQueries.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

namespace corvane {

// m_actions copies router before m_router moves from it. Members initialise in the order the
// header declares them, so swapping the two there would hand m_actions a moved-from function.
ContactDetailController::ContactDetailController(Container &container, std::function<Router *()> router,
                                                 qint64 contactId, QObject *parent)
    : QObject(parent), m_container(container), m_actions(container, router), m_router(std::move(router)),
      m_id(contactId), m_form(container.read(contactFormProvider)) {
    const auto entry = contactByIdProvider(contactId);
    const auto apply = [this](const std::shared_ptr<ContactQuery> &query) {
        const auto &state = query->state();
        if (state.hasValue() && !state.hasError()) {
            m_contact = *state.value;
            m_status = QStringLiteral("data");
            m_error.clear();
        } else if (state.hasError()) {
            // A refetch that fails after a change keeps the contact shown.
            m_error = ContactRules::userMessage(state.error);
            // The status turns to "error" only with nothing to show; with a contact loaded it
            // stays "data" and m_error carries the failure beside it.
            if (!m_contact)
                m_status = QStringLiteral("error");
        } else if (!m_contact) {
            m_status = QStringLiteral("loading");
        }
        Q_EMIT changed();
    };
    m_subscription = m_container.listen(entry, apply);
    apply(m_container.read(entry));
    m_formSubscription = m_container.listen(contactFormProvider, [this](const auto &) { Q_EMIT busyChanged(); });
}

ContactDetailController::~ContactDetailController() = default;

QVariantMap ContactDetailController::contact() const {
    return m_contact ? ContactsController::detailsOf(*m_contact) : QVariantMap{};
}

bool ContactDetailController::busy() const { return m_form->state().isLoading; }

void ContactDetailController::setMessageBar(MessageBarController *messages) {
    if (m_messages == messages)
        return;
    m_messages = messages;
    Q_EMIT messageBarChanged();
}

void ContactDetailController::call(const QString &number) {
    // A QCoro task starts at once and runs on after its Task object is destroyed, so dropping it
    // here does not cancel the call.
    auto task = m_actions.call(number, m_messages, this);
    Q_UNUSED(task);
}

void ContactDetailController::message(const QString &number) {
    auto task = m_actions.message(number, m_messages);
    Q_UNUSED(task);
}

void ContactDetailController::toggleFavorite() {
    if (busy() || !m_contact)
        return;
    // The lambda captures nothing because the closure dies with this statement. Its parameters are
    // copied into the coroutine frame, where the shared pointer keeps the holder alive until the
    // answer is in.
    auto task = [](QPointer<ContactDetailController> self, std::shared_ptr<ContactFormNotifier> form,
                   qint64 id) -> QCoro::Task<> {
        const bool ok = co_await form->toggleFavorite(id);
        if (self && !ok)
            self->show(ContactRules::userMessage(form->state().error.value_or(QString())), true);
    }(this, m_form, m_id);
    Q_UNUSED(task);
}

// Works from m_id alone, so unlike toggleFavorite() it does not need the contact to be loaded.
void ContactDetailController::deleteContact() {
    if (busy())
        return;
    auto task = [](QPointer<ContactDetailController> self, std::shared_ptr<ContactFormNotifier> form,
                   qint64 id) -> QCoro::Task<> {
        const bool ok = co_await form->deleteContact(id);
        if (!self)
            co_return;
        if (!ok) {
            self->show(ContactRules::userMessage(form->state().error.value_or(QString())), true);
            co_return;
        }
        // deleted() comes last, as its handler may close the view and destroy this controller.
        self->show(tr("Contact deleted"), false);
        Q_EMIT self->deleted();
    }(this, m_form, m_id);
    Q_UNUSED(task);
}

void ContactDetailController::copy(const QString &name, const QString &value) {
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(value);
    show(tr("%1 copied to clipboard").arg(name), false);
}

ContactFormController *ContactDetailController::editForm(QObject *owner) {
    if (!m_contact)
        return nullptr;
    QObject *parent = owner ? owner : this;
    for (ContactFormController *earlier : parent->findChildren<ContactFormController *>(Qt::FindDirectChildrenOnly))
        earlier->deleteLater();
    // The form gets a copy of the fields, so a refetch of the contact does not overwrite what is
    // being typed.
    auto *controller = new ContactFormController(m_form, m_messages, ContactFormController::Mode::edit,
                                                 ContactRules::fieldsOf(*m_contact), m_contact->id, parent);
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

void ContactDetailController::show(const QString &text, bool isError) {
    if (m_messages && !text.isEmpty())
        m_messages->show(text, isError);
}

} // namespace corvane
