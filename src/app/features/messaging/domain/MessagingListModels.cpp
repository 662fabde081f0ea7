#include "features/messaging/domain/MessagingListModels.h"

namespace corvane {

namespace {
template <class T>
QList<qint64> idsOf(const QList<T> &rows) {
    QList<qint64> ids;
    ids.reserve(rows.size());
    for (const auto &row : rows)
        ids.append(row.id);
    return ids;
}
} // namespace

void RecordListModel::moveRows(const QList<qint64> &oldIds, const QList<qint64> &newIds,
                               const std::function<void()> &commit) {
    const auto oldCount = oldIds.size();
    const auto newCount = newIds.size();
    if (oldIds == newIds) {
        commit();
        if (newCount > 0)
            Q_EMIT dataChanged(index(0), index(int(newCount - 1)));
        return;
    }
    if (newCount > oldCount && oldCount > 0 && newIds.first(oldCount) == oldIds) {
        beginInsertRows({}, int(oldCount), int(newCount - 1));
        commit();
        endInsertRows();
        Q_EMIT dataChanged(index(0), index(int(oldCount - 1)));
        return;
    }
    if (newCount > oldCount && oldCount > 0 && newIds.last(oldCount) == oldIds) {
        const int added = int(newCount - oldCount);
        beginInsertRows({}, 0, added - 1);
        commit();
        endInsertRows();
        Q_EMIT dataChanged(index(added), index(int(newCount - 1)));
        return;
    }
    beginResetModel();
    commit();
    endResetModel();
}

ConversationListModel::ConversationListModel(std::shared_ptr<ConversationsNotifier> notifier, QObject *parent)
    : RecordListModel(parent), m_notifier(std::move(notifier)) {
    m_rows = m_notifier->state().conversations;
    connect(m_notifier.get(), &StateNotifierBase::stateChanged, this, &ConversationListModel::sync);
}

void ConversationListModel::sync() {
    QList<Conversation> next = m_notifier->state().conversations;
    if (next == m_rows)
        return;
    moveRows(idsOf(m_rows), idsOf(next), [&] { m_rows = std::move(next); });
}

int ConversationListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ConversationListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Conversation &c = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole: return c.displayName();
    case IdRole: return c.id;
    case InitialsRole: return c.displayInitials();
    case ExternalNumberRole: return c.externalNumber;
    case AvatarRole: return c.avatar.value_or(QString());
    case LastMessageTextRole: return c.lastMessageText().value_or(QString());
    case LastMessageAtRole: return c.lastMessageAt.value_or(QDateTime());
    case UnreadCountRole: return c.unreadCount;
    case IsPinnedRole: return c.isPinned;
    case IsMutedRole: return c.isMuted;
    default: return {};
    }
}

QHash<int, QByteArray> ConversationListModel::roleNames() const {
    return {{IdRole, "conversationId"},        {DisplayNameRole, "displayName"},
            {InitialsRole, "initials"},         {ExternalNumberRole, "externalNumber"},
            {AvatarRole, "avatar"},             {LastMessageTextRole, "lastMessageText"},
            {LastMessageAtRole, "lastMessageAt"}, {UnreadCountRole, "unreadCount"},
            {IsPinnedRole, "isPinned"},         {IsMutedRole, "isMuted"}};
}

TimelineMessageListModel::TimelineMessageListModel(std::shared_ptr<TimelineNotifier> notifier, QObject *parent)
    : RecordListModel(parent), m_notifier(std::move(notifier)) {
    m_rows = m_notifier->state().messages;
    connect(m_notifier.get(), &StateNotifierBase::stateChanged, this, &TimelineMessageListModel::sync);
}

void TimelineMessageListModel::sync() {
    QList<TimelineMessage> next = m_notifier->state().messages;
    if (next == m_rows)
        return;
    moveRows(idsOf(m_rows), idsOf(next), [&] { m_rows = std::move(next); });
}

int TimelineMessageListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TimelineMessageListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TimelineMessage &m = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case ContentRole: return m.content.value_or(QString());
    case IdRole: return m.id;
    case MessageTypeRole: return toString(m.messageType);
    case DirectionRole: return toString(m.direction);
    case IsOutboundRole: return m.direction == MessageDirection::outbound;
    case StatusRole: return m.status.value_or(QString());
    case AttachmentsRole: return m.attachments;
    case HasContentRole: return m.hasContent();
    case HasMediaRole: return m.hasMedia();
    case SenderNameRole: return m.sender ? m.sender->name : QString();
    case CreatedAtRole: return m.createdAt;
    default: return {};
    }
}

QHash<int, QByteArray> TimelineMessageListModel::roleNames() const {
    return {{IdRole, "messageId"},         {ContentRole, "content"},         {MessageTypeRole, "messageType"},
            {DirectionRole, "direction"},  {IsOutboundRole, "isOutbound"},   {StatusRole, "status"},
            {AttachmentsRole, "attachments"}, {HasContentRole, "hasContent"}, {HasMediaRole, "hasMedia"},
            {SenderNameRole, "senderName"}, {CreatedAtRole, "createdAt"}};
}

} // namespace corvane
