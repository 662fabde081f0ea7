/*
 * Builds the callbacks through which the signed-in frame starts its per-user services. Each
 * callback runs a small coroutine that looks its service up in the container when called, so
 * nothing is read while the callbacks are being built. Two of them hand their task back for the
 * caller to await; the other two start the work and return.
 */
#include "features/app_shell/AppShellProviders.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/notifications/data/NotificationService.h"
#include "features/sip/SipProviders.h"

#include <QPointer>

namespace corvane {

namespace {

/// The device identifier first (the answered report of a call carries it),
/// then the desktop notifications, whose failure the frame logs.
QCoro::Task<> initializeNotifications(QPointer<Container> container) {
    if (!container)
        co_return;
    // These local shared pointers keep both objects alive across the suspensions below; the
    // container is not touched after the first one.
    const std::shared_ptr<NotificationService> notifications = container->read(notificationServiceProvider);
    const std::shared_ptr<PushTokenApi> pushTokens = notifications->pushTokens();
    try {
        if (pushTokens)
            co_await pushTokens->getOrCreateDeviceId();
    } catch (...) {
        qCWarning(lcShell).noquote() << "Could not read or create the device identifier:"
                                     << ErrorHandler::describe(std::current_exception());
    }
    // Outside the try block, so an exception from here travels through the task to whoever awaits
    // it.
    co_await notifications->initializeForDesktop();
}

QCoro::Task<> initializeTelephony(QPointer<Container> container) {
    if (!container)
        co_return;
    const std::shared_ptr<SipController> controller = container->read(sipControllerProvider);
    co_await controller->initialize();
}

QCoro::Task<> ensureTelephonyConnected(QPointer<Container> container) {
    if (!container)
        co_return;
    const std::shared_ptr<SipController> controller = container->read(sipControllerProvider);
    co_await controller->ensureConnected();
}

QCoro::Task<> loadPhoneNumbers(QPointer<Container> container) {
    if (!container)
        co_return;
    const std::shared_ptr<ConversationsNotifier> conversations = container->read(conversationsProvider);
    co_await conversations->loadPhoneNumbers();
}

} // namespace

ShellServices makeShellServices(Container &container) {
    // A guarded pointer turns null when the container is destroyed, so a callback that runs later
    // ends at its first check.
    const QPointer<Container> handle(&container);
    ShellServices services;
    services.initializeNotifications = [handle] { return initializeNotifications(handle); };
    services.initializeTelephony = [handle] { return initializeTelephony(handle); };
    // The task is dropped here, so the caller does not wait for the numbers.
    services.loadPhoneNumbers = [handle] { loadPhoneNumbers(handle); };
    services.ensureTelephonyConnected = [handle] { ensureTelephonyConnected(handle); };
    return services;
}

} // namespace corvane
