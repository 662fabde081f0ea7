#pragma once
// The state of the conversations list: the messaging number in use with the
// switcher's entries and their counts, which body the list shows, the rows
// newest first (narrowed by the pane's search), and what a row's tap, its
// options and its swipe actions do. Built for its view item and destroyed
// with it.

#include "core/platform/Container.h"
#include "core/platform/Router.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/messaging/domain/MessagingListModels.h"
#include "shared/widgets/MessageBarController.h"  // a property type: moc needs it whole

#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

/// The conversations shown, one row each, as the list draws them.
class ConversationRowsModel : public RecordListModel {
    Q_OBJECT
public:
    enum Role {
        ConversationIdRole = Qt::UserRole + 1,
        NameRole,
        UnreadRole,       ///< bold name, highlighted time
        TimeTextRole,     ///< "" without a last message time
        PreviewRole,      ///< a picture's preview without its pictograph (see PreviewIconRole)
        PreviewIconRole,  ///< "image" before a picture's preview, else ""
        BadgeRole,        ///< "" when nothing is unread, "99+" from 100
        InitialsRole,
        AvatarUrlRole,    ///< the contact's picture, else the conversation's; "" without
        AvatarColorRole,
        ExternalNumberRole,
        HasContactRole,
        PinnedRole,
        MutedRole,
    };
    Q_ENUM(Role)

    /// `now` reads the clock at the time of drawing.
    explicit ConversationRowsModel(std::function<QDateTime()> now, QObject *parent = nullptr);

    void setConversations(QList<Conversation> conversations);
    const QList<Conversation> &conversations() const { return m_rows; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    std::function<QDateTime()> m_now;
    QTimeZone m_zone;
    QList<Conversation> m_rows;
};

class ConversationsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the messaging views")
    /// The rows (ConversationRowsModel roles).
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    /// The switcher's entries: maps {id, formattedNumber, unread, missed, selected}.
    Q_PROPERTY(QVariantList numbers READ numbers NOTIFY changed)
    /// The tenant has more than one number.
    Q_PROPERTY(bool showsNumberPicker READ showsNumberPicker NOTIFY changed)
    /// Unread messages on the numbers not in use (the switcher's badge).
    Q_PROPERTY(int otherNumbersUnread READ otherNumbersUnread NOTIFY changed)
    Q_PROPERTY(bool hasSelectedNumber READ hasSelectedNumber NOTIFY changed)
    Q_PROPERTY(QString numberText READ numberText NOTIFY changed)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)
    Q_PROPERTY(int missedCount READ missedCount NOTIFY changed)
    /// See MessagingRules::conversationsBody.
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    /// A pull or a "Refresh" runs.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    /// The pane's search: rows matching every word.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(corvane::MessageBarController *messageBar READ messageBar WRITE setMessageBar NOTIFY messageBarChanged)

public:
    struct Services {
        QPointer<Router> router;
        QPointer<MessageBarController> messages;
    };

    ConversationsController(Container &container, Services services, QObject *parent = nullptr);

    QAbstractItemModel *rows() const { return m_rows; }
    ConversationRowsModel *rowsModel() const { return m_rows; }
    QVariantList numbers() const;
    bool showsNumberPicker() const { return state().phoneNumbers.size() > 1; }
    int otherNumbersUnread() const;
    bool hasSelectedNumber() const { return state().selectedPhoneNumber().has_value(); }
    QString numberText() const;
    int unreadCount() const;
    int missedCount() const;
    QString body() const;
    QString errorText() const { return state().error.value_or(QString()); }
    bool refreshing() const { return m_refreshing; }
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    MessageBarController *messageBar() const { return m_services.messages; }
    void setMessageBar(MessageBarController *messages);

    /// The list is up: loads the numbers when none are known, or reselects
    /// the number in use when its conversations are missing.
    Q_INVOKABLE void start();
    /// "Retry": the numbers again.
    Q_INVOKABLE void retry();
    /// Pulled down or "Refresh": the conversations of the number in use.
    Q_INVOKABLE void refresh();
    QCoro::Task<> reload();
    /// A number chosen in the switcher.
    Q_INVOKABLE void selectNumber(qint64 phoneNumberId);
    /// "New": the new-conversation screen for the number in use.
    Q_INVOKABLE void newConversation();
    /// A tap: marks the conversation read and opens its timeline.
    Q_INVOKABLE void open(qint64 conversationId);

    /// The options of a row: {name, number, initials, avatarUrl, contactId
    /// (-1 without a contact), contactAction ("View Contact"/"Create
    /// Contact"), pinAction, muteAction, deleteQuestion}; empty for an
    /// unknown id.
    Q_INVOKABLE QVariantMap options(qint64 conversationId) const;
    /// "Archive", "Delete" (confirmed), "Pin"/"Unpin", "Mute"/"Unmute":
    /// each says what it did; the list and the server stay as they are.
    Q_INVOKABLE void archive(qint64 conversationId);
    Q_INVOKABLE void confirmDelete(qint64 conversationId);
    Q_INVOKABLE void togglePin(qint64 conversationId);
    Q_INVOKABLE void toggleMute(qint64 conversationId);
    /// A contact made from a row was saved: the names change on the server.
    Q_INVOKABLE void contactSaved();

Q_SIGNALS:
    void changed();
    void queryChanged();
    void messageBarChanged();

private:
    const ConversationsState &state() const { return m_conversations->state(); }
    std::optional<Conversation> find(qint64 conversationId) const;
    void sync();
    void show(const QString &text, bool isError = false);

    Services m_services;
    std::shared_ptr<ConversationsNotifier> m_conversations;
    ConversationRowsModel *m_rows;
    QString m_query;
    bool m_refreshing = false;
};

} // namespace corvane
