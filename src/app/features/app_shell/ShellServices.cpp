#include "features/app_shell/AppShellProviders.h"

#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/sip/SipProviders.h"

#include <QPointer>

namespace corvane {

namespace {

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
    const QPointer<Container> handle(&container);
    ShellServices services;
    // Desktop notifications plug in here when they land.
    services.initializeTelephony = [handle] { return initializeTelephony(handle); };
    services.loadPhoneNumbers = [handle] { loadPhoneNumbers(handle); };
    services.ensureTelephonyConnected = [handle] { ensureTelephonyConnected(handle); };
    return services;
}

} // namespace corvane
