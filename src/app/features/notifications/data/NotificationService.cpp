#include "features/notifications/data/NotificationService.h"

#include "core/utils/Logging.h"

namespace corvane {

NotificationService::NotificationService(Container *container) : m_container(container) {}

QCoro::Task<> NotificationService::showIncomingMessageFromWebSocket(QString conversationId, QString senderName,
                                                                     QString externalNumber) {
    Q_UNUSED(senderName)
    Q_UNUSED(externalNumber)
    // Desktop notifications are not wired up yet; the request is only noted.
    qCDebug(lcNotifications).noquote() << "Incoming message notification requested for conversation:" << conversationId;
    co_return;
}

} // namespace corvane
