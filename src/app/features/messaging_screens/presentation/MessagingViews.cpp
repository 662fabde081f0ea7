/*
 * Constructs a screen's controller on request, with the given view item as QObject parent so that
 * the item's destruction deletes it. The router is read at each call; the message bar stays null
 * until set through the controller.
 */
#include "features/messaging_screens/presentation/MessagingViews.h"

#include "features/call_screens/CallScreensProviders.h"

#include <QQmlEngine>

namespace corvane {

namespace {

// Text "42" and the number 42 both give 42; a null or non-numeric value gives 0.
qint64 idOf(const QVariant &value) {
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    return ok ? id : 0;
}

} // namespace

MessagingViews::MessagingViews(Container &container, RouterReader router, QObject *parent)
    : QObject(parent), m_container(container), m_router(std::move(router)) {}

NewConversationController *MessagingViews::newConversation(QObject *owner, const QVariant &phoneNumberId) {
    NewConversationController::Services services{m_router(), nullptr};
    auto *controller = new NewConversationController(m_container, idOf(phoneNumberId), std::move(services), owner);
    // Keeps the QML engine from garbage-collecting an object that its parent deletes.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

TimelineController *MessagingViews::timeline(QObject *owner, const QVariant &conversationId) {
    TimelineController::Services services{m_container.read(callOperationsProvider), m_router(), nullptr};
    auto *controller = new TimelineController(m_container, idOf(conversationId), std::move(services), owner);
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

} // namespace corvane
