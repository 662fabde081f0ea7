#pragma once
// The two actions every contact surface offers for a number: calling it
// through the call controller, and opening the conversation with it on the
// selected messaging number. Failures show in the window's message bar.

#include "core/platform/Container.h"
#include "core/platform/Router.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

namespace corvane {

class MessageBarController;

class ContactActions {
public:
    ContactActions(Container &container, std::function<Router *()> router);

    /// Only while registered ("SIP not connected"); then "/call" once the
    /// call started while `view` is still there, or "Call failed: ...".
    QCoro::Task<bool> call(QString number, QPointer<MessageBarController> messages, QPointer<QObject> view);
    /// The conversation with the number on the selected messaging number
    /// (loading the numbers when none is selected), found or created, then
    /// its timeline; "No phone number configured for messaging" without one.
    QCoro::Task<bool> message(QString number, QPointer<MessageBarController> messages);

private:
    Container &m_container;
    std::function<Router *()> m_router;
};

} // namespace corvane
