/*
 * Creates the controllers behind the contacts views on request from QML, passing on the container
 * and the router and sign-in getters they need. Each new object is parented to the given owner,
 * which then deletes it.
 */
#include "features/contact_screens/presentation/ContactScreens.h"

#include "features/auth/presentation/AuthController.h"
#include "features/contacts/domain/ContactFormNotifier.h"

#include <QQmlEngine>

namespace corvane {

ContactScreens::ContactScreens(Container &container, std::function<Router *()> router,
                               std::function<AuthController *()> auth, ContactsController::Options options,
                               QObject *parent)
    : QObject(parent), m_container(container), m_router(std::move(router)), m_auth(std::move(auth)),
      m_options(options) {}

ContactsController *ContactScreens::contacts(QObject *owner) {
    // The getter runs per call, so the controller gets the sign-in object of that moment. Calling
    // an empty std::function would throw, hence the test; the controller accepts null.
    auto *controller = new ContactsController(m_container, m_router, m_auth ? m_auth() : nullptr, m_options, owner);
    // Keeps the QML engine from garbage-collecting an object that an invokable returned.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

ContactDetailController *ContactScreens::contact(QObject *owner, qint64 id) {
    auto *controller = new ContactDetailController(m_container, m_router, id, owner);
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

ContactFormController *ContactScreens::quickForm(QObject *owner, const QString &name, const QString &number,
                                                 MessageBarController *messages) {
    QObject *parent = owner ? owner : this;
    // Matches by type, so forms made for this owner elsewhere go too.
    for (ContactFormController *earlier : parent->findChildren<ContactFormController *>(Qt::FindDirectChildrenOnly))
        earlier->deleteLater();
    const std::optional<QString> given = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    // Without a contact id, saving this form creates a contact.
    auto *controller = new ContactFormController(m_container.read(contactFormProvider), messages,
                                                 ContactFormController::Mode::quick,
                                                 ContactRules::quickFields(given, number), std::nullopt, parent);
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

} // namespace corvane
