#pragma once
// What the composer held for each conversation when its timeline closed:
// the typed text and the files waiting to go out. Kept per user, in memory
// only, for the life of the application: a session that expires and is
// signed in again by the same user finds its drafts; another user never
// sees them. Not marked PerUser on purpose: sign-out must not discard it.

#include "core/platform/Container.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

struct MessageDraft {
    QString text;
    QStringList attachments;  ///< local file paths

    bool isEmpty() const { return text.isEmpty() && attachments.isEmpty(); }
    bool operator==(const MessageDraft &) const = default;
};

class MessageDraftStore {
public:
    /// The draft of `owner` (see draftOwner) for a conversation, none when empty.
    std::optional<MessageDraft> draft(const QString &owner, qint64 conversationId) const;
    /// Keeps the draft; an empty one is forgotten. Nothing without an owner.
    void save(const QString &owner, qint64 conversationId, const MessageDraft &draft);

private:
    QHash<QString, QHash<qint64, MessageDraft>> m_drafts;
};

/// Who the drafts belong to now: the signed-in user of this server, or the
/// empty text while nobody is. Does not start a session restore.
QString draftOwner(Container &container);

inline const Provider<MessageDraftStore> messageDraftStoreProvider{
    QStringLiteral("messageDraftStoreProvider"), [](Ref &) { return std::make_shared<MessageDraftStore>(); }};

} // namespace corvane
