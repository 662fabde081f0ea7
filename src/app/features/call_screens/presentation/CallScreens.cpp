/*
 * Builds the call controllers for QML: each method reads the shared services from the container,
 * parents the new controller to the given owner and returns it under C++ ownership. incomingCall
 * and phone also tie their controller to a second source, the settings or the conversations, by
 * handing over the present value and then following stateChanged. Their lambdas hold that source
 * weakly, so they do not extend its life.
 */
#include "features/call_screens/presentation/CallScreens.h"

#include "features/call_screens/CallScreensProviders.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/settings/data/SettingsController.h"

#include <QQmlEngine>

namespace corvane {

namespace {

/// The object stays with its owner; the QML engine must not collect it.
template <class T>
T *owned(T *object) {
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return object;
}

} // namespace

// The container is kept by reference and must outlive this object. The router is asked for anew
// for each controller that needs it.
CallScreens::CallScreens(Container &container, RouterReader router, QObject *parent)
    : QObject(parent), m_container(container), m_router(std::move(router)) {}

IncomingCallController *CallScreens::incomingCall(QObject *owner) {
    auto *controller = new IncomingCallController(m_container.read(callOperationsProvider), m_router(), owner);
    // Auto-answer follows the user's server-side setting; read it now when
    // the settings screen has not read it yet.
    const std::shared_ptr<SettingsController> settings = m_container.read(settingsProvider);
    // The load may finish later; its result then reaches the controller through the stateChanged
    // connection below. Dropping the task handle does not cancel a QCoro coroutine.
    if (!settings->state().preferences) {
        auto task = settings->loadPreferences();
        Q_UNUSED(task);
    }
    const std::weak_ptr<SettingsController> weak = settings;
    controller->enableAutoAnswer(
        [weak] {
            const auto alive = weak.lock();
            // A settings controller that is gone, or preferences not loaded yet, count as
            // auto-answer off.
            return alive && alive->state().preferences && alive->state().preferences->autoAnswer;
        },
        makeSecondTicker());
    connect(settings.get(), &StateNotifierBase::stateChanged, controller, &IncomingCallController::refreshAutoAnswer);
    return owned(controller);
}

ActiveCallController *CallScreens::activeCall(QObject *owner) {
    return owned(new ActiveCallController(m_container.read(callOperationsProvider), m_router(), {}, owner));
}

PhoneController *CallScreens::phone(QObject *owner, MessageBarController *messages) {
    auto *controller = new PhoneController(m_container.read(callOperationsProvider),
                                           m_container.read(dialpadCallProvider),
                                           m_container.read(selectedCallerIdProvider), m_router(), messages, owner);
    // The caller-ID choices are the tenant's messaging numbers.
    const std::shared_ptr<ConversationsNotifier> conversations = m_container.read(conversationsProvider);
    controller->setPhoneNumbers(conversations->state().phoneNumbers);
    // The controller is the connection's context, so the lambda is dropped with it and never sees
    // a dangling pointer. A shared_ptr captured here would sit in the notifier's own connection
    // and keep the notifier alive.
    connect(conversations.get(), &StateNotifierBase::stateChanged, controller,
            [controller, weak = std::weak_ptr<ConversationsNotifier>(conversations)] {
                if (const auto alive = weak.lock())
                    controller->setPhoneNumbers(alive->state().phoneNumbers);
            });
    return owned(controller);
}

TransferDialogController *CallScreens::transferDialog(QObject *owner, MessageBarController *messages) {
    return owned(new TransferDialogController(m_container.read(callOperationsProvider), messages, owner));
}

ConferenceDialogController *CallScreens::conferenceDialog(QObject *owner, MessageBarController *messages) {
    return owned(new ConferenceDialogController(m_container.read(callOperationsProvider), messages, owner));
}

} // namespace corvane
