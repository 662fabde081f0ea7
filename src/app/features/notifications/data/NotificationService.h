#pragma once
// The coordinator of desktop notifications. For now it offers only what the
// messaging state needs: the request to show an incoming message.

#include "core/platform/Container.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace corvane {

class NotificationService {
public:
    explicit NotificationService(Container *container = nullptr);
    virtual ~NotificationService() = default;

    /// Raises a notification for an incoming message unless its conversation
    /// is the one open on screen.
    virtual QCoro::Task<> showIncomingMessageFromWebSocket(QString conversationId, QString senderName,
                                                           QString externalNumber);

    /// The conversation open on screen, its id as decimal text; its incoming
    /// messages raise no notification while it stays active.
    void setActiveConversationId(const QString &conversationId) { m_activeConversationId = conversationId; }
    /// Clears the active conversation when it is still `conversationId`
    /// (another screen may have made its own active since).
    void clearActiveConversationId(const QString &conversationId);
    std::optional<QString> activeConversationId() const { return m_activeConversationId; }

private:
    Container *m_container;
    std::optional<QString> m_activeConversationId;
};

inline const Provider<NotificationService> notificationServiceProvider{
    QStringLiteral("notificationServiceProvider"),
    [](Ref &ref) { return std::make_shared<NotificationService>(&ref.container()); }};

} // namespace corvane
