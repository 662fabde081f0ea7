#pragma once
// The handler of push data messages (incoming call, call ended, missed call,
// new message). It works apart from the running client: its own local
// notifications, the native incoming-call interface, no signed-in state.
// These desktops have no push service, so nothing feeds it in the running
// client; it is kept whole for a platform that delivers data messages.

#include "features/notifications/platform/LocalNotificationService.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace corvane {

/// A call the native incoming-call interface shows.
struct NativeCall {
    QString id;
    QVariantMap extra;
};

struct NativeIncomingCallParams {
    QString id;
    QString nameCaller;
    QString appName;
    QString handle;
    int type = 0;  ///< 0: audio
    int duration = 30000;
    QString textAccept;
    QString textDecline;
    QVariantMap extra;
    QVariantMap platformOptions;  ///< presentation settings of the platforms that take them
};

/// The operating system's incoming-call interface.
class NativeCallInterface {
public:
    virtual ~NativeCallInterface() = default;
    virtual QCoro::Task<QList<NativeCall>> activeCalls() = 0;
    virtual QCoro::Task<> showIncomingCall(NativeIncomingCallParams params) = 0;
    virtual QCoro::Task<> endCall(QString id) = 0;
};

class PushMessageHandler {
public:
    PushMessageHandler(std::shared_ptr<NativeCallInterface> calls, std::shared_ptr<LocalNotificationService> notifications);

    /// One data message ("data" of the push message); `notificationBody` is
    /// the push message's own notification text, if it has one. Every
    /// failure is logged and swallowed.
    QCoro::Task<> handle(QJsonObject data, std::optional<QString> notificationBody = std::nullopt);

    /// The native interface's settings for a ringing call.
    static NativeIncomingCallParams incomingCallParams(const QString &callId, const QString &callerName,
                                                       const QString &callerNumber);

private:
    QCoro::Task<> incomingCall(QJsonObject data);
    QCoro::Task<> callEnded(QJsonObject data);
    QCoro::Task<> missedCall(QJsonObject data);
    QCoro::Task<> newMessage(QJsonObject data, std::optional<QString> notificationBody);

    std::shared_ptr<NativeCallInterface> m_calls;
    std::shared_ptr<LocalNotificationService> m_notifications;
};

} // namespace corvane
