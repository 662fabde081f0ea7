#pragma once
// One contact form: the full form (create or edit, every field) or the quick
// form (create from a name and a number). It keeps what is typed, answers
// "Required" for an empty first name or number once a save was tried, and
// saves through the contacts' form holder. A failed save keeps every field
// and shows the server's message; a successful one says so and `saved()`
// closes the sheet.

#include "features/contact_screens/domain/ContactRules.h"
#include "features/contacts/domain/ContactFormNotifier.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class MessageBarController;

class ContactFormController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the contacts views")
    /// "create", "edit" or "quick".
    Q_PROPERTY(QString mode READ mode CONSTANT)
    /// "New Contact" or "Edit Contact".
    Q_PROPERTY(QString title READ title CONSTANT)
    /// "Create Contact", "Save Changes" or "Save Contact".
    Q_PROPERTY(QString saveLabel READ saveLabel CONSTANT)
    /// The typed values by key: type ("personal"/"shared"), firstName,
    /// lastName, phoneNumber, mobileNumber, email, company, title, address,
    /// notes (texts) and isFavorite (boolean).
    Q_PROPERTY(QVariantMap fields READ fields NOTIFY changed)
    /// "Required" by key (firstName, phoneNumber) once a save was tried.
    Q_PROPERTY(QVariantMap errors READ errors NOTIFY changed)
    /// The last save's failure, "" when none.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    /// A save runs: the save button shows progress and cannot be pressed.
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    enum class Mode { create, edit, quick };

    ContactFormController(std::shared_ptr<ContactFormNotifier> contacts, QPointer<MessageBarController> messages,
                          Mode mode, ContactRules::FormFields prefill, std::optional<qint64> contactId,
                          QObject *parent = nullptr);

    QString mode() const;
    QString title() const;
    QString saveLabel() const;
    QVariantMap fields() const;
    QVariantMap errors() const;
    QString errorText() const { return m_error; }
    bool saving() const { return m_saving; }
    const ContactRules::FormFields &values() const { return m_fields; }

    /// Sets one field by its key; unknown keys and values of the wrong kind are ignored.
    Q_INVOKABLE void setField(const QString &key, const QVariant &value);

    /// The save button: checks, then creates or updates.
    Q_INVOKABLE void save();
    QCoro::Task<bool> submit();

Q_SIGNALS:
    void changed();
    /// Saved: the contact as the server has it now.
    void saved(qint64 contactId);

private:
    std::shared_ptr<ContactFormNotifier> m_contacts;
    QPointer<MessageBarController> m_messages;
    Mode m_mode;
    ContactRules::FormFields m_fields;
    std::optional<qint64> m_contactId;
    QString m_error;
    bool m_checked = false;
    bool m_saving = false;
};

} // namespace corvane
