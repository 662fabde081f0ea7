#pragma once
// Builds the state objects of the call screens, the dialer and the call
// sheets for the views. Each object belongs to the view item that asked for
// it and goes away with it, timers and all.

#include "core/platform/Container.h"
#include "features/call_screens/presentation/ActiveCallController.h"
#include "features/call_screens/presentation/ConferenceDialogController.h"
#include "features/call_screens/presentation/IncomingCallController.h"
#include "features/call_screens/presentation/PhoneController.h"
#include "features/call_screens/presentation/TransferDialogController.h"
#include "shared/widgets/MessageBarController.h"  // a parameter type of the invokables: moc needs it whole

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

class Router;

class CallScreens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")

public:
    using RouterReader = std::function<Router *()>;

    CallScreens(Container &container, RouterReader router, QObject *parent = nullptr);

    Q_INVOKABLE corvane::IncomingCallController *incomingCall(QObject *owner);
    Q_INVOKABLE corvane::ActiveCallController *activeCall(QObject *owner);
    Q_INVOKABLE corvane::PhoneController *phone(QObject *owner, corvane::MessageBarController *messages);
    Q_INVOKABLE corvane::TransferDialogController *transferDialog(QObject *owner,
                                                                  corvane::MessageBarController *messages);
    Q_INVOKABLE corvane::ConferenceDialogController *conferenceDialog(QObject *owner,
                                                                      corvane::MessageBarController *messages);

private:
    Container &m_container;
    RouterReader m_router;
};

} // namespace corvane
