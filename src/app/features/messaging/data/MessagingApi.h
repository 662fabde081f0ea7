#pragma once
// The SMS/MMS REST calls. Every response body must be a JSON object; list
// responses are all or nothing (one bad record fails the call).

#include "core/CoreProviders.h"
#include "features/messaging/domain/Conversation.h"
#include "features/messaging/domain/PhoneNumber.h"
#include "features/messaging/domain/SmsContact.h"
#include "features/messaging/domain/TimelineMessage.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvane {

class DioClient;

class MessagingApi {
public:
    explicit MessagingApi(std::shared_ptr<DioClient> dio);

    QCoro::Task<QList<PhoneNumber>> getPhoneNumbers();
    QCoro::Task<QList<Conversation>> getConversations(qint64 phoneNumberId);
    /// Without `beforeId` the newest page; with it the page before that message.
    QCoro::Task<MessagesResponse> getMessages(qint64 conversationId, std::optional<qint64> beforeId = std::nullopt);
    QCoro::Task<> markAsRead(qint64 conversationId);
    QCoro::Task<Conversation> createConversation(QString externalNumber, qint64 phoneNumberId);
    /// Text alone goes as JSON; with files, a multipart form of type "mms".
    /// `attachments` are local file paths.
    QCoro::Task<TimelineMessage> sendMessage(qint64 conversationId, QString content,
                                             std::optional<QStringList> attachments, QString type);
    QCoro::Task<SmsContactsResponse> getContacts(std::optional<bool> favorites = std::nullopt,
                                                 std::optional<QString> search = std::nullopt);

    /// The lenient "pagination" reading: "has_more" as a boolean, a number or
    /// a text ("true"/"1"); "next_cursor" as text (numbers in decimal).
    static bool readHasMore(const QJsonValue &value);
    static std::optional<QString> readNextCursor(const QJsonValue &value);
    /// The last segment of a path split at "/" or "\".
    static QString fileNameOf(const QString &path);
    /// The media type for a file name's extension; "application/octet-stream"
    /// when it is not known.
    static QString mediaTypeOf(const QString &fileName);

private:
    std::shared_ptr<DioClient> m_dio;
};

inline const Provider<MessagingApi> messagingApiProvider{
    QStringLiteral("messagingApiProvider"),
    [](Ref &ref) { return std::make_shared<MessagingApi>(ref.read(dioClientProvider)); }};

} // namespace corvane
