/*
 * Keeps one conversation's timeline current from repository pages, web socket events and the
 * user's own sends. load() comes first: it starts listening, fetches a page and sets m_loaded,
 * without which backfill() does nothing. Pages go through mergeMessages, which leaves one entry
 * per id in id order; live and sent messages are looked up by id before they are appended. The
 * methods that await hold copies of what they need and ask isGone before touching members again.
 * New messages are also passed on to the conversations holder as its preview.
 */
#include "features/messaging/domain/TimelineNotifier.h"

#include "core/error/AppException.h"
#include "core/utils/Logging.h"
#include "features/messaging/domain/ConversationsNotifier.h"

#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include "core/error/ErrorHandler.h"

namespace corvane {

namespace {

QString failureText(std::exception_ptr failure) { return ErrorHandler::describe(failure); }

// Marks the conversation read without anyone waiting for the outcome.
QCoro::Task<> markReadInBackground(std::shared_ptr<MessagingRepository> repository, qint64 conversationId) {
    // The repository pointer and the id are the coroutine's own copies, so the request can finish
    // after the notifier that started it has gone. A failure ends in the debug log and never
    // reaches the timeline's state.
    try {
        co_await repository->markAsRead(conversationId);
    } catch (const std::exception &e) {
        qCDebug(lcMessaging) << "Marking conversation" << conversationId << "read failed:" << e.what();
    }
}

// A fetched page's paging position; a page clears the last failure.
void applyPaging(TimelineState &s, const MessagesResponse &page) {
    // Both values come from the same page, and loadMore needs both before it asks for older
    // messages.
    s.hasMore = page.hasMore;
    s.nextCursor = page.nextCursor;
    s.error.reset();
}

// How far a status has come; a change never goes back.
int statusRank(const std::optional<QString> &status) {
    // A missing status ranks lowest, as does a text not in the table, so any ranked status counts
    // as further along.
    if (!status)
        return 0;
    static const QHash<QString, int> ranks{{QStringLiteral("queued"), 1},    {QStringLiteral("sending"), 1},
                                           {QStringLiteral("sent"), 2},      {QStringLiteral("delivered"), 3},
                                           {QStringLiteral("read"), 4},      {QStringLiteral("failed"), 4}};
    // "read" and "failed" share the top rank, so neither outranks the other.
    return ranks.value(*status, 0);
}

} // namespace

// The fetched copy of a message replaces the held one, except that a status further along is
// carried over. If "delivered" (3) is held and the page still says "sent" (2), the page's content
// is taken with "delivered". On equal ranks the fetched status wins.
QList<TimelineMessage> mergeMessages(const QList<TimelineMessage> &held, const QList<TimelineMessage> &fetched) {
    QMap<qint64, TimelineMessage> byId;
    for (const auto &message : held)
        byId.insert(message.id, message);
    for (const auto &message : fetched) {
        const auto kept = byId.constFind(message.id);
        if (kept != byId.constEnd() && statusRank(kept->status) > statusRank(message.status)) {
            TimelineMessage fresher = message;
            fresher.status = kept->status;
            byId.insert(message.id, fresher);
        } else {
            byId.insert(message.id, message);
        }
    }
    // QMap iterates by ascending key, so the result is sorted by id whatever the order of the two
    // lists.
    return byId.values();
}

TimelineNotifier::TimelineNotifier(qint64 conversationId, MessagingServices services, QObject *parent)
    : StateNotifier(TimelineState{}, parent), m_conversationId(conversationId), m_services(std::move(services)) {}

void TimelineNotifier::dispose() {
    // Set before the listeners go, so that methods called from here on return at their first
    // check.
    m_disposed = true;
    for (const auto &listener : std::as_const(m_listeners))
        QObject::disconnect(listener);
    m_listeners.clear();
}

QCoro::Task<> TimelineNotifier::load() {
    if (m_disposed)
        co_return;
    // Turns null if the notifier is destroyed during an await; the copies below stay valid in the
    // coroutine.
    QPointer<TimelineNotifier> self(this);
    auto repository = m_services.repository;
    const qint64 conversationId = m_conversationId;
    update([](TimelineState &s) {
        s.isLoading = true;
        s.error.reset();
    });
    // Listening starts before the page is asked for: a message that arrives
    // while the page or the read mark is on its way is merged in, not lost.
    subscribeToLiveEvents();
    std::exception_ptr failure;
    try {
        const MessagesResponse page = co_await repository->fetchMessages(conversationId);
        if (isGone(self))
            co_return;
        update([&page](TimelineState &s) {
            // Merged rather than assigned, since live messages may have been added while the page
            // was on its way.
            s.messages = mergeMessages(s.messages, page.data);
            s.isLoading = false;
            applyPaging(s, page);
        });
        // From here on a reconnect may backfill; before the first page there is no loaded timeline
        // to complete.
        m_loaded = true;
        // Uses only the local copies, so nothing of the notifier is touched after this await
        // unless it fails, and then isGone is asked first. A failure here ends up as the state's
        // error, with the messages already shown.
        co_await repository->markAsRead(conversationId);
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
    // A repeated load() comes through here again; without dropping the old connections each event
    // would be handled twice.
    for (const auto &listener : std::as_const(m_listeners))
        QObject::disconnect(listener);
    // Received and sent messages share one handler, which ignores an id it already holds.
    m_listeners = {
        connect(webSocket, &MessagingWebSocketService::reconnected, this, [this] { backfill(); }),
        connect(webSocket, &MessagingWebSocketService::onMessageReceived, this, &TimelineNotifier::handleNewMessage),
        connect(webSocket, &MessagingWebSocketService::onMessageSent, this, &TimelineNotifier::handleNewMessage),
        connect(webSocket, &MessagingWebSocketService::onMessageStatusUpdated, this,
                &TimelineNotifier::handleStatusUpdate),
    };
}

QCoro::Task<> TimelineNotifier::loadMore() {
    // Allows one older page at a time: isLoadingMore is set before the await, so a second call
    // made meanwhile returns here. The cursor check also covers the dereference below.
    if (m_disposed || state().isLoadingMore || !state().hasMore || !state().nextCursor)
        co_return;
    QPointer<TimelineNotifier> self(this);
    auto repository = m_services.repository;
    update([](TimelineState &s) {
        s.isLoadingMore = true;
        s.error.reset();
    });
    bool ok = false;
    // The cursor is text while the repository takes a number: "480" asks for the page before id
    // 480.
    const qint64 cursor = state().nextCursor->toLongLong(&ok, 10);
    const std::optional<qint64> beforeId = ok ? std::optional<qint64>(cursor) : std::nullopt;
    std::exception_ptr failure;
    try {
        const MessagesResponse page = co_await repository->fetchMessages(m_conversationId, beforeId);
        if (isGone(self))
            co_return;
        update([&page](TimelineState &s) {
            // Sorting by id puts the older page in front of what is held.
            s.messages = mergeMessages(s.messages, page.data);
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

QCoro::Task<> TimelineNotifier::backfill() {
    if (m_disposed || !m_loaded)
        co_return;
    if (m_backfilling) {
        // Down again while fetching: what was sent since is fetched after.
        m_backfillAgain = true;
        co_return;
    }
    QPointer<TimelineNotifier> self(this);
    auto repository = m_services.repository;
    const qint64 conversationId = m_conversationId;
    m_backfilling = true;
    m_backfillAgain = false;
    const auto &held = state().messages;
    // Taken before the first await. A live message arriving during the fetch would otherwise count
    // as the newest held, and the loop would stop before reaching the gap.
    const std::optional<qint64> newestHeld = held.isEmpty() ? std::nullopt : std::optional<qint64>(held.last().id);
    QList<TimelineMessage> fetched;
    try {
        // A long outage can leave more than a page: older pages follow
        // until they reach what is held (a bounded number of them).
        std::optional<qint64> beforeId;
        // With 100 as the newest held id, pages 151 to 200, 101 to 150 and 51 to 100 are fetched
        // in turn; the third starts at 51, which is not above 100, so the loop ends. At most 20
        // pages are asked for.
        for (int pages = 0; pages < 20; ++pages) {
            const MessagesResponse page = co_await repository->fetchMessages(conversationId, beforeId);
            if (isGone(self))
                co_return;
            // Each further page is older, so it goes in front and the whole stays oldest first.
            fetched = page.data + fetched;
            // With nothing held there is no id to reach, and the first page is enough.
            if (page.data.isEmpty() || !newestHeld || page.data.first().id <= *newestHeld || !page.hasMore
                || !page.nextCursor)
                break;
            bool ok = false;
            const qint64 cursor = page.nextCursor->toLongLong(&ok, 10);
            if (!ok)
                break;
            beforeId = cursor;
        }
    } catch (const std::exception &e) {
        // Only logged, not put into the state; pages fetched before the failure are still merged
        // below.
        qCInfo(lcMessaging) << "Could not fetch conversation" << conversationId << "after reconnecting:" << e.what();
    }
    if (isGone(self))
        co_return;
    // Cleared before the repeat, which would otherwise only set m_backfillAgain and return.
    m_backfilling = false;
    if (m_backfillAgain)
        backfill();
    if (fetched.isEmpty())
        co_return;
    // Collected before the merge; afterwards every fetched id would count as held and nothing as
    // arrived. Live messages that came in during the fetch are held by now and are not announced
    // again.
    QSet<qint64> heldIds;
    for (const auto &message : state().messages)
        heldIds.insert(message.id);
    const std::optional<qint64> userId = m_services.signedInUserId ? m_services.signedInUserId() : std::nullopt;
    QList<TimelineMessage> arrived;
    for (const auto &message : fetched) {
        if (!heldIds.contains(message.id))
            arrived.append(applyDirectionRule(message, userId));
    }
    // Leaves hasMore and nextCursor alone: they mark the oldest end of the timeline, while these
    // pages come from its newest end.
    update([&fetched](TimelineState &s) {
        s.messages = mergeMessages(s.messages, fetched);
        s.error.reset();
    });
    if (arrived.isEmpty())
        co_return;
    qCInfo(lcMessaging) << arrived.size() << "message(s) of conversation" << conversationId << "fetched after reconnecting";
    markReadInBackground(m_services.repository, conversationId);
    // The pages are oldest first, so the last arrival is the newest and becomes the preview.
    updateConversationsPreview(arrived.last());
}

void TimelineNotifier::handleNewMessage(const TimelineMessage &received) {
    if (m_disposed)
        return;
    // A message that names another conversation is ignored; one that names none is taken as
    // belonging here.
    if (received.conversationId && *received.conversationId != m_conversationId)
        return;
    const std::optional<qint64> userId = m_services.signedInUserId ? m_services.signedInUserId() : std::nullopt;
    const TimelineMessage message = applyDirectionRule(received, userId);
    const auto &messages = state().messages;
    // An id already held ends here, so it brings neither a second read mark nor another preview.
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
    // The QPointer is null once the container is destroyed, and the preview is then skipped.
    if (!m_services.container)
        return;
    m_services.container->read(conversationsProvider)->updateConversationPreview(m_conversationId, message);
}

// The content is taken by value because the coroutine needs it after the caller has moved on. The
// result tells whether the repository took the message; a failure leaves its text in the state.
QCoro::Task<bool> TimelineNotifier::sendMessage(QString content) {
    if (m_disposed)
        co_return false;
    QPointer<TimelineNotifier> self(this);
    auto repository = m_services.repository;
    update([](TimelineState &s) {
        s.isSending = true;
        s.error.reset();
    });
    // A copy taken before the await, so this send is not affected by later changes to the pending
    // list.
    const QStringList files = state().pendingAttachments;
    std::exception_ptr failure;
    try {
        // Arguments are prepared outside the co_await expression (GCC 12
        // mishandles conditional temporaries inside one).
        std::optional<QStringList> attachments;
        QString type = QStringLiteral("sms");
        // Any pending file turns the message from "sms" into "mms"; without files the attachments
        // stay unset.
        if (!files.isEmpty()) {
            attachments = files;
            type = QStringLiteral("mms");
        }
        const qint64 conversationId = m_conversationId;
        const TimelineMessage sent =
            co_await repository->sendMessage(conversationId, std::move(content), std::move(attachments), std::move(type));
        // The message has been sent even though no timeline is left to show it, hence true.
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
    // The pending attachments stay in place, so the user can try again without picking them anew.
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
            // Checked before each file: with room for two, the first two of three files are taken
            // and the third is dropped without an error.
            if (s.pendingAttachments.size() >= TimelineState::maxPendingAttachments)
                break;
            s.pendingAttachments.append(file);
        }
        s.error.reset();
    });
}

void TimelineNotifier::removeAttachment(int index) {
    // An index outside the pending list is ignored, since removeAt requires a valid position.
    if (m_disposed || index < 0 || index >= state().pendingAttachments.size())
        return;
    update([index](TimelineState &s) {
        s.pendingAttachments.removeAt(index);
        s.error.reset();
    });
}

} // namespace corvane
