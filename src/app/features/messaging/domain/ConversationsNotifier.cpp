#include "features/messaging/domain/ConversationsNotifier.h"

#include "core/error/AppException.h"
#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"
#include "features/notifications/data/NotificationService.h"

#include <QTimeZone>

#include <algorithm>

namespace corvane {

namespace {

QString failureText(std::exception_ptr failure) { return ErrorHandler::describe(failure); }

} // namespace

std::optional<PhoneNumber> ConversationsState::selectedPhoneNumber() const {
    if (!selectedPhoneNumberId)
        return std::nullopt;
    for (const auto &number : phoneNumbers) {
        if (number.id == *selectedPhoneNumberId)
            return number;
    }
    return std::nullopt;
}

QList<Conversation> sortedByActivity(QList<Conversation> conversations) {
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::systemTimeZone());
    std::stable_sort(conversations.begin(), conversations.end(), [&epoch](const Conversation &a, const Conversation &b) {
        return a.lastMessageAt.value_or(epoch) > b.lastMessageAt.value_or(epoch);
    });
    return conversations;
}

ConversationsNotifier::ConversationsNotifier(MessagingServices services, QObject *parent)
    : StateNotifier(ConversationsState{}, parent), m_services(std::move(services)) {}

void ConversationsNotifier::dispose() {
    m_disposed = true;
    QObject::disconnect(m_receivedListener);
    QObject::disconnect(m_sentListener);
}

QCoro::Task<> ConversationsNotifier::loadPhoneNumbers() {
    if (m_disposed || state().isLoading)
        co_return;
    QPointer<ConversationsNotifier> self(this);
    auto repository = m_services.repository;
    update([](ConversationsState &s) {
        s.isLoading = true;
        s.error.reset();
    });

    QList<PhoneNumber> numbers;
    std::exception_ptr failure;
    try {
        numbers = co_await repository->fetchPhoneNumbers();
        if (isGone(self))
            co_return;
        update([&numbers](ConversationsState &s) {
            s.phoneNumbers = numbers;
            s.isLoading = false;
            s.error.reset();
        });
        if (!numbers.isEmpty() && !state().selectedPhoneNumberId) {
            co_await selectPhoneNumber(numbers.first().id);
            if (isGone(self))
                co_return;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (isGone(self))
        co_return;
    if (failure) {
        update([&failure](ConversationsState &s) {
            s.isLoading = false;
            s.error = failureText(failure);
        });
        co_return;
    }
    connectRealtime(numbers);
}

QCoro::Task<> ConversationsNotifier::connectRealtime(QList<PhoneNumber> numbers) {
    QPointer<ConversationsNotifier> self(this);
    auto webSocket = m_services.webSocket;
    try {
        if (webSocket->state() != WebSocketState::connected) {
            co_await webSocket->connect();
            if (isGone(self))
                co_return;
        }
        for (const auto &number : numbers)
            webSocket->subscribeToPhoneNumber(number.id);
        QObject::disconnect(m_receivedListener);
        QObject::disconnect(m_sentListener);
        m_receivedListener = connect(webSocket.get(), &MessagingWebSocketService::onMessageReceived, this,
                                     &ConversationsNotifier::handleNewMessage);
        m_sentListener = connect(webSocket.get(), &MessagingWebSocketService::onMessageSent, this,
                                 &ConversationsNotifier::handleNewMessage);
    } catch (const std::exception &e) {
        qCDebug(lcMessaging).noquote() << "WebSocket connection failed: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> ConversationsNotifier::selectPhoneNumber(qint64 phoneNumberId) {
    if (m_disposed)
        co_return;
    QPointer<ConversationsNotifier> self(this);
    auto repository = m_services.repository;
    update([phoneNumberId](ConversationsState &s) {
        s.selectedPhoneNumberId = phoneNumberId;
        s.isLoadingConversations = true;
        s.error.reset();
    });
    std::exception_ptr failure;
    try {
        QList<Conversation> conversations = co_await repository->fetchConversations(phoneNumberId);
        if (isGone(self))
            co_return;
        update([&conversations](ConversationsState &s) {
            s.conversations = sortedByActivity(std::move(conversations));
            s.isLoadingConversations = false;
            s.error.reset();
        });
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isGone(self))
        co_return;
    update([&failure](ConversationsState &s) {
        s.isLoadingConversations = false;
        s.error = failureText(failure);
    });
}

QCoro::Task<> ConversationsNotifier::refresh() {
    if (m_disposed || !state().selectedPhoneNumberId)
        co_return;
    co_await selectPhoneNumber(*state().selectedPhoneNumberId);
}

QCoro::Task<> ConversationsNotifier::refreshPhoneNumbers() {
    if (m_disposed)
        co_return;
    QPointer<ConversationsNotifier> self(this);
    auto repository = m_services.repository;
    try {
        QList<PhoneNumber> numbers = co_await repository->fetchPhoneNumbers();
        if (isGone(self))
            co_return;
        update([&numbers](ConversationsState &s) { s.phoneNumbers = std::move(numbers); });
    } catch (const std::exception &e) {
        qCInfo(lcMessaging) << "Could not reload the messaging numbers' counts:" << e.what();
    }
}

void ConversationsNotifier::handleNewMessage(const TimelineMessage &received) {
    if (m_disposed)
        return;
    if (!received.conversationId) {
        refresh();
        return;
    }
    const qint64 conversationId = *received.conversationId;
    const std::optional<qint64> userId = m_services.signedInUserId ? m_services.signedInUserId() : std::nullopt;
    const TimelineMessage message = applyDirectionRule(received, userId);
    // The same message arrives on the number's channel and, while its
    // timeline is open, on the conversation's channel too: it is announced once.
    std::optional<Conversation> conversation;
    for (const auto &c : state().conversations) {
        if (c.id == conversationId) {
            conversation = c;
            break;
        }
    }
    const bool alreadyShown = conversation && conversation->lastMessage && conversation->lastMessage->id == message.id;
    updateConversationPreview(conversationId, message);
    if (!message.isInbound() || alreadyShown)
        return;
    QString senderName = QStringLiteral("Unknown");
    if (message.sender)
        senderName = message.sender->name;
    else if (conversation)
        senderName = conversation->name;
    const QString number = conversation ? conversation->externalNumber : QString();

    if (!m_services.container)
        return;
    try {
        auto notifications = m_services.container->read(notificationServiceProvider);
        // Not waited for: the notification service decides on its own.
        notifications->showIncomingMessageFromWebSocket(QString::number(conversationId), senderName, number);
    } catch (const std::exception &e) {
        qCWarning(lcMessaging) << "Could not ask for a message notification:" << e.what();
    }
}

bool ConversationsNotifier::isOnScreen(qint64 conversationId) const {
    if (!m_services.container)
        return false;
    try {
        return m_services.container->read(notificationServiceProvider)->activeConversationId()
               == QString::number(conversationId);
    } catch (const std::exception &) {
        return false;
    }
}

QCoro::Task<> ConversationsNotifier::markReadOnServer(std::shared_ptr<MessagingRepository> repository,
                                                      qint64 conversationId) {
    try {
        co_await repository->markAsRead(conversationId);
    } catch (const std::exception &e) {
        qCInfo(lcMessaging) << "Could not mark the open conversation read:" << e.what();
    }
}

void ConversationsNotifier::updateConversationPreview(qint64 conversationId, const TimelineMessage &message) {
    if (m_disposed)
        return;
    QList<Conversation> conversations = state().conversations;
    const auto it = std::find_if(conversations.begin(), conversations.end(),
                                 [conversationId](const Conversation &c) { return c.id == conversationId; });
    if (it == conversations.end()) {
        // Most often a message to another of the tenant's numbers: its
        // unread count changed too.
        refresh();
        if (message.isInbound())
            refreshPhoneNumbers();
        return;
    }
    const bool counted = it->lastMessage && it->lastMessage->id == message.id;
    LastMessagePreview preview;
    preview.id = message.id;
    preview.content = message.content.value_or(QString());
    preview.type = toString(message.messageType);
    preview.createdAt = message.createdAt;
    preview.direction = toString(message.direction);
    it->lastMessage = preview;
    it->lastMessageAt = message.createdAt;
    // A message that already is the preview has been counted. One that
    // arrives in the conversation open on screen is read there: the server
    // is told so, and the count stays.
    const bool countsUnread = message.isInbound() && !counted && !isOnScreen(conversationId);
    if (message.isInbound() && !counted) {
        if (countsUnread)
            it->unreadCount += 1;
        else
            markReadOnServer(m_services.repository, conversationId);
    }
    update([&conversations, countsUnread](ConversationsState &s) {
        // The selected number's badge follows its conversations' counts.
        if (countsUnread)
            for (auto &number : s.phoneNumbers)
                if (number.id == s.selectedPhoneNumberId)
                    number.unreadMessagesCount += 1;
        s.conversations = sortedByActivity(std::move(conversations));
        s.error.reset();
    });
}

void ConversationsNotifier::markConversationAsRead(qint64 conversationId) {
    if (m_disposed)
        return;
    update([conversationId](ConversationsState &s) {
        for (auto &conversation : s.conversations) {
            if (conversation.id == conversationId && conversation.unreadCount > 0) {
                for (auto &number : s.phoneNumbers)
                    if (number.id == s.selectedPhoneNumberId)
                        number.unreadMessagesCount = qMax<qint64>(0, number.unreadMessagesCount - conversation.unreadCount);
                conversation.unreadCount = 0;
            }
        }
        s.error.reset();
    });
}

QCoro::Task<std::optional<Conversation>> ConversationsNotifier::createConversation(QString externalNumber,
                                                                                   qint64 phoneNumberId) {
    if (m_disposed)
        co_return std::nullopt;
    QPointer<ConversationsNotifier> self(this);
    auto repository = m_services.repository;
    std::exception_ptr failure;
    try {
        Conversation conversation = co_await repository->createConversation(std::move(externalNumber), phoneNumberId);
        if (isGone(self))
            co_return conversation;
        if (state().selectedPhoneNumberId == phoneNumberId) {
            // The server answers with the existing conversation when the
            // number already has one: it keeps its one row.
            update([&conversation](ConversationsState &s) {
                const auto listed = std::find_if(s.conversations.begin(), s.conversations.end(),
                                                 [&](const Conversation &c) { return c.id == conversation.id; });
                if (listed == s.conversations.end())
                    s.conversations.prepend(conversation);
                s.error.reset();
            });
        }
        co_return conversation;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isGone(self))
        update([&failure](ConversationsState &s) { s.error = failureText(failure); });
    co_return std::nullopt;
}

} // namespace corvane
