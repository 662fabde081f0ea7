#include "features/notifications/data/NotificationService.h"

#include "core/utils/Logging.h"

namespace corvane {

NotificationService::NotificationService(Container *container) : m_container(container) {}

QCoro::Task<> NotificationService::showIncomingMessageFromWebSocket(QString conversationId, QString senderName,
                                                                     QString externalNumber) {
    Q_UNUSED(senderName)
    Q_UNUSED(externalNumber)
    if (m_activeConversationId == conversationId) {
        qCDebug(lcNotifications).noquote() << "No notification for the open conversation:" << conversationId;
        co_return;
    }
    // Desktop notifications are not wired up yet; the request is only noted.
    qCDebug(lcNotifications).noquote() << "Incoming message notification requested for conversation:" << conversationId;
    co_return;
}

void NotificationService::clearActiveConversationId(const QString &conversationId) {
    if (m_activeConversationId == conversationId)
        m_activeConversationId.reset();
}

} // namespace corvane
