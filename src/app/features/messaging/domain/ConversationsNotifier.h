#pragma once
// The tenant's messaging numbers, the selected number and its conversations,
// kept current from the REST API and the real-time channel.

#include "core/platform/StateNotifier.h"
#include "features/messaging/domain/MessagingServices.h"

#include <QList>
#include <QSet>

#include <optional>

namespace corvane {

struct ConversationsState {
    QList<PhoneNumber> phoneNumbers;  ///< in server order
    std::optional<qint64> selectedPhoneNumberId;
    QList<Conversation> conversations;  ///< newest activity first
    bool isLoading = false;               ///< the numbers are being fetched
    bool isLoadingConversations = false;  ///< the selected number's conversations are being fetched
    std::optional<QString> error;  ///< the last failure's text; the next change clears it

    std::optional<PhoneNumber> selectedPhoneNumber() const;
    bool operator==(const ConversationsState &) const = default;
};

/// Newest `lastMessageAt` first; a conversation without one sorts as if its
/// last activity were 1 January 1970, 00:00 local time.
QList<Conversation> sortedByActivity(QList<Conversation> conversations);

/// The list after a reload: the fetched rows in place of the held ones
/// (once each), except that a held row whose newest message is newer than
/// the fetched one's keeps its preview and count (a live message that
/// arrived while the list was being fetched); held rows the server no longer
/// lists are gone.
QList<Conversation> mergeConversations(const QList<Conversation> &held, const QList<Conversation> &fetched);

class ConversationsNotifier : public StateNotifier<ConversationsState> {
    Q_OBJECT
public:
    explicit ConversationsNotifier(MessagingServices services, QObject *parent = nullptr);

    /// Loads the numbers, selects the first when none is selected, then
    /// connects the real-time channel in the background.
    QCoro::Task<> loadPhoneNumbers();
    QCoro::Task<> selectPhoneNumber(qint64 phoneNumberId);
    /// Reloads the selected number's conversations; nothing without a selection.
    QCoro::Task<> refresh();
    /// Makes `message` the conversation's newest (and counts it unread when
    /// inbound, unless the conversation is open on screen: then it is marked
    /// read at the server); reloads the list when the conversation is not in it.
    void updateConversationPreview(qint64 conversationId, const TimelineMessage &message);
    void markConversationAsRead(qint64 conversationId);
    /// The new conversation, or none on failure (the error is published).
    QCoro::Task<std::optional<Conversation>> createConversation(QString externalNumber, qint64 phoneNumberId);

    /// Ends listening and publishing; called when sign-out discards the holder.
    void dispose();

private:
    QCoro::Task<> connectRealtime(QList<PhoneNumber> numbers);
    /// Fetches the selected number's conversations and merges them in; a
    /// list answered for a number no longer selected is dropped. Quiet: no
    /// loading state, and a failure is only logged.
    QCoro::Task<> reloadConversations(qint64 phoneNumberId, bool quiet);
    /// After the channel was down: the numbers' badges and the selected
    /// number's list as the server has them now.
    QCoro::Task<> backfill();
    void handleNewMessage(const TimelineMessage &message);
    /// A message on another number's channel raises that number's badge
    /// and leaves the selected number's list alone.
    void handleNumberMessage(qint64 phoneNumberId, const TimelineMessage &message);
    bool isGone(const QPointer<ConversationsNotifier> &self) const { return !self || self->m_disposed; }
    /// The conversation is the one the timeline shows (the notification
    /// service's active conversation).
    bool isOnScreen(qint64 conversationId) const;
    static QCoro::Task<> markReadOnServer(std::shared_ptr<MessagingRepository> repository, qint64 conversationId);

    MessagingServices m_services;
    QMetaObject::Connection m_receivedListener;
    QMetaObject::Connection m_sentListener;
    QMetaObject::Connection m_numberListener;
    QMetaObject::Connection m_reconnectListener;
    /// Messages of numbers that are not selected, counted on their badge.
    QSet<qint64> m_otherNumberMessages;
    quint64 m_reloadsAsked = 0;
    quint64 m_reloadApplied = 0;
    bool m_disposed = false;
};

inline const Provider<ConversationsNotifier> conversationsProvider{
    QStringLiteral("conversationsProvider"), [](Ref &ref) {
        auto notifier = makeQObject<ConversationsNotifier>(messagingServices(ref));
        ref.onDispose([weak = std::weak_ptr<ConversationsNotifier>(notifier)] {
            if (auto n = weak.lock())
                n->dispose();
        });
        return notifier;
    },
    PerUser{1}};

} // namespace corvane
