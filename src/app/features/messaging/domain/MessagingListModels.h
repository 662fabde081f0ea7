#pragma once
// List models over the messaging state for the screens: the conversations of
// the selected number and one conversation's timeline. Every role applies to
// every row; absent values read as empty texts, 0 or invalid date-times.

#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging/domain/TimelineNotifier.h"

#include <QAbstractListModel>

#include <functional>
#include <memory>

namespace corvane {

/// Moves rows from one list of ids to the next with the finest change it can
/// name: in place, appended, prepended, or else a reset.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    void moveRows(const QList<qint64> &oldIds, const QList<qint64> &newIds, const std::function<void()> &commit);
};

class ConversationListModel : public RecordListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        DisplayNameRole,
        InitialsRole,
        ExternalNumberRole,
        AvatarRole,
        LastMessageTextRole,
        LastMessageAtRole,
        UnreadCountRole,
        IsPinnedRole,
        IsMutedRole,
    };
    Q_ENUM(Role)

    explicit ConversationListModel(std::shared_ptr<ConversationsNotifier> notifier, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void sync();

    std::shared_ptr<ConversationsNotifier> m_notifier;
    QList<Conversation> m_rows;
};

class TimelineMessageListModel : public RecordListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        ContentRole,
        MessageTypeRole,
        DirectionRole,
        IsOutboundRole,
        StatusRole,
        AttachmentsRole,
        HasContentRole,
        HasMediaRole,
        SenderNameRole,
        CreatedAtRole,
    };
    Q_ENUM(Role)

    explicit TimelineMessageListModel(std::shared_ptr<TimelineNotifier> notifier, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void sync();

    std::shared_ptr<TimelineNotifier> m_notifier;
    QList<TimelineMessage> m_rows;
};

} // namespace corvane
