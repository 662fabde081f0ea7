#include "features/messaging/domain/ConversationsNotifier.h"

#include "core/error/AppException.h"
#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"
#include "features/notifications/data/NotificationService.h"

#include <QHash>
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

QList<Conversation> mergeConversations(const QList<Conversation> &held, const QList<Conversation> &fetched) {
    QHash<qint64, const Conversation *> heldById;
    for (const auto &conversation : held)
        heldById.insert(conversation.id, &conversation);
    QList<Conversation> merged;
    QSet<qint64> seen;
    for (const auto &row : fetched) {
        if (seen.contains(row.id))
            continue;
        seen.insert(row.id);
        Conversation conversation = row;
        if (const Conversation *kept = heldById.value(row.id)) {
            // Ids of messages grow with time on the server.
            const bool heldIsNewer = kept->lastMessage
                                     && (!row.lastMessage || kept->lastMessage->id > row.lastMessage->id);
            if (heldIsNewer) {
                conversation.lastMessage = kept->lastMessage;
                conversation.lastMessageAt = kept->lastMessageAt;
                conversation.unreadCount = std::max(kept->unreadCount, row.unreadCount);
            }
        }
        merged.append(std::move(conversation));
    }
    return sortedByActivity(std::move(merged));
}

ConversationsNotifier::ConversationsNotifier(MessagingServices services, QObject *parent)
    : StateNotifier(ConversationsState{}, parent), m_services(std::move(services)) {}

void ConversationsNotifier::dispose() {
    m_disposed = true;
    QObject::disconnect(m_receivedListener);
    QObject::disconnect(m_sentListener);
    QObject::disconnect(m_numberListener);
    QObject::disconnect(m_reconnectListener);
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
    auto webSocket = m_services.webSocket;
    // Listening and the numbers' channels come first: the connection may
    // drop and come back before connect() has seen it up, and a channel
    // asked for before the connection is subscribed once it is.
    QObject::disconnect(m_receivedListener);
    QObject::disconnect(m_sentListener);
    QObject::disconnect(m_numberListener);
    QObject::disconnect(m_reconnectListener);
    m_numberListener = connect(webSocket.get(), &MessagingWebSocketService::phoneNumberMessage, this,
                               &ConversationsNotifier::handleNumberMessage);
    m_reconnectListener = connect(webSocket.get(), &MessagingWebSocketService::reconnected, this, [this] { backfill(); });
    m_receivedListener = connect(webSocket.get(), &MessagingWebSocketService::onMessageReceived, this,
                                 &ConversationsNotifier::handleNewMessage);
    m_sentListener = connect(webSocket.get(), &MessagingWebSocketService::onMessageSent, this,
                             &ConversationsNotifier::handleNewMessage);
    for (const auto &number : numbers)
        webSocket->subscribeToPhoneNumber(number.id);
    try {
        if (webSocket->state() != WebSocketState::connected)
            co_await webSocket->connect();
    } catch (const std::exception &e) {
        qCDebug(lcMessaging).noquote() << "WebSocket connection failed: " + QString::fromUtf8(e.what());
    }
}

QCoro::Task<> ConversationsNotifier::selectPhoneNumber(qint64 phoneNumberId) {
    if (m_disposed)
        co_return;
    update([phoneNumberId](ConversationsState &s) {
        s.selectedPhoneNumberId = phoneNumberId;
        s.isLoadingConversations = true;
        s.error.reset();
    });
    co_await reloadConversations(phoneNumberId, false);
}

QCoro::Task<> ConversationsNotifier::reloadConversations(qint64 phoneNumberId, bool quiet) {
    QPointer<ConversationsNotifier> self(this);
    auto repository = m_services.repository;
    const quint64 request = ++m_reloadsAsked;
    std::exception_ptr failure;
    try {
        QList<Conversation> conversations = co_await repository->fetchConversations(phoneNumberId);
        if (isGone(self))
            co_return;
        // Another number was selected meanwhile (its own load fills the
        // list), or a later reload has already answered.
        if (state().selectedPhoneNumberId != phoneNumberId)
            co_return;
        if (request < m_reloadApplied) {
            if (!quiet)
                update([](ConversationsState &s) { s.isLoadingConversations = false; });
            co_return;
        }
        m_reloadApplied = request;
        QList<Conversation> merged = mergeConversations(state().conversations, conversations);
        // What arrived in the conversation open on screen is read there.
        for (auto &conversation : merged) {
            if (conversation.unreadCount > 0 && isOnScreen(conversation.id)) {
                conversation.unreadCount = 0;
                markReadOnServer(repository, conversation.id);
            }
        }
        update([&merged, quiet](ConversationsState &s) {
            s.conversations = std::move(merged);
            if (!quiet) {
                s.isLoadingConversations = false;
                s.error.reset();
            }
        });
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isGone(self) || state().selectedPhoneNumberId != phoneNumberId)
        co_return;
    if (quiet) {
        qCInfo(lcMessaging).noquote() << "Could not fetch the conversations after reconnecting:" << failureText(failure);
        co_return;
    }
    update([&failure](ConversationsState &s) {
        s.isLoadingConversations = false;
        s.error = failureText(failure);
    });
}

QCoro::Task<> ConversationsNotifier::backfill() {
    if (m_disposed)
        co_return;
    QPointer<ConversationsNotifier> self(this);
    auto repository = m_services.repository;
    try {
        QList<PhoneNumber> numbers = co_await repository->fetchPhoneNumbers();
        if (isGone(self))
            co_return;
        update([&numbers](ConversationsState &s) {
            // The badges as the server counts them; the list is the server's.
            s.phoneNumbers = numbers;
        });
        m_otherNumberMessages.clear();
    } catch (const std::exception &e) {
        qCInfo(lcMessaging) << "Could not fetch the numbers after reconnecting:" << e.what();
    }
    if (isGone(self) || !state().selectedPhoneNumberId)
        co_return;
    co_await reloadConversations(*state().selectedPhoneNumberId, true);
}

void ConversationsNotifier::handleNumberMessage(qint64 phoneNumberId, const TimelineMessage &received) {
    if (m_disposed || !state().selectedPhoneNumberId || *state().selectedPhoneNumberId == phoneNumberId)
        return;
    if (m_otherNumberMessages.contains(received.id))
        return;
    m_otherNumberMessages.insert(received.id);
    const std::optional<qint64> userId = m_services.signedInUserId ? m_services.signedInUserId() : std::nullopt;
    const TimelineMessage message = applyDirectionRule(received, userId);
    update([phoneNumberId, &message](ConversationsState &s) {
        for (auto &number : s.phoneNumbers) {
            if (number.id != phoneNumberId)
                continue;
            if (message.isInbound())
                number.unreadMessagesCount += 1;
            number.hasActivity = true;
            if (message.createdAt.isValid())
                number.lastActivityAt = message.createdAt;
        }
    });
    if (!message.isInbound() || !m_services.container)
        return;
    const QString senderName = message.sender ? message.sender->name : QStringLiteral("Unknown");
    const QString conversationId = message.conversationId ? QString::number(*message.conversationId) : QString();
    try {
        m_services.container->read(notificationServiceProvider)
            ->showIncomingMessageFromWebSocket(conversationId, senderName, QString());
    } catch (const std::exception &e) {
        qCWarning(lcMessaging) << "Could not ask for a message notification:" << e.what();
    }
}

QCoro::Task<> ConversationsNotifier::refresh() {
    if (m_disposed || !state().selectedPhoneNumberId)
        co_return;
    co_await selectPhoneNumber(*state().selectedPhoneNumberId);
}

void ConversationsNotifier::handleNewMessage(const TimelineMessage &received) {
    if (m_disposed)
        return;
    // Another number's message: its badge was raised when it came in.
    if (m_otherNumberMessages.contains(received.id))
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
        refresh();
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
    if (message.isInbound() && !counted) {
        if (isOnScreen(conversationId))
            markReadOnServer(m_services.repository, conversationId);
        else
            it->unreadCount += 1;
    }
    update([&conversations](ConversationsState &s) {
        s.conversations = sortedByActivity(std::move(conversations));
        s.error.reset();
    });
}

void ConversationsNotifier::markConversationAsRead(qint64 conversationId) {
    if (m_disposed)
        return;
    update([conversationId](ConversationsState &s) {
        for (auto &conversation : s.conversations) {
            if (conversation.id == conversationId && conversation.unreadCount > 0)
                conversation.unreadCount = 0;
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
