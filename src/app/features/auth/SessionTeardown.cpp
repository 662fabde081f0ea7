#include "features/auth/AuthProviders.h"

#include "features/messaging/data/MessagingWebSocketService.h"
#include "features/sip/SipProviders.h"

#include <QPointer>

namespace corvane {

namespace {

// Free coroutines take their inputs by value, so nothing they use can go away
// while they wait.
QCoro::Task<> disconnectTelephony(QPointer<Container> container) {
    if (!container || !container->exists(sipControllerProvider))
        co_return;
    const std::shared_ptr<SipController> controller = container->read(sipControllerProvider);
    co_await controller->disconnect();
}

} // namespace

SessionTeardown makeSessionTeardown(Container &container) {
    const QPointer<Container> handle(&container);
    SessionTeardown teardown;
    // Services that were never started are not created just to be stopped.
    teardown.disconnectRealtime = [handle] {
        if (handle && handle->exists(messagingWebSocketProvider))
            handle->read(messagingWebSocketProvider)->disconnect();
    };
    teardown.disconnectTelephony = [handle] { return disconnectTelephony(handle); };
    // Push registration is not used on the desktop yet.
    return teardown;
}

} // namespace corvane
