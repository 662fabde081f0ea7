/*
 * Raises, replaces and closes desktop notifications through D-Bus method calls, and turns the
 * server's signals back into events under the caller's own ids. The server numbers notifications
 * itself, so m_serverIds links the two numberings: show writes an entry from the Notify reply,
 * close and onClosed remove it, and both slots search it backwards. start has to run first, since
 * it subscribes to the signals. A failed call comes back from start as false with a reason, but
 * from show and close as a std::runtime_error.
 */
#include "features/notifications/platform/FreedesktopNotificationBackend.h"

#include "core/utils/Logging.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QGuiApplication>

#include <stdexcept>

namespace corvane {

namespace {

QDBusMessage call(const QString &method) {
    return QDBusMessage::createMethodCall(FreedesktopNotificationBackend::service, FreedesktopNotificationBackend::path,
                                          FreedesktopNotificationBackend::interface, method);
}

} // namespace

std::shared_ptr<NotificationBackend> makePlatformNotificationBackend() {
    return std::make_shared<FreedesktopNotificationBackend>();
}

FreedesktopNotificationBackend::FreedesktopNotificationBackend(QDBusConnection bus, QObject *parent)
    : NotificationBackend(parent), m_bus(std::move(bus)) {}

QCoro::Task<bool> FreedesktopNotificationBackend::start(QString *why) {
    if (!m_bus.isConnected()) {
        *why = QStringLiteral("no D-Bus session bus");
        co_return false;
    }
    // A start that failed at GetCapabilities can be tried again; the flag keeps the two slots from
    // being connected a second time.
    if (!m_subscribed) {
        m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
        m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
        m_subscribed = true;
    }
    const QDBusReply<QStringList> reply = co_await m_bus.asyncCall(call(QStringLiteral("GetCapabilities")), 5000);
    if (!reply.isValid()) {
        *why = reply.error().message().isEmpty() ? reply.error().name() : reply.error().message();
        co_return false;
    }
    m_capabilities = reply.value();
    co_return true;
}

QCoro::Task<> FreedesktopNotificationBackend::show(DesktopNotification n) {
    // Notify takes actions as one flat list of alternating keys and labels, so a notification with
    // two buttons sends six strings, the click on the notification itself first.
    QStringList actions{defaultAction, QStringLiteral("Open")};
    for (const auto &[key, label] : std::as_const(n.actions))
        actions << key << label;
    // The urgency hint has to travel as a D-Bus byte, hence the uchar: 2 is critical, 1 is normal.
    QVariantMap hints{{QStringLiteral("category"), n.category},
                      {QStringLiteral("desktop-entry"), QStringLiteral("corvane")},
                      {QStringLiteral("urgency"), QVariant::fromValue(uchar(n.urgent ? 2 : 1))}};
    if (n.playSound)
        hints.insert(QStringLiteral("sound-name"), n.category == QLatin1String("call.incoming")
                                                       ? QStringLiteral("phone-incoming-call")
                                                       : QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // A resident notification is not removed by the server when an action is invoked, so a ringing
    // call stays up until it is closed.
    if (n.urgent)
        hints.insert(QStringLiteral("resident"), true);

    QDBusMessage message = call(QStringLiteral("Notify"));
    // The second argument names the notification to replace, 0 meaning a new one. If id 7 was
    // answered with 42, the next show of id 7 sends 42 and updates it in place. The last argument
    // is the expiry: 0 never expires, -1 leaves it to the server.
    message << QGuiApplication::applicationDisplayName() << m_serverIds.value(n.id, 0u) << QStringLiteral("corvane")
            << n.title << n.body << actions << hints << int(n.urgent ? 0 : -1);
    const QDBusReply<uint> reply = co_await m_bus.asyncCall(message, 5000);
    if (!reply.isValid())
        throw std::runtime_error(reply.error().message().toStdString());
    m_serverIds.insert(n.id, reply.value());
}

QCoro::Task<> FreedesktopNotificationBackend::close(int id) {
    const auto found = m_serverIds.constFind(id);
    if (found == m_serverIds.constEnd())
        co_return;
    const uint serverId = *found;
    // Removed before the wait, so the NotificationClosed signal that this call causes finds no
    // entry in onClosed and closed is not emitted for it.
    m_serverIds.remove(id);
    QDBusMessage message = call(QStringLiteral("CloseNotification"));
    message << serverId;
    const QDBusReply<void> reply = co_await m_bus.asyncCall(message, 5000);
    if (!reply.isValid())
        throw std::runtime_error(reply.error().message().toStdString());
}

void FreedesktopNotificationBackend::onActionInvoked(uint serverId, const QString &actionKey) {
    // A reverse lookup over the values, where 0 stands for a notification not known here. For that
    // reason 0 cannot serve as an id of ours.
    const int id = m_serverIds.key(serverId, 0);
    if (id != 0)
        Q_EMIT actionInvoked(id, actionKey);
}

void FreedesktopNotificationBackend::onClosed(uint serverId, uint reason) {
    Q_UNUSED(reason)
    const int id = m_serverIds.key(serverId, 0);
    if (id == 0)
        return;
    m_serverIds.remove(id);
    Q_EMIT closed(id);
}

} // namespace corvane
