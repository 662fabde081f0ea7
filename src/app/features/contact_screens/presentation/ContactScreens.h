#pragma once
// Builds the state objects of the contacts views and sheets. Each belongs to
// the view item that asked for it and goes away with it.

#include "core/platform/Container.h"
#include "features/contact_screens/presentation/ContactDetailController.h"  // moc needs the invokables' types whole
#include "features/contact_screens/presentation/ContactFormController.h"
#include "features/contact_screens/presentation/ContactsController.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

class AuthController;

class ContactScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")

public:
    ContactScreens(Container &container, std::function<Router *()> router, std::function<AuthController *()> auth,
                   ContactsController::Options options = {}, QObject *parent = nullptr);

    /// The "/contacts" page's or the workspace pane's state.
    Q_INVOKABLE corvane::ContactsController *contacts(QObject *owner);
    /// One contact by id (the read-only sheet, the workspace's contact pane).
    Q_INVOKABLE corvane::ContactDetailController *contact(QObject *owner, qint64 id);
    /// The quick form pre-filled from a name (may be empty) and a number.
    Q_INVOKABLE corvane::ContactFormController *quickForm(QObject *owner, const QString &name, const QString &number,
                                                          corvane::MessageBarController *messages);

private:
    Container &m_container;
    std::function<Router *()> m_router;
    std::function<AuthController *()> m_auth;
    ContactsController::Options m_options;
};

} // namespace corvane
