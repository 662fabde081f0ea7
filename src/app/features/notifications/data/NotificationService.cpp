/*
 * Links the local notification service, the push registration and the router. A click, or the
 * payload that launched the app, goes through handleTap(), which turns it into a route, and
 * navigateWhenReady(), which waits for a router before going there. The active conversation is
 * shared state: it is set and cleared from outside, and an incoming message for it raises no
 * notification. The coroutines can outlive this object, so after a wait they use only local copies
 * or check that it still exists.
 */
#include "features/notifications/data/NotificationService.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"
#include "features/notifications/data/NotificationPayload.h"
#include "features/settings/data/SettingsController.h"

#include <QCoroTimer>

namespace corvane {

NotificationService::NotificationService(Container *container, std::shared_ptr<PushTokenApi> pushTokens,
                                         std::shared_ptr<LocalNotificationService> local,
                                         NotificationServiceOptions options, QObject *parent)
    : QObject(parent), m_container(container), m_pushTokens(std::move(pushTokens)), m_local(std::move(local)),
      m_options(options) {}

QCoro::Task<> NotificationService::initializeForDesktop() {
    // The object may be destroyed while this waits. The QPointer shows that, and the shared copy
    // of the local service keeps it alive across both awaits.
    QPointer<NotificationService> self(this);
    std::shared_ptr<LocalNotificationService> local = m_local;
    if (!local)
        throw std::runtime_error("no local notification service");
    qCInfo(lcNotifications) << "Initializing desktop notifications";
    // Named apart from the co_await: g++ 12 destroys a temporary built in
    // the same statement twice.
    LocalNotificationService::TapHandler onTap = [self](std::optional<QString> payload) {
        if (self)
            self->handleTap(payload);
    };
    co_await local->initialize(std::move(onTap));
    const std::optional<QString> launchPayload = co_await local->getInitialNotificationPayload();
    // Checked before handleTap(), which uses members.
    if (!self)
        co_return;
    if (launchPayload)
        handleTap(launchPayload);
    qCInfo(lcNotifications) << "Desktop notifications initialized";
}

void NotificationService::setActiveConversation(std::optional<QString> conversationId) {
    // Stored before the early return, so none clears it, and before the removal starts, so a
    // message arriving meanwhile is already held back.
    m_activeConversationId = conversationId;
    if (!conversationId || !m_local)
        return;
    // Not waited for; a failure to remove it is only logged.
    [](std::shared_ptr<LocalNotificationService> local, QString id) -> QCoro::Task<> {
        // This runs on after the function has returned. It uses only its by-value parameters,
        // which live in the coroutine's frame; captures would be lost with the temporary lambda.
        try {
            co_await local->cancelConversationNotification(id);
        } catch (...) {
            qCWarning(lcNotifications).noquote() << "Could not remove the notification of conversation" << id << ":"
                                                 << ErrorHandler::describe(std::current_exception());
        }
    }(m_local, *conversationId);
}

void NotificationService::clearActiveConversationId(const QString &conversationId) {
    // If timeline 7 opened before timeline 5 closed, clearing 5 leaves 7 active. When none is
    // active the comparison is false.
    if (m_activeConversationId == conversationId)
        m_activeConversationId.reset();
}

QCoro::Task<> NotificationService::showIncomingMessageFromWebSocket(QString conversationId, QString senderName,
                                                                     QString externalNumber) {
    if (m_activeConversationId == conversationId || !m_local)
        co_return;
    // Both stay on when there is no container, when the preferences are not loaded, or when
    // reading them throws.
    bool playSound = true;
    bool vibrate = true;
    try {
        if (m_container) {
            const std::optional<UserPreferences> preferences = m_container->read(settingsProvider)->state().preferences;
            if (preferences) {
                playSound = preferences->sound;
                vibrate = preferences->vibration;
            }
        }
    } catch (const std::exception &e) {
        qCDebug(lcNotifications) << "Notification preferences unavailable, sound and vibration on:" << e.what();
    }
    std::shared_ptr<LocalNotificationService> local = m_local;
    co_await local->showMessageNotification(conversationId, playSound, vibrate, senderName, externalNumber);
}

QCoro::Task<> NotificationService::unregister() {
    std::shared_ptr<PushTokenApi> api = m_pushTokens;
    if (!api)
        throw std::runtime_error("no push token API");
    // Outside the try on purpose: a storage failure reaches the caller, while a failed request
    // below is logged and the task still completes.
    const QString deviceId = co_await api->getOrCreateDeviceId();
    try {
        co_await api->unregisterToken(deviceId);
        qCInfo(lcNotifications).noquote() << QStringLiteral("Push token unregistered (deviceId: ") + deviceId + QStringLiteral(")");
    } catch (...) {
        qCWarning(lcNotifications).noquote() << QStringLiteral("Failed to unregister push token: ")
                                                    + ErrorHandler::describe(std::current_exception());
    }
}

QCoro::Task<> unregisterForSignOut(std::weak_ptr<NotificationService> service) {
    // The locked pointer lives until the await ends, so the service cannot be destroyed halfway.
    // If it is already gone, the step does nothing.
    if (const std::shared_ptr<NotificationService> alive = service.lock())
        co_await alive->unregister();
}

void NotificationService::handleTap(const std::optional<QString> &payload) {
    if (!payload)
        return;
    QString error;
    const std::optional<QString> target = NotificationPayload::tapTarget(*payload, &error);
    // Only an unreadable payload sets error. A valid one with an unknown type has no target and is
    // ignored without a log line.
    if (!error.isEmpty()) {
        qCWarning(lcNotifications).noquote() << QStringLiteral("Failed to parse notification payload: ") + error;
        return;
    }
    // The task is not awaited; it starts at once and goes on by itself through its retries.
    if (target)
        navigateWhenReady(*target, m_options.navigationRetries);
}

QCoro::Task<> NotificationService::navigateWhenReady(QString path, int retriesLeft) {
    QPointer<NotificationService> self(this);
    // Looks for the router first and waits only if there is none. With 10 retries of 500 ms it
    // looks 11 times and gives up after about 5 seconds.
    for (;;) {
        Router *router = nullptr;
        // Without a container the router stays null and the retries run out as usual.
        if (m_container) {
            const std::shared_ptr<NotificationNavigation> navigation = m_container->read(notificationNavigationProvider);
            if (navigation->readyRouter)
                router = navigation->readyRouter();
        }
        if (router)
            break;
        if (retriesLeft <= 0) {
            qCWarning(lcNotifications).noquote() << QStringLiteral("Failed to navigate after all retries: ") + path;
            co_return;
        }
        qCInfo(lcNotifications).noquote()
            << QStringLiteral("Router not ready, retrying in 500ms (%1 retries left)").arg(retriesLeft);
        co_await QCoro::sleepFor(m_options.retryWait);
        // The members read in the next round are gone if the object was destroyed during the
        // sleep.
        if (!self)
            co_return;
        --retriesLeft;
    }
    try {
        // Nothing is awaited between the successful look above and this call, so the router is
        // fetched again without another null check.
        m_container->read(notificationNavigationProvider)->readyRouter()->go(path);
        qCInfo(lcNotifications).noquote() << QStringLiteral("Navigated to: ") + path;
    } catch (const std::exception &e) {
        qCWarning(lcNotifications).noquote() << QStringLiteral("Navigation error for ") + path + QStringLiteral(": ")
                                                    + QString::fromUtf8(e.what());
    }
}

} // namespace corvane
