#pragma once
// The operating system's notification service as the local notification
// service uses it: show a notification under an identifier of ours (a newer
// one with the same identifier replaces the older), close it, and hear which
// of its actions the user chose.

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <memory>

namespace corvane {

struct DesktopNotification {
    int id = 0;
    QString title;
    QString body;
    bool playSound = true;
    QList<int> vibrationPattern;  ///< milliseconds: wait, vibrate, wait, vibrate...
    /// "im.received", "call.incoming" or "call.unanswered".
    QString category;
    /// Buttons besides the click on the notification itself ("default"): key, label.
    QList<QPair<QString, QString>> actions;
    /// Stays on screen until the user acts (a ringing call).
    bool urgent = false;
};

class NotificationBackend : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultAction = QStringLiteral("default");

    using QObject::QObject;

    /// Connects to the service. False when there is none; `why` says why.
    virtual QCoro::Task<bool> start(QString *why) = 0;
    /// Raises when the service refuses or does not answer.
    virtual QCoro::Task<> show(DesktopNotification notification) = 0;
    /// Closes the notification shown under `id`; nothing when there is none.
    virtual QCoro::Task<> close(int id) = 0;

Q_SIGNALS:
    /// The user clicked the notification (`defaultAction`) or one of its buttons.
    void actionInvoked(int id, const QString &actionKey);
    /// The notification went away (timed out, dismissed or closed by us).
    void closed(int id);
};

/// The platform's service: the freedesktop notification service on the
/// session bus, or Windows toast notifications.
std::shared_ptr<NotificationBackend> makePlatformNotificationBackend();

} // namespace corvane
