#pragma once
// Builds the state objects of the call history views. Each belongs to the
// view item that asked for it and goes away with it.

#include "core/platform/Container.h"
#include "features/call_history/presentation/AddContactFormController.h"  // moc needs the invokables' types whole
#include "features/call_history/presentation/CallHistoryController.h"
#include "shared/widgets/MessageBarController.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

class CallHistoryViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")

public:
    using RouterReader = std::function<Router *()>;

    CallHistoryViews(Container &container, RouterReader router, QObject *parent = nullptr);

    /// The full "Recents" screen's state: four filters, the load-more row and
    /// calls placed through the call controller.
    Q_INVOKABLE corvane::CallHistoryController *screen(QObject *owner);
    /// The desktop panel's state: two filters; its host places the calls.
    Q_INVOKABLE corvane::CallHistoryController *panel(QObject *owner);

private:
    Container &m_container;
    RouterReader m_router;
};

} // namespace corvane
