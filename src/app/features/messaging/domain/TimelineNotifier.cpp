#include "features/messaging/domain/TimelineNotifier.h"

#include "core/error/AppException.h"
#include "core/utils/Logging.h"
#include "features/messaging/domain/ConversationsNotifier.h"

#include <algorithm>
#include "core/error/ErrorHandler.h"

namespace corvane {

namespace {

QString failureText(std::exception_ptr failure) { return ErrorHandler::describe(failure); }

// Marks the conversation read without anyone waiting for the outcome.
QCoro::Task<> markReadInBackground(std::shared_ptr<MessagingRepository> repository, qint64 conversationId) {
    try {
        co_await repository->markAsRead(conversationId);
    } catch (const std::exception &e) {
        qCDebug(lcMessaging) << "Marking conversation" << conversationId << "read failed:" << e.what();
    }
}

} // namespace

TimelineState TimelineState::copyWith(Changes changes) const {
    TimelineState next = *this;
    if (changes.messages)
        next.messages = std::move(*changes.messages);
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.isLoadingMore)
        next.isLoadingMore = *changes.isLoadingMore;
    if (changes.isSending)
        next.isSending = *changes.isSending;
    if (changes.hasMore)
        next.hasMore = *changes.hasMore;
    if (changes.nextCursor)
        next.nextCursor = changes.nextCursor;
    if (changes.clearNextCursor)
        next.nextCursor.reset();
    next.error = std::move(changes.error);
    if (changes.pendingAttachments)
        next.pendingAttachments = std::move(*changes.pendingAttachments);
    return next;
}

TimelineNotifier::TimelineNotifier(qint64 conversationId, MessagingServices services, QObject *parent)
    : StateNotifier(TimelineState{}, parent), m_conversationId(conversationId), m_services(std::move(services)) {}

void TimelineNotifier::dispose() {
    m_disposed = true;
    for (const auto &listener : std::as_const(m_listeners))
        QObject::disconnect(listener);
    m_listeners.clear();
}

QCoro::Task<> TimelineNotifier::load() {
    if (m_disposed)
        co_return;
    QPointer<TimelineNotifier> self(this);
    auto repository = m_services.repository;
    const qint64 conversationId = m_conversationId;
    setState(state().copyWith({.isLoading = true}));
    std::exception_ptr failure;
    try {
        const MessagesResponse page = co_await repository->fetchMessages(conversationId);
        if (isGone(self))
            co_return;
        setState(state().copyWith({.messages = page.data,
                                   .isLoading = false,
                                   .hasMore = page.hasMore,
                                   .nextCursor = page.nextCursor,
                                   .clearNextCursor = !page.nextCursor}));
        co_await repository->markAsRead(conversationId);
        if (isGone(self))
            co_return;
        subscribeToLiveEvents();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isGone(self))
        co_return;
    setState(state().copyWith({.isLoading = false, .error = failureText(failure)}));
}

void TimelineNotifier::subscribeToLiveEvents() {
    auto *webSocket = m_services.webSocket.get();
    webSocket->subscribeToConversation(m_conversationId);
    for (const auto &listener : std::as_const(m_listeners))
        QObject::disconnect(listener);
    m_listeners = {
        connect(webSocket, &MessagingWebSocketService::onMessageReceived, this, &TimelineNotifier::handleNewMessage),
        connect(webSocket, &MessagingWebSocketService::onMessageSent, this, &TimelineNotifier::handleNewMessage),
        connect(webSocket, &MessagingWebSocketService::onMessageStatusUpdated, this,
                &TimelineNotifier::handleStatusUpdate),
    };
}

QCoro::Task<> TimelineNotifier::loadMore() {
    if (m_disposed || state().isLoadingMore || !state().hasMore || !state().nextCursor)
        co_return;
    QPointer<TimelineNotifier> self(this);
    auto repository = m_services.repository;
    setState(state().copyWith({.isLoadingMore = true}));
    bool ok = false;
    const qint64 cursor = state().nextCursor->toLongLong(&ok, 10);
    const std::optional<qint64> beforeId = ok ? std::optional<qint64>(cursor) : std::nullopt;
    std::exception_ptr failure;
    try {
        const MessagesResponse page = co_await repository->fetchMessages(m_conversationId, beforeId);
        if (isGone(self))
            co_return;
        setState(state().copyWith({.messages = page.data + state().messages,
                                   .isLoadingMore = false,
                                   .hasMore = page.hasMore,
                                   .nextCursor = page.nextCursor,
                                   .clearNextCursor = !page.nextCursor}));
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isGone(self))
        co_return;
    setState(state().copyWith({.isLoadingMore = false, .error = failureText(failure)}));
}

void TimelineNotifier::handleNewMessage(const TimelineMessage &received) {
    if (m_disposed)
        return;
    if (received.conversationId && *received.conversationId != m_conversationId)
        return;
    const std::optional<qint64> userId = m_services.signedInUserId ? m_services.signedInUserId() : std::nullopt;
    const TimelineMessage message = applyDirectionRule(received, userId);
    const auto &messages = state().messages;
    if (std::any_of(messages.begin(), messages.end(), [&](const TimelineMessage &m) { return m.id == message.id; }))
        return;
    setState(state().copyWith({.messages = messages + QList<TimelineMessage>{message}}));
    markReadInBackground(m_services.repository, m_conversationId);
    updateConversationsPreview(message);
}

void TimelineNotifier::handleStatusUpdate(const MessageStatusUpdate &update) {
    if (m_disposed)
        return;
    QList<TimelineMessage> messages = state().messages;
    for (auto &message : messages) {
        if (message.id == update.messageId)
            message.status = update.status;
    }
    setState(state().copyWith({.messages = std::move(messages)}));
}

void TimelineNotifier::updateConversationsPreview(const TimelineMessage &message) {
    if (!m_services.container)
        return;
    m_services.container->read(conversationsProvider)->updateConversationPreview(m_conversationId, message);
}

QCoro::Task<bool> TimelineNotifier::sendMessage(QString content) {
    if (m_disposed)
        co_return false;
    QPointer<TimelineNotifier> self(this);
    auto repository = m_services.repository;
    setState(state().copyWith({.isSending = true}));
    const QStringList files = state().pendingAttachments;
    std::exception_ptr failure;
    try {
        // Arguments are prepared outside the co_await expression (GCC 12
        // mishandles conditional temporaries inside one).
        std::optional<QStringList> attachments;
        QString type = QStringLiteral("sms");
        if (!files.isEmpty()) {
            attachments = files;
            type = QStringLiteral("mms");
        }
        const qint64 conversationId = m_conversationId;
        const TimelineMessage sent =
            co_await repository->sendMessage(conversationId, std::move(content), std::move(attachments), std::move(type));
        if (isGone(self))
            co_return true;
        // The live feeds may have delivered the message already: it is
        // replaced rather than shown twice.
        QList<TimelineMessage> messages = state().messages;
        const auto existing = std::find_if(messages.begin(), messages.end(),
                                           [&](const TimelineMessage &m) { return m.id == sent.id; });
        if (existing != messages.end())
            *existing = sent;
        else
            messages.append(sent);
        setState(state().copyWith(
            {.messages = std::move(messages), .isSending = false, .pendingAttachments = QStringList()}));
        updateConversationsPreview(sent);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isGone(self))
        co_return false;
    setState(state().copyWith({.isSending = false, .error = failureText(failure)}));
    co_return false;
}

void TimelineNotifier::addAttachments(const QStringList &files) {
    if (m_disposed)
        return;
    QStringList pending = state().pendingAttachments;
    for (const auto &file : files) {
        if (pending.size() >= TimelineState::maxPendingAttachments)
            break;
        pending.append(file);
    }
    setState(state().copyWith({.pendingAttachments = std::move(pending)}));
}

void TimelineNotifier::removeAttachment(int index) {
    if (m_disposed || index < 0 || index >= state().pendingAttachments.size())
        return;
    QStringList pending = state().pendingAttachments;
    pending.removeAt(index);
    setState(state().copyWith({.pendingAttachments = std::move(pending)}));
}

} // namespace corvane
