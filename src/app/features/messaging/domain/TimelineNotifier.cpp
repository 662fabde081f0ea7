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

// A fetched page's paging position; a page clears the last failure.
void applyPaging(TimelineState &s, const MessagesResponse &page) {
    s.hasMore = page.hasMore;
    s.nextCursor = page.nextCursor;
    s.error.reset();
}

} // namespace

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
    update([](TimelineState &s) {
        s.isLoading = true;
        s.error.reset();
    });
    std::exception_ptr failure;
    try {
        const MessagesResponse page = co_await repository->fetchMessages(conversationId);
        if (isGone(self))
            co_return;
        update([&page](TimelineState &s) {
            s.messages = page.data;
            s.isLoading = false;
            applyPaging(s, page);
        });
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
    update([&failure](TimelineState &s) {
        s.isLoading = false;
        s.error = failureText(failure);
    });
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
    update([](TimelineState &s) {
        s.isLoadingMore = true;
        s.error.reset();
    });
    bool ok = false;
    const qint64 cursor = state().nextCursor->toLongLong(&ok, 10);
    const std::optional<qint64> beforeId = ok ? std::optional<qint64>(cursor) : std::nullopt;
    std::exception_ptr failure;
    try {
        const MessagesResponse page = co_await repository->fetchMessages(m_conversationId, beforeId);
        if (isGone(self))
            co_return;
        update([&page](TimelineState &s) {
            s.messages = page.data + s.messages;
            s.isLoadingMore = false;
            applyPaging(s, page);
        });
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isGone(self))
        co_return;
    update([&failure](TimelineState &s) {
        s.isLoadingMore = false;
        s.error = failureText(failure);
    });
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
    update([&message](TimelineState &s) {
        s.messages.append(message);
        s.error.reset();
    });
    markReadInBackground(m_services.repository, m_conversationId);
    updateConversationsPreview(message);
}

void TimelineNotifier::handleStatusUpdate(const MessageStatusUpdate &statusUpdate) {
    if (m_disposed)
        return;
    update([&statusUpdate](TimelineState &s) {
        for (auto &message : s.messages) {
            if (message.id == statusUpdate.messageId)
                message.status = statusUpdate.status;
        }
        s.error.reset();
    });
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
    update([](TimelineState &s) {
        s.isSending = true;
        s.error.reset();
    });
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
        update([&sent](TimelineState &s) {
            const auto existing = std::find_if(s.messages.begin(), s.messages.end(),
                                               [&](const TimelineMessage &m) { return m.id == sent.id; });
            if (existing != s.messages.end())
                *existing = sent;
            else
                s.messages.append(sent);
            s.isSending = false;
            s.pendingAttachments.clear();
            s.error.reset();
        });
        updateConversationsPreview(sent);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isGone(self))
        co_return false;
    update([&failure](TimelineState &s) {
        s.isSending = false;
        s.error = failureText(failure);
    });
    co_return false;
}

void TimelineNotifier::addAttachments(const QStringList &files) {
    if (m_disposed)
        return;
    update([&files](TimelineState &s) {
        for (const auto &file : files) {
            if (s.pendingAttachments.size() >= TimelineState::maxPendingAttachments)
                break;
            s.pendingAttachments.append(file);
        }
        s.error.reset();
    });
}

void TimelineNotifier::removeAttachment(int index) {
    if (m_disposed || index < 0 || index >= state().pendingAttachments.size())
        return;
    update([index](TimelineState &s) {
        s.pendingAttachments.removeAt(index);
        s.error.reset();
    });
}

} // namespace corvane
