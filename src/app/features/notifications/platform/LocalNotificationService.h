#pragma once
// Shows and removes this client's desktop notifications through the
// operating system's notification service, and hands a clicked
// notification's payload to the tap handler.

#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "features/notifications/platform/NotificationBackend.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>

#include <functional>
#include <optional>

namespace corvane {

class LocalNotificationService : public QObject {
    Q_OBJECT
public:
    using TapHandler = std::function<void(std::optional<QString> payload)>;

    static inline const QList<int> vibrationPattern{0, 250, 150, 250};
    static inline const QString acceptAction = QStringLiteral("accept");
    static inline const QString declineAction = QStringLiteral("decline");

    explicit LocalNotificationService(std::shared_ptr<NotificationBackend> backend, QObject *parent = nullptr);

    /// Once: remembers the tap handler and connects to the service. Without a
    /// service it warns once and stays quiet from then on; later calls do
    /// nothing.
    QCoro::Task<> initialize(TapHandler onTap);
    bool isInitialized() const { return m_initialized; }
    /// Whether notifications reach the user (initialised and a service answered).
    bool isAvailable() const { return m_available; }
    /// The payload of the notification that launched the app: none on a desktop.
    QCoro::Task<std::optional<QString>> getInitialNotificationPayload();

    QCoro::Task<> showMessageNotification(QString conversationId, bool playSound, bool vibrate, QString senderName,
                                          QString externalNumber);
    /// A message raised by a push data message, with its own payload and text.
    QCoro::Task<> showPushMessageNotification(QString conversationId, QString payload, QString senderName,
                                              QString senderNumber, QString text);
    QCoro::Task<> cancelConversationNotification(QString conversationId);

    QCoro::Task<> showMissedCallNotification(std::optional<QString> callUuid, QString callerName, QString callerNumber);
    /// A ringing call with "Accept" and "Decline"; a choice comes back as
    /// callActionInvoked(callId, acceptAction | declineAction), a click on
    /// the notification itself as callActionInvoked(callId, "default").
    QCoro::Task<> showIncomingCallNotification(QString callId, QString callerName, QString callerNumber, bool playSound);
    QCoro::Task<> cancelIncomingCallNotification(QString callId);

    /// Title and body of a message notification.
    static QPair<QString, QString> messageTexts(const QString &senderName, const QString &externalNumber,
                                                const QString &text = {});
    /// Title and body of a missed-call notification.
    static QPair<QString, QString> missedCallTexts(const QString &callerName, const QString &callerNumber);

Q_SIGNALS:
    void callActionInvoked(const QString &callId, const QString &action);

private:
    QCoro::Task<> show(DesktopNotification notification, QString payload);
    void onAction(int id, const QString &actionKey);

    std::shared_ptr<NotificationBackend> m_backend;
    TapHandler m_onTap;
    bool m_initialized = false;
    bool m_available = false;
    QHash<int, QString> m_payloads;       ///< by identifier, while shown
    QHash<int, QString> m_ringingCalls;   ///< identifier -> call id
};

inline const Provider<LocalNotificationService> localNotificationServiceProvider{
    QStringLiteral("localNotificationServiceProvider"),
    [](Ref &) { return makeQObject<LocalNotificationService>(makePlatformNotificationBackend()); }};

} // namespace corvane
