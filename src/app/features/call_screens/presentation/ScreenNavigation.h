#pragma once
// Leaving a call screen after the current frame: the step reads the state
// again when it runs and goes where the screen's rule says at that moment.

#include "core/platform/Router.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

namespace corvane {

class DeferredLeave {
public:
    using Target = std::function<std::optional<QString>()>;

    DeferredLeave(QObject *owner, QPointer<Router> router, Target target)
        : m_owner(owner), m_router(std::move(router)), m_target(std::move(target)) {}

    /// Schedules one step (several requests before it runs make one step).
    void request() {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, m_owner, [this] {
            m_scheduled = false;
            const std::optional<QString> target = m_target();
            if (target && m_router && m_router->location() != *target)
                m_router->go(*target);
        });
    }

private:
    QObject *m_owner;
    QPointer<Router> m_router;
    Target m_target;
    bool m_scheduled = false;
};

} // namespace corvane
