#pragma once
// Builds the state objects of the messaging screens. Each belongs to the view
// item that asked for it and goes away with it.

#include "core/platform/Container.h"
#include "core/platform/Router.h"
#include "features/messaging_screens/presentation/NewConversationController.h"  // moc needs the invokables' types whole
#include "features/messaging_screens/presentation/TimelineController.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

class MessagingViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")

public:
    using RouterReader = std::function<Router *()>;

    MessagingViews(Container &container, RouterReader router, QObject *parent = nullptr);

    /// The new-conversation screen's state for the number the route names
    /// (its extra value; 0 when none was passed).
    Q_INVOKABLE corvane::NewConversationController *newConversation(QObject *owner, const QVariant &phoneNumberId);
    /// The timeline screen's state for a conversation id (a route parameter
    /// as text or a number; 0 when it does not parse).
    Q_INVOKABLE corvane::TimelineController *timeline(QObject *owner, const QVariant &conversationId);

private:
    Container &m_container;
    RouterReader m_router;
};

} // namespace corvane
