#pragma once
// The coordinator of desktop notifications: it prepares them when the
// signed-in frame starts, decides whether an incoming message gets one,
// opens the right screen when one is clicked, and asks the server to forget
// this device's push registration at sign-out.

#include "core/CoreProviders.h"
#include "core/platform/Container.h"
#include "core/platform/SignOutSteps.h"
#include "core/platform/QObjectPtr.h"
#include "core/platform/Router.h"
#include "features/notifications/data/PushTokenApi.h"
#include "features/notifications/platform/LocalNotificationService.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

/// The router a click navigates with, filled in by the application: it
/// gives the router only while its root navigator is on screen (the
/// signed-in frame is up), else null.
struct NotificationNavigation {
    std::function<Router *()> readyRouter;
};

inline const Provider<NotificationNavigation> notificationNavigationProvider{
    QStringLiteral("notificationNavigationProvider"), [](Ref &) { return std::make_shared<NotificationNavigation>(); }};

struct NotificationServiceOptions {
    std::chrono::milliseconds retryWait{500};
    int navigationRetries = 10;
};

class NotificationService : public QObject {
    Q_OBJECT
public:
    /// Without a local notification service (a stand-in in tests of other
    /// parts) it shows nothing.
    explicit NotificationService(Container *container = nullptr, std::shared_ptr<PushTokenApi> pushTokens = nullptr,
                                 std::shared_ptr<LocalNotificationService> local = nullptr,
                                 NotificationServiceOptions options = {}, QObject *parent = nullptr);

    /// Initialises the local notifications with the tap handler, then handles
    /// the payload of the notification that launched the app, if any.
    /// Failures are raised to the caller.
    QCoro::Task<> initializeForDesktop();

    /// The conversation open on screen (its id as decimal text) or none.
    /// Setting one removes its notification (not waited for).
    void setActiveConversation(std::optional<QString> conversationId);
    std::optional<QString> activeConversationId() const { return m_activeConversationId; }
    /// The timeline's hooks: it sets its conversation when it opens, and
    /// clears it when it closes unless another one became active since.
    void setActiveConversationId(const QString &conversationId) { setActiveConversation(conversationId); }
    void clearActiveConversationId(const QString &conversationId);

    /// Raises a message notification unless the conversation is the active one.
    virtual QCoro::Task<> showIncomingMessageFromWebSocket(QString conversationId, QString senderName,
                                                           QString externalNumber);
    /// Asks the server to forget this device's push registration; a server
    /// failure is logged, a failure of the secure store is raised.
    QCoro::Task<> unregister();

    /// A click on a notification with this payload.
    void handleTap(const std::optional<QString> &payload);
    /// Goes to `path` once the router is on screen, retrying every 500 ms.
    QCoro::Task<> navigateWhenReady(QString path, int retriesLeft);

    std::shared_ptr<LocalNotificationService> local() const { return m_local; }
    std::shared_ptr<PushTokenApi> pushTokens() const { return m_pushTokens; }

private:
    QPointer<Container> m_container;
    std::shared_ptr<PushTokenApi> m_pushTokens;
    std::shared_ptr<LocalNotificationService> m_local;
    NotificationServiceOptions m_options;
    std::optional<QString> m_activeConversationId;
};

/// The sign-out step: unregisters while the service is still there.
QCoro::Task<> unregisterForSignOut(std::weak_ptr<NotificationService> service);

inline const Provider<PushTokenApi> pushTokenApiProvider{
    QStringLiteral("pushTokenApiProvider"), [](Ref &ref) {
        return std::make_shared<PushTokenApi>(ref.read(dioClientProvider), ref.read(secureStorageServiceProvider));
    }};

/// Sign-out asks it to unregister the device (after the real-time channel
/// and telephony).
inline const Provider<NotificationService> notificationServiceProvider{
    QStringLiteral("notificationServiceProvider"), [](Ref &ref) {
        auto service = makeQObject<NotificationService>(&ref.container(), ref.read(pushTokenApiProvider),
                                                        ref.read(localNotificationServiceProvider));
        addSignOutStep(ref, {3, QStringLiteral("Push token unregister on logout failed: "),
                             [weak = std::weak_ptr<NotificationService>(service)] { return unregisterForSignOut(weak); }});
        return service;
    }};

} // namespace corvane
