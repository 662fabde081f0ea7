#pragma once
// The coordinator of desktop notifications. For now it offers only what the
// messaging state needs: the request to show an incoming message.

#include "core/platform/Container.h"

#include <QCoroTask>
#include <QString>

namespace corvane {

class NotificationService {
public:
    explicit NotificationService(Container *container = nullptr);
    virtual ~NotificationService() = default;

    /// Raises a notification for an incoming message unless its conversation
    /// is the one open on screen.
    virtual QCoro::Task<> showIncomingMessageFromWebSocket(QString conversationId, QString senderName,
                                                           QString externalNumber);

private:
    Container *m_container;
};

inline const Provider<NotificationService> notificationServiceProvider{
    QStringLiteral("notificationServiceProvider"),
    [](Ref &ref) { return std::make_shared<NotificationService>(&ref.container()); }};

} // namespace corvane
