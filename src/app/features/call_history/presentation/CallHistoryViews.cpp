/*
 * Creates a controller for each view that asks, parented to the given owner, and picks the mode
 * and services that fit it. The router is read at that moment, not when this factory is built. The
 * message bar starts as null and is set later through the controller's property.
 */
#include "features/call_history/presentation/CallHistoryViews.h"

#include "features/call_screens/CallScreensProviders.h"

#include <QQmlEngine>

namespace corvane {

CallHistoryViews::CallHistoryViews(Container &container, RouterReader router, QObject *parent)
    : QObject(parent), m_container(container), m_router(std::move(router)) {}

CallHistoryController *CallHistoryViews::screen(QObject *owner) {
    CallHistoryController::Services services{m_container.read(callOperationsProvider), m_router(), nullptr};
    auto *controller = new CallHistoryController(m_container, CallHistoryListModel::Mode::screen, std::move(services), owner);
    // The owner deletes the controller, so QML's garbage collector must not.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

CallHistoryController *CallHistoryViews::panel(QObject *owner) {
    CallHistoryController::Services services{nullptr, m_router(), nullptr};
    auto *controller = new CallHistoryController(m_container, CallHistoryListModel::Mode::panel, std::move(services), owner);
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

} // namespace corvane
