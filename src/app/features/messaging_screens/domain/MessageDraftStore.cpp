/*
 * Keeps drafts in a two-level table, owner first and conversation second, so a lookup stays within
 * one owner's entries. The owner key comes from draftOwner, and an empty key makes both reading
 * and saving do nothing. Empty drafts are removed instead of stored, so a draft that is found has
 * content.
 */
#include "features/messaging_screens/domain/MessageDraftStore.h"

#include "core/CoreProviders.h"
#include "features/auth/AuthProviders.h"

namespace corvane {

std::optional<MessageDraft> MessageDraftStore::draft(const QString &owner, qint64 conversationId) const {
    if (owner.isEmpty())
        return std::nullopt;
    const auto drafts = m_drafts.constFind(owner);
    if (drafts == m_drafts.constEnd())
        return std::nullopt;
    const auto found = drafts->constFind(conversationId);
    return found == drafts->constEnd() ? std::nullopt : std::optional<MessageDraft>(*found);
}

void MessageDraftStore::save(const QString &owner, qint64 conversationId, const MessageDraft &draft) {
    if (owner.isEmpty())
        return;
    if (!draft.isEmpty()) {
        m_drafts[owner].insert(conversationId, draft);
        return;
    }
    // Looked up with find, since operator[] would create an entry for an owner who has none.
    const auto drafts = m_drafts.find(owner);
    if (drafts == m_drafts.end())
        return;
    drafts->remove(conversationId);
    if (drafts->isEmpty())
        m_drafts.erase(drafts);
}

QString draftOwner(Container &container) {
    // Asked first, so that reading the controller below does not bring it into being.
    if (!container.exists(authControllerProvider))
        return {};
    const User *user = container.read(authControllerProvider)->user();
    if (!user)
        return {};
    // One user id may stand for different people on different servers.
    const QString server = container.read(envConfigProvider)->apiBaseUrl();
    return QStringLiteral("%1|%2|%3").arg(server, QString::number(user->id), user->email.toLower());
}

} // namespace corvane
