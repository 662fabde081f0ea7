/*
 * Keeps the values of one form as a struct, checks them and saves them through the shared form
 * holder. setField() is the way in; fields() and errors() build fresh maps from the struct
 * whenever changed() makes a view read them again. submit() marks the form as checked, stops on
 * errors, then awaits an update or a create and reports the outcome. The form may be destroyed
 * during that wait, so nothing of it is touched afterwards until a QPointer check has passed.
 */
#include "features/contact_screens/presentation/ContactFormController.h"

#include "shared/widgets/MessageBarController.h"

namespace corvane {

ContactFormController::ContactFormController(std::shared_ptr<ContactFormNotifier> contacts,
                                             QPointer<MessageBarController> messages, Mode mode,
                                             ContactRules::FormFields prefill, std::optional<qint64> contactId,
                                             QObject *parent)
    : QObject(parent), m_contacts(std::move(contacts)), m_messages(std::move(messages)), m_mode(mode),
      m_fields(std::move(prefill)), m_contactId(contactId) {}

QString ContactFormController::mode() const {
    // There is no default label, so compilers can warn when a new mode is missing here; the return
    // after the switch serves values outside the enum.
    switch (m_mode) {
    case Mode::create: return QStringLiteral("create");
    case Mode::edit: return QStringLiteral("edit");
    case Mode::quick: return QStringLiteral("quick");
    }
    return QString();
}

QString ContactFormController::title() const { return m_mode == Mode::edit ? tr("Edit Contact") : tr("New Contact"); }

QString ContactFormController::saveLabel() const {
    switch (m_mode) {
    case Mode::create: return tr("Create Contact");
    case Mode::edit: return tr("Save Changes");
    case Mode::quick: return tr("Save Contact");
    }
    return QString();
}

// The keys are those setField() accepts, and the type is given as text that setField() parses
// back. Changing the returned map does not change the form.
QVariantMap ContactFormController::fields() const {
    return {{QStringLiteral("type"), toString(m_fields.type)},
            {QStringLiteral("firstName"), m_fields.firstName},
            {QStringLiteral("lastName"), m_fields.lastName},
            {QStringLiteral("phoneNumber"), m_fields.phoneNumber},
            {QStringLiteral("mobileNumber"), m_fields.mobileNumber},
            {QStringLiteral("email"), m_fields.email},
            {QStringLiteral("company"), m_fields.company},
            {QStringLiteral("title"), m_fields.title},
            {QStringLiteral("address"), m_fields.address},
            {QStringLiteral("notes"), m_fields.notes},
            {QStringLiteral("isFavorite"), m_fields.isFavorite}};
}

QVariantMap ContactFormController::errors() const {
    // submit() sets m_checked before it calls this; otherwise the first save would see no errors
    // and go through with empty fields.
    if (!m_checked)
        return {};
    QVariantMap out;
    if (const QString e = ContactRules::requiredError(m_fields.firstName); !e.isEmpty())
        out.insert(QStringLiteral("firstName"), e);
    if (const QString e = ContactRules::requiredError(m_fields.phoneNumber); !e.isEmpty())
        out.insert(QStringLiteral("phoneNumber"), e);
    return out;
}

void ContactFormController::setField(const QString &key, const QVariant &value) {
    // Edits a copy, so a refused key or value leaves the form untouched and sends no signal.
    ContactRules::FormFields next = m_fields;
    if (key == QLatin1String("type")) {
        const auto type = contactTypeFromString(value.toString());
        if (!type)
            return;
        next.type = *type;
    } else if (key == QLatin1String("isFavorite")) {
        // Refused rather than converted: QVariant would turn the text "no" into true.
        if (value.typeId() != QMetaType::Bool)
            return;
        next.isFavorite = value.toBool();
    } else {
        // A number such as 123 is dropped here, not stored as "123".
        if (value.typeId() != QMetaType::QString)
            return;
        const QString text = value.toString();
        static const QHash<QString, QString ContactRules::FormFields::*> texts{
            {QStringLiteral("firstName"), &ContactRules::FormFields::firstName},
            {QStringLiteral("lastName"), &ContactRules::FormFields::lastName},
            {QStringLiteral("phoneNumber"), &ContactRules::FormFields::phoneNumber},
            {QStringLiteral("mobileNumber"), &ContactRules::FormFields::mobileNumber},
            {QStringLiteral("email"), &ContactRules::FormFields::email},
            {QStringLiteral("company"), &ContactRules::FormFields::company},
            {QStringLiteral("title"), &ContactRules::FormFields::title},
            {QStringLiteral("address"), &ContactRules::FormFields::address},
            {QStringLiteral("notes"), &ContactRules::FormFields::notes}};
        // An unknown key yields a null member pointer, which the next check catches before it is
        // dereferenced.
        const auto member = texts.value(key);
        if (!member)
            return;
        next.*member = text;
    }
    // Setting the present value again sends no signal, so an input that writes back what it was
    // given causes no loop.
    if (next == m_fields)
        return;
    m_fields = next;
    Q_EMIT changed();
}

void ContactFormController::save() { submit(); }

QCoro::Task<bool> ContactFormController::submit() {
    // m_saving is set before the first wait, so a second press during a save cannot create the
    // contact twice.
    if (m_saving)
        co_return false;
    m_checked = true;
    Q_EMIT changed();
    if (!errors().isEmpty())
        co_return false;
    m_saving = true;
    m_error.clear();
    Q_EMIT changed();
    // The holder outlives the sheet; the sheet may close while the save runs.
    QPointer<ContactFormController> self(this);
    // These copies live in the coroutine frame and stay valid when the form is destroyed during
    // the wait.
    const std::shared_ptr<ContactFormNotifier> contacts = m_contacts;
    const QPointer<MessageBarController> messages = m_messages;
    // Edit mode without an id counts as a create, which keeps the dereference of m_contactId below
    // valid.
    const bool editing = m_mode == Mode::edit && m_contactId;
    bool ok = false;
    if (editing) {
        UpdateContactInput input = ContactRules::updateInput(m_fields);
        ok = co_await contacts->updateContact(*m_contactId, std::move(input));
    } else {
        CreateContactInput input = ContactRules::createInput(m_fields, m_mode != Mode::quick);
        ok = co_await contacts->createContact(std::move(input));
    }
    // With the form gone, the awaiting caller still gets the result, but no message or signal
    // follows.
    if (!self)
        co_return ok;
    m_saving = false;
    const ContactFormState &state = contacts->state();
    if (!ok) {
        m_error = ContactRules::userMessage(state.error.value_or(tr("The contact could not be saved")));
        Q_EMIT changed();
        co_return false;
    }
    Q_EMIT changed();
    if (messages)
        messages->show(editing ? tr("Contact updated") : tr("Contact created"));
    // Prefers the id in the holder's state: a created contact 42 gives saved(42). An edit of
    // contact 7 without a saved contact there gives 7, a create without one gives 0.
    const qint64 id = state.savedContact ? state.savedContact->id : m_contactId.value_or(0);
    Q_EMIT saved(id);
    co_return true;
}

} // namespace corvane
