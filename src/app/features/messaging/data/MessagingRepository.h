#pragma once
// The messaging calls as the state holders use them: each forwards to
// MessagingApi and turns any failure into the NetworkException that
// ErrorHandler makes of it.

#include "features/messaging/data/MessagingApi.h"

namespace corvane {

class MessagingRepository {
public:
    explicit MessagingRepository(std::shared_ptr<MessagingApi> api);

    QCoro::Task<QList<PhoneNumber>> fetchPhoneNumbers();
    QCoro::Task<QList<Conversation>> fetchConversations(qint64 phoneNumberId);
    QCoro::Task<MessagesResponse> fetchMessages(qint64 conversationId, std::optional<qint64> beforeId = std::nullopt);
    QCoro::Task<> markAsRead(qint64 conversationId);
    QCoro::Task<Conversation> createConversation(QString externalNumber, qint64 phoneNumberId);
    QCoro::Task<TimelineMessage> sendMessage(qint64 conversationId, QString content,
                                             std::optional<QStringList> attachments, QString type);
    QCoro::Task<SmsContactsResponse> fetchContacts(std::optional<bool> favorites = std::nullopt,
                                                   std::optional<QString> search = std::nullopt);

private:
    std::shared_ptr<MessagingApi> m_api;
};

inline const Provider<MessagingRepository> messagingRepositoryProvider{
    QStringLiteral("messagingRepositoryProvider"),
    [](Ref &ref) { return std::make_shared<MessagingRepository>(ref.read(messagingApiProvider)); }};

} // namespace corvane
