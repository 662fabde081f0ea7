#pragma once
// The add-contact sheet's form: the contact type, the three fields, their
// checks once "Save Contact" was pressed, and the save through the contacts'
// form holder. After a successful save the history is loaded again so the new
// name shows.

#include "features/contacts/domain/ContactFormNotifier.h"
#include "features/calls/domain/RecentCallsNotifier.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

class MessageBarController;

class AddContactFormController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the call history views")
    /// "personal" or "shared".
    Q_PROPERTY(QString contactType READ contactType WRITE setContactType NOTIFY changed)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY changed)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY changed)
    Q_PROPERTY(QString phoneNumber READ phoneNumber WRITE setPhoneNumber NOTIFY changed)
    /// "Required" once a save was tried with the field empty, else "".
    Q_PROPERTY(QString firstNameError READ firstNameError NOTIFY changed)
    Q_PROPERTY(QString phoneNumberError READ phoneNumberError NOTIFY changed)
    /// A save runs.
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    struct Fields {
        QString firstName;
        QString phoneNumber;
    };

    AddContactFormController(std::shared_ptr<ContactFormNotifier> contacts, std::shared_ptr<RecentCallsNotifier> calls,
                             QPointer<MessageBarController> messages, Fields prefill, QObject *parent = nullptr);

    QString contactType() const { return toString(m_type); }
    void setContactType(const QString &type);
    QString firstName() const { return m_firstName; }
    void setFirstName(const QString &text);
    QString lastName() const { return m_lastName; }
    void setLastName(const QString &text);
    QString phoneNumber() const { return m_phoneNumber; }
    void setPhoneNumber(const QString &text);
    QString firstNameError() const;
    QString phoneNumberError() const;
    bool saving() const { return m_saving; }

    /// What the form sends: the type, the names (no last name when empty),
    /// the number, not a favourite.
    CreateContactInput input() const;

    /// "Save Contact": checks the fields; when both hold text, creates the
    /// contact. On success: "Contact added successfully", the history
    /// refreshes and `saved()` closes the sheet. On failure nothing more.
    Q_INVOKABLE void save();
    QCoro::Task<bool> submit();

Q_SIGNALS:
    void changed();
    void saved();

private:
    std::shared_ptr<ContactFormNotifier> m_contacts;
    std::shared_ptr<RecentCallsNotifier> m_calls;
    QPointer<MessageBarController> m_messages;
    ContactType m_type = ContactType::personal;
    QString m_firstName;
    QString m_lastName;
    QString m_phoneNumber;
    bool m_checked = false;
    bool m_saving = false;
};

} // namespace corvane
