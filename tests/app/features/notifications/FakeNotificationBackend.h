#pragma once
// A notification service that keeps what it was asked to show.

#include "features/notifications/platform/NotificationBackend.h"

#include <QMap>

namespace corvane::test {

class FakeNotificationBackend : public NotificationBackend {
public:
    bool available = true;
    int starts = 0;
    QMap<int, DesktopNotification> shown;  ///< on screen, by identifier
    QList<DesktopNotification> history;    ///< every show, in order
    QList<int> closedIds;

    QCoro::Task<bool> start(QString *why) override {
        ++starts;
        if (!available)
            *why = QStringLiteral("org.freedesktop.Notifications was not provided by any .service files");
        co_return available;
    }
    QCoro::Task<> show(DesktopNotification n) override {
        shown.insert(n.id, n);
        history.append(n);
        co_return;
    }
    QCoro::Task<> close(int id) override {
        closedIds.append(id);
        shown.remove(id);
        co_return;
    }
    void click(int id, const QString &key = defaultAction) { Q_EMIT actionInvoked(id, key); }
};

} // namespace corvane::test
