#pragma once
// One contact by its id, as the read-only contact sheet and the workspace's
// contact pane show it: loading, its failure or its details, with the
// actions on it (call, message, favourite, edit, delete). Built for its view
// item and destroyed with it.

#include "core/platform/Container.h"
#include "features/contact_screens/presentation/ContactActions.h"
#include "features/contact_screens/presentation/ContactFormController.h"  // moc needs the invokables' types whole
#include "shared/widgets/MessageBarController.h"  // a property type: moc needs it whole

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class ContactFormNotifier;

class ContactDetailController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the contacts views")
    /// "loading", "error" or "data".
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    /// The contact's details (the keys of ContactsController::contactAt); empty until loaded.
    Q_PROPERTY(QVariantMap contact READ contact NOTIFY changed)
    /// A change to a contact runs: favourite and delete wait.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(corvane::MessageBarController *messageBar READ messageBar WRITE setMessageBar NOTIFY messageBarChanged)

public:
    ContactDetailController(Container &container, std::function<Router *()> router, qint64 contactId,
                            QObject *parent = nullptr);
    ~ContactDetailController() override;

    QString status() const { return m_status; }
    QString errorText() const { return m_error; }
    QVariantMap contact() const;
    bool busy() const;
    MessageBarController *messageBar() const { return m_messages; }
    void setMessageBar(MessageBarController *messages);

    Q_INVOKABLE void call(const QString &number);
    Q_INVOKABLE void message(const QString &number);
    Q_INVOKABLE void toggleFavorite();
    /// The confirmed delete: `deleted()` on success, the server's message on failure.
    Q_INVOKABLE void deleteContact();
    Q_INVOKABLE void copy(const QString &name, const QString &value);
    /// The full form for editing this contact, owned by `owner`; none before it loaded.
    Q_INVOKABLE corvane::ContactFormController *editForm(QObject *owner);

Q_SIGNALS:
    void changed();
    void busyChanged();
    void messageBarChanged();
    void deleted();

private:
    void show(const QString &text, bool isError);

    Container &m_container;
    ContactActions m_actions;
    std::function<Router *()> m_router;
    qint64 m_id;
    std::shared_ptr<ContactFormNotifier> m_form;
    QPointer<MessageBarController> m_messages;
    QString m_status = QStringLiteral("loading");
    QString m_error;
    std::optional<Contact> m_contact;
    Subscription m_subscription;
    Subscription m_formSubscription;
};

} // namespace corvane
