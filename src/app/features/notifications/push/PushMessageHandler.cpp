/*
 * Sorts push data messages by their "type" and turns each into an action: ringing or ending a call
 * in the native call interface, or showing a missed-call or message notification. handle picks one
 * private coroutine, which reads its fields through the helpers below and fills in fallbacks for
 * missing ones. Calls go through m_calls, notifications through m_notifications, which is
 * initialised on the way if that has not happened yet. Each coroutine copies the shared pointer it
 * needs before waiting, and catches and logs what its service calls throw.
 */
#include "features/notifications/push/PushMessageHandler.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"
#include "features/notifications/data/NotificationPayload.h"

#include <QUuid>

namespace corvane {

namespace {

/// The value under `key` when it is a non-empty text.
std::optional<QString> textOf(const QJsonObject &data, const QString &key) {
    // A missing key, a number, a null and an empty string are treated alike as no value, so
    // callers need just one fallback.
    const QJsonValue value = data.value(key);
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    return std::nullopt;
}

QString textOr(const QJsonObject &data, const QString &key, const QString &fallback) {
    return textOf(data, key).value_or(fallback);
}

/// "call_uuid", else "call_id".
std::optional<QString> callIdOf(const QJsonObject &data) {
    // An empty "call_uuid" counts as missing too, and the search goes on to "call_id".
    if (auto uuid = textOf(data, QStringLiteral("call_uuid")))
        return uuid;
    return textOf(data, QStringLiteral("call_id"));
}

// Has to be called inside a catch block, since std::current_exception is null elsewhere.
QString failureText() { return ErrorHandler::describe(std::current_exception()); }

} // namespace

PushMessageHandler::PushMessageHandler(std::shared_ptr<NativeCallInterface> calls,
                                       std::shared_ptr<LocalNotificationService> notifications)
    : m_calls(std::move(calls)), m_notifications(std::move(notifications)) {}

QCoro::Task<> PushMessageHandler::handle(QJsonObject data, std::optional<QString> notificationBody) {
    // A type that is missing or not a string reads as empty and, like an unknown type, matches no
    // branch: the message is ignored without a log entry.
    const QString type = data.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("incoming_call"))
        co_await incomingCall(data);
    else if (type == QLatin1String("call_ended"))
        co_await callEnded(data);
    else if (type == QLatin1String("missed_call"))
        co_await missedCall(data);
    else if (type == QLatin1String("new_message"))
        co_await newMessage(data, notificationBody);
}

NativeIncomingCallParams PushMessageHandler::incomingCallParams(const QString &callId, const QString &callerName,
                                                                const QString &callerNumber) {
    NativeIncomingCallParams p;
    p.id = callId;
    p.nameCaller = callerName;
    p.appName = QStringLiteral("Corvane Softphone");
    p.handle = callerNumber;
    p.type = 0;
    // Milliseconds, so the call rings for 30 seconds.
    p.duration = 30000;
    p.textAccept = QStringLiteral("Accept");
    p.textDecline = QStringLiteral("Decline");
    // The same id goes under both keys, and these are the keys incomingCall looks up in active
    // calls to recognise one that is already ringing.
    p.extra = {{QStringLiteral("call_uuid"), callId}, {QStringLiteral("server_call_uuid"), callId}};
    p.platformOptions = {{QStringLiteral("isCustomNotification"), true},
                         {QStringLiteral("isShowFullLockedScreen"), true},
                         {QStringLiteral("isShowLogo"), false},
                         {QStringLiteral("ringtonePath"), QStringLiteral("system_ringtone_default")},
                         {QStringLiteral("backgroundColor"), QStringLiteral("#1E88E5")},
                         {QStringLiteral("actionColor"), QStringLiteral("#4CAF50")},
                         {QStringLiteral("textColor"), QStringLiteral("#FFFFFF")},
                         {QStringLiteral("incomingCallNotificationChannelName"), QStringLiteral("incoming_call")},
                         {QStringLiteral("missedCallNotificationChannelName"), QStringLiteral("missed_call")},
                         {QStringLiteral("handleType"), QStringLiteral("generic")},
                         {QStringLiteral("supportsVideo"), false}};
    return p;
}

QCoro::Task<> PushMessageHandler::incomingCall(QJsonObject data) {
    std::shared_ptr<NativeCallInterface> calls = m_calls;
    // Without an id in the message a fresh UUID is made, so the call can still be shown. Such an
    // id matches no active call, and a later call_ended message has no way to name it.
    const QString callId = callIdOf(data).value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    const QString callerName = textOr(data, QStringLiteral("caller_name"), QStringLiteral("Unknown"));
    const QString callerNumber = textOr(data, QStringLiteral("caller_number"), QString());
    const QString rawCallId = data.value(QStringLiteral("call_id")).toString();
    // Push messages can arrive more than once, and the call may already be on screen, so the
    // active calls are searched before a new one is shown.
    try {
        const QList<NativeCall> active = co_await calls->activeCalls();
        for (const NativeCall &call : active) {
            QVariant extraId = call.extra.value(QStringLiteral("call_uuid"));
            // "server_call_uuid" is consulted only when "call_uuid" is absent or null; an empty
            // string there still counts as present.
            if (!extraId.isValid() || extraId.isNull())
                extraId = call.extra.value(QStringLiteral("server_call_uuid"));
            // A call may have been registered under either id. For a message with call_uuid "A"
            // and call_id "B", callId is "A" and rawCallId "B", so an active call matches if its
            // id is "A" or "B" or its extra id is "A".
            const bool matches = call.id == callId || (extraId.isValid() && extraId.toString() == callId)
                                 || call.id == rawCallId;
            if (matches) {
                qCInfo(lcNotifications).noquote()
                    << QStringLiteral("Background: CallKit already showing for ") + callId + QStringLiteral(", skipping");
                co_return;
            }
        }
    } catch (...) {
        // Not fatal: with the check failed, the code goes on to show the call, at the risk of a
        // duplicate rather than a missed ring. This is why the two steps have separate try blocks.
        qCWarning(lcNotifications).noquote() << QStringLiteral("Background: Could not check active calls: ") + failureText();
    }
    try {
        NativeIncomingCallParams params = incomingCallParams(callId, callerName, callerNumber);
        co_await calls->showIncomingCall(std::move(params));
        qCInfo(lcNotifications).noquote() << QStringLiteral("Background: CallKit shown with ID: ") + callId;
    } catch (...) {
        qCWarning(lcNotifications).noquote()
            << QStringLiteral("Background handler error (may be plugin issue): ") + failureText();
    }
}

QCoro::Task<> PushMessageHandler::callEnded(QJsonObject data) {
    const std::optional<QString> callId = callIdOf(data);
    // Without an id there is no telling which call ended, so nothing is ended.
    if (!callId)
        co_return;
    std::shared_ptr<NativeCallInterface> calls = m_calls;
    try {
        co_await calls->endCall(*callId);
    } catch (...) {
        qCWarning(lcNotifications).noquote() << QStringLiteral("Failed to end call in background: ") + failureText();
    }
}

QCoro::Task<> PushMessageHandler::missedCall(QJsonObject data) {
    // Missing names and numbers stay empty here, not "Unknown" as for an incoming call, so that
    // missedCallTexts can choose its own wording.
    const QString callerName = textOr(data, QStringLiteral("caller_name"), QString());
    const QString callerNumber = textOr(data, QStringLiteral("caller_number"), QString());
    const std::optional<QString> callUuid = callIdOf(data);
    std::shared_ptr<LocalNotificationService> notifications = m_notifications;
    try {
        // An empty handler: if the service was initialised before, initialize returns at once and
        // the earlier handler stays. Otherwise clicks lead nowhere, as onAction tests the handler
        // before calling it.
        LocalNotificationService::TapHandler noTap;
        co_await notifications->initialize(noTap);
        co_await notifications->showMissedCallNotification(callUuid, callerName, callerNumber);
        qCInfo(lcNotifications).noquote() << QStringLiteral("Background: Missed call notification shown for ") + callerName
                                                 + QStringLiteral(" (") + callerNumber + QStringLiteral(")");
    } catch (...) {
        qCWarning(lcNotifications).noquote()
            << QStringLiteral("Background: Failed to show missed call notification: ") + failureText();
    }
}

QCoro::Task<> PushMessageHandler::newMessage(QJsonObject data, std::optional<QString> notificationBody) {
    const QString conversationId = textOr(data, QStringLiteral("conversation_id"), QString());
    const QString senderName = textOr(data, QStringLiteral("sender_name"), QString());
    const QString senderNumber = textOr(data, QStringLiteral("sender_number"), QString());
    // The push message's own text wins, then the "body" field, then the general text. An empty
    // string at either step falls through to the next.
    QString text = QStringLiteral("New message");
    if (notificationBody && !notificationBody->isEmpty())
        text = *notificationBody;
    else if (auto body = textOf(data, QStringLiteral("body")))
        text = *body;
    // The notification id and the payload both derive from the conversation id, so without one
    // there is nothing to show or to open.
    if (conversationId.isEmpty()) {
        qCInfo(lcNotifications) << "Background: new_message missing conversation_id, skipping";
        co_return;
    }
    std::shared_ptr<LocalNotificationService> notifications = m_notifications;
    try {
        LocalNotificationService::TapHandler noTap;
        co_await notifications->initialize(noTap);
        // The message and phone number ids are optional and are passed as nullopt when missing or
        // empty.
        const QString payload = NotificationPayload::message(conversationId, textOf(data, QStringLiteral("message_id")),
                                                             textOf(data, QStringLiteral("phone_number_id")));
        co_await notifications->showPushMessageNotification(conversationId, payload, senderName, senderNumber, text);
        qCInfo(lcNotifications).noquote() << QStringLiteral("Background: SMS notification shown for conversation ") + conversationId;
    } catch (...) {
        qCWarning(lcNotifications).noquote() << QStringLiteral("Background: Failed to show SMS notification: ") + failureText();
    }
}

} // namespace corvane
