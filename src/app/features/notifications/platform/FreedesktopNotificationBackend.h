#pragma once
// Notifications through the freedesktop notification service
// (org.freedesktop.Notifications) on a D-Bus session bus.

#include "features/notifications/platform/NotificationBackend.h"

#include <QDBusConnection>
#include <QHash>

namespace corvane {

class FreedesktopNotificationBackend : public NotificationBackend {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString path = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interface = QStringLiteral("org.freedesktop.Notifications");

    explicit FreedesktopNotificationBackend(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    QCoro::Task<bool> start(QString *why) override;
    QCoro::Task<> show(DesktopNotification notification) override;
    QCoro::Task<> close(int id) override;

    /// The capabilities the server announced ("actions", "sound", "body", ...).
    QStringList capabilities() const { return m_capabilities; }

private Q_SLOTS:
    void onActionInvoked(uint serverId, const QString &actionKey);
    void onClosed(uint serverId, uint reason);

private:
    QDBusConnection m_bus;
    bool m_subscribed = false;
    QStringList m_capabilities;
    QHash<int, uint> m_serverIds;  ///< our identifier -> the server's
};

} // namespace corvane
