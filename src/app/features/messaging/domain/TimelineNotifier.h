#pragma once
// One conversation's messages: the newest page, older pages on demand, live
// additions and status changes, sending, and the files waiting to be sent.

#include "core/platform/StateNotifier.h"
#include "features/messaging/domain/MessagingServices.h"

#include <QStringList>

#include <optional>

namespace corvane {

struct TimelineState {
    static constexpr int maxPendingAttachments = 10;

    QList<TimelineMessage> messages;  ///< oldest first, in the server's order
    bool isLoading = false;
    bool isLoadingMore = false;
    bool isSending = false;
    bool hasMore = false;  ///< the server has older messages
    std::optional<QString> nextCursor;
    std::optional<QString> error;  ///< the last failure's text; the next change clears it
    QStringList pendingAttachments;  ///< local files for the next message

    bool operator==(const TimelineState &) const = default;
};

/// Held and fetched messages together, once each, oldest first (the
/// server pages by message id: ids grow with time). A message in both takes the fetched copy,
/// unless the held one's status is further along (a status change that
/// arrived live while the page was being fetched).
QList<TimelineMessage> mergeMessages(const QList<TimelineMessage> &held, const QList<TimelineMessage> &fetched);

class TimelineNotifier : public StateNotifier<TimelineState> {
    Q_OBJECT
public:
    TimelineNotifier(qint64 conversationId, MessagingServices services, QObject *parent = nullptr);

    qint64 conversationId() const { return m_conversationId; }

    /// Loads the newest page, tells the server the conversation is read and
    /// subscribes to live events. Each call starts over.
    QCoro::Task<> load();
    /// Loads the page before the oldest one held, when there is one.
    QCoro::Task<> loadMore();
    /// Sends the text with the pending files; true on success.
    QCoro::Task<bool> sendMessage(QString content);
    /// Appends files to the pending attachments while fewer than ten are held;
    /// the rest are skipped.
    void addAttachments(const QStringList &files);
    void removeAttachment(int index);

    /// Ends listening and publishing; called when sign-out discards the holder.
    void dispose();

private:
    void subscribeToLiveEvents();
    /// After the channel was down: the newest page, and older ones until
    /// they meet what is held, merged in.
    QCoro::Task<> backfill();
    void handleNewMessage(const TimelineMessage &message);
    void handleStatusUpdate(const MessageStatusUpdate &statusUpdate);
    void updateConversationsPreview(const TimelineMessage &message);
    bool isGone(const QPointer<TimelineNotifier> &self) const { return !self || self->m_disposed; }

    qint64 m_conversationId;
    MessagingServices m_services;
    QList<QMetaObject::Connection> m_listeners;
    bool m_disposed = false;
    /// A first page has been shown: a reconnection has something to fill.
    bool m_loaded = false;
    bool m_backfilling = false;
    bool m_backfillAgain = false;
};

inline const Family<TimelineNotifier, qint64> timelineProvider{
    QStringLiteral("timelineProvider"), [](Ref &ref, const qint64 &conversationId) {
        auto notifier = makeQObject<TimelineNotifier>(conversationId, messagingServices(ref));
        ref.onDispose([weak = std::weak_ptr<TimelineNotifier>(notifier)] {
            if (auto n = weak.lock())
                n->dispose();
        });
        return notifier;
    },
    PerUser{4}};

} // namespace corvane
