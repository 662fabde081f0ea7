/*
 * Builds the texts, ids and options of message, missed-call and ringing-call notifications and
 * passes them to the backend, then routes the user's clicks back. initialize must have found a
 * service first, because the private show drops notifications until m_available is set. Two tables
 * keyed by notification id carry the state between showing and clicking: m_payloads for the tap
 * handler and m_ringingCalls for callActionInvoked. Entries leave them when the backend reports a
 * close or a cancel method runs. Methods that wait on the backend hold their own shared pointer to
 * it, so it outlives this object if need be.
 */
#include "features/notifications/platform/LocalNotificationService.h"

#include "core/utils/Logging.h"
#include "features/notifications/data/NotificationPayload.h"

#include <QCoreApplication>
#include <QPointer>

#include <tuple>

namespace corvane {

LocalNotificationService::LocalNotificationService(std::shared_ptr<NotificationBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend)) {
    connect(m_backend.get(), &NotificationBackend::actionInvoked, this, &LocalNotificationService::onAction);
    // Forgets both entries once the notification is gone. Passing this as context ends the
    // connection when the service is destroyed, so the lambda never runs on a dead object.
    connect(m_backend.get(), &NotificationBackend::closed, this, [this](int id) {
        m_payloads.remove(id);
        m_ringingCalls.remove(id);
    });
}

QCoro::Task<> LocalNotificationService::initialize(TapHandler onTap) {
    if (m_initialized)
        co_return;
    // Set before the wait, so a second call made while the first still waits returns at once and
    // keeps the first tap handler. Until the wait ends, isInitialized is true while isAvailable is
    // still false.
    m_initialized = true;
    m_onTap = std::move(onTap);
    // The service may be destroyed while start waits; the QPointer then turns null and the members
    // below are left alone.
    QPointer<LocalNotificationService> self(this);
    std::shared_ptr<NotificationBackend> backend = m_backend;
    QString why;
    const bool available = co_await backend->start(&why);
    if (!self)
        co_return;
    m_available = available;
    if (!available)
        qCWarning(lcNotifications).noquote() << "Desktop notifications are unavailable, the client goes on without them:" << why;
}

QCoro::Task<std::optional<QString>> LocalNotificationService::getInitialNotificationPayload() {
    co_return std::nullopt;
}

// The title is the name, else the number, else a general text; a name of "Unknown" counts as no
// name. With no text, "Ann" and "555" give "Ann" / "New message from 555", while "Unknown" and
// "555" give "555" / "New message", because the number already stands in the title.
QPair<QString, QString> LocalNotificationService::messageTexts(const QString &senderName, const QString &externalNumber,
                                                               const QString &text) {
    const QString name = senderName.trimmed();
    const QString number = externalNumber.trimmed();
    QString title = name.isEmpty() || name == QLatin1String("Unknown") ? number : name;
    if (title.isEmpty())
        title = QCoreApplication::translate("LocalNotificationService", "New message");
    QString body = text;
    if (body.isEmpty())
        body = !number.isEmpty() && number != title
                   ? QCoreApplication::translate("LocalNotificationService", "New message from %1").arg(number)
                   : QCoreApplication::translate("LocalNotificationService", "New message");
    return {title, body};
}

// The body prefers the number, since the name is already the title: "Ann" with "555" gives "Missed
// call from 555", and "Ann" without a number gives "Missed call from Ann".
QPair<QString, QString> LocalNotificationService::missedCallTexts(const QString &callerName, const QString &callerNumber) {
    const QString name = callerName.trimmed();
    const QString number = callerNumber.trimmed();
    if (!name.isEmpty())
        return {name, QCoreApplication::translate("LocalNotificationService", "Missed call from %1").arg(number.isEmpty() ? name : number)};
    if (!number.isEmpty())
        return {QCoreApplication::translate("LocalNotificationService", "Missed call"),
                QCoreApplication::translate("LocalNotificationService", "Missed call from %1").arg(number)};
    return {QCoreApplication::translate("LocalNotificationService", "Missed call"),
            QCoreApplication::translate("LocalNotificationService", "Missed call from an unknown caller")};
}

QCoro::Task<> LocalNotificationService::show(DesktopNotification notification, QString payload) {
    if (!m_available) {
        qCDebug(lcNotifications) << "No notification service; notification" << notification.id << "not shown";
        co_return;
    }
    const int id = notification.id;
    // Stored before the wait so that a click arriving early finds its payload. A newer
    // notification under the same id overwrites the older payload, just as it replaces the
    // notification.
    m_payloads.insert(id, payload);
    std::shared_ptr<NotificationBackend> backend = m_backend;
    co_await backend->show(std::move(notification));
}

QCoro::Task<> LocalNotificationService::showMessageNotification(QString conversationId, bool playSound, bool vibrate,
                                                                QString senderName, QString externalNumber) {
    if (!m_initialized) {
        qCWarning(lcNotifications) << "LocalNotificationService not initialized, skipping";
        co_return;
    }
    // Tells after the wait whether the service still exists; if it does not, the log line is
    // skipped.
    QPointer<LocalNotificationService> self(this);
    const QString payload = NotificationPayload::message(conversationId);
    DesktopNotification n;
    n.id = NotificationIds::forConversation(conversationId);
    std::tie(n.title, n.body) = messageTexts(senderName, externalNumber);
    n.playSound = playSound;
    if (vibrate)
        n.vibrationPattern = vibrationPattern;
    n.category = QStringLiteral("im.received");
    co_await show(std::move(n), payload);
    if (self)
        qCInfo(lcNotifications).noquote() << QStringLiteral("Local notification shown for conversation: ") + conversationId;
}

QCoro::Task<> LocalNotificationService::showPushMessageNotification(QString conversationId, QString payload,
                                                                    QString senderName, QString senderNumber, QString text) {
    // playSound stays at its default of true here, and the vibration pattern is set
    // unconditionally, unlike in showMessageNotification, where the caller chooses both.
    DesktopNotification n;
    n.id = NotificationIds::forConversation(conversationId);
    std::tie(n.title, n.body) = messageTexts(senderName, senderNumber, text);
    n.vibrationPattern = vibrationPattern;
    n.category = QStringLiteral("im.received");
    co_await show(std::move(n), payload);
}

QCoro::Task<> LocalNotificationService::cancelConversationNotification(QString conversationId) {
    // The id is worked out again from the conversation id, so it must come from the same function
    // that the show methods use.
    const int id = NotificationIds::forConversation(conversationId);
    if (!m_available)
        co_return;
    m_payloads.remove(id);
    std::shared_ptr<NotificationBackend> backend = m_backend;
    co_await backend->close(id);
}

QCoro::Task<> LocalNotificationService::showMissedCallNotification(std::optional<QString> callUuid, QString callerName,
                                                                   QString callerNumber) {
    DesktopNotification n;
    n.id = NotificationIds::forMissedCall(callUuid);
    std::tie(n.title, n.body) = missedCallTexts(callerName, callerNumber);
    n.playSound = false;
    n.category = QStringLiteral("call.unanswered");
    co_await show(std::move(n), NotificationPayload::missedCall(callUuid));
}

QCoro::Task<> LocalNotificationService::showIncomingCallNotification(QString callId, QString callerName,
                                                                     QString callerNumber, bool playSound) {
    DesktopNotification n;
    n.id = NotificationIds::forIncomingCall(callId);
    const QString name = callerName.trimmed();
    // An empty name moves the number into the title. The body repeats the number only when it adds
    // something: "Ann" and "555" give "Incoming call from 555", but a title of "555" gets plain
    // "Incoming call".
    n.title = name.isEmpty() ? callerNumber : name;
    n.body = !name.isEmpty() && !callerNumber.isEmpty() && name != callerNumber
                 ? QCoreApplication::translate("LocalNotificationService", "Incoming call from %1").arg(callerNumber)
                 : QCoreApplication::translate("LocalNotificationService", "Incoming call");
    n.playSound = playSound;
    n.category = QStringLiteral("call.incoming");
    n.urgent = true;
    n.actions = {{acceptAction, QCoreApplication::translate("LocalNotificationService", "Accept")},
                 {declineAction, QCoreApplication::translate("LocalNotificationService", "Decline")}};
    // Recorded before the wait, so that an Accept or a cancel during it already finds the call.
    // This entry, not the empty payload passed below, is what onAction uses for a ringing call.
    m_ringingCalls.insert(n.id, callId);
    co_await show(std::move(n), QString());
}

QCoro::Task<> LocalNotificationService::cancelIncomingCallNotification(QString callId) {
    const int id = NotificationIds::forIncomingCall(callId);
    // No entry means the call was never shown, was cancelled before or was closed by the user, so
    // there is nothing to close.
    if (!m_ringingCalls.contains(id))
        co_return;
    m_ringingCalls.remove(id);
    m_payloads.remove(id);
    std::shared_ptr<NotificationBackend> backend = m_backend;
    co_await backend->close(id);
}

void LocalNotificationService::onAction(int id, const QString &actionKey) {
    if (const auto call = m_ringingCalls.constFind(id); call != m_ringingCalls.constEnd()) {
        // A copy, because a slot may react to the signal by cancelling this notification, which
        // removes the entry that the iterator points to.
        const QString callId = *call;
        Q_EMIT callActionInvoked(callId, actionKey);
        return;
    }
    // Outside ringing calls just the click on the notification itself counts, and only while its
    // payload is still held.
    if (actionKey != NotificationBackend::defaultAction || !m_payloads.contains(id))
        return;
    // Taken by value for the same reason as the call id: the tap handler may cancel the
    // notification and so drop the entry.
    const QString payload = m_payloads.value(id);
    if (m_onTap)
        m_onTap(payload);
}

} // namespace corvane
