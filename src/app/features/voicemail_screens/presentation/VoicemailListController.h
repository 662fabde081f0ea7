#pragma once
// The state of one voicemail list view: the filter chips with the unread
// count, which view shows (spinner, error, empty, rows), the rows with the
// opened one and its player, paging as the list scrolls, and the tiles'
// actions. Marks and deletes show at once and roll back when the server
// refuses. Built for its view item and destroyed with it (which stops the
// player).

#include "core/platform/Container.h"
#include "features/voicemail_screens/domain/VoicemailListRules.h"
#include "features/voicemail_screens/presentation/VoicemailListModel.h"
#include "features/voicemail_screens/presentation/VoicemailPlayerController.h"  // a property type: moc needs it whole
#include "shared/widgets/MessageBarController.h"                                // the same

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace corvane {

class VoicemailListController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the voicemail views")
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT)
    /// "spinner", "error", "empty" or "rows".
    Q_PROPERTY(QString listView READ listView NOTIFY changed)
    /// "all" or "unread".
    Q_PROPERTY(QString filter READ filter NOTIFY changed)
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    /// The opened voicemail's id; -1 for none.
    Q_PROPERTY(qint64 openedId READ openedId NOTIFY changed)
    /// The opened voicemail's player; null for none.
    Q_PROPERTY(corvane::VoicemailPlayerController *player READ player NOTIFY changed)
    /// Whether "Call back" reaches anyone (the host gave a call action).
    Q_PROPERTY(bool callBackEnabled READ callBackEnabled WRITE setCallBackEnabled NOTIFY changed)
    Q_PROPERTY(corvane::MessageBarController *messageBar READ messageBar WRITE setMessageBar NOTIFY messageBarChanged)

public:
    using PlayerFactory = std::function<VoicemailPlayerController *(const Voicemail &, QObject *owner)>;

    VoicemailListController(Container &container, PlayerFactory players, QObject *parent = nullptr);
    ~VoicemailListController() override;

    QAbstractItemModel *model() const { return m_model; }
    VoicemailListModel *listModel() const { return m_model; }
    QString listView() const;
    QString filter() const;
    int unreadCount() const { return m_shown.unreadCount; }
    QString emptyTitle() const;
    QString emptyText() const;
    bool loading() const;
    bool loadingMore() const;
    qint64 openedId() const { return m_openedId.value_or(-1); }
    VoicemailPlayerController *player() const { return m_player; }
    bool callBackEnabled() const { return m_callBackEnabled; }
    void setCallBackEnabled(bool enabled);
    MessageBarController *messageBar() const { return m_messages; }
    void setMessageBar(MessageBarController *messages);
    const VoicemailListRules::PendingChanges &pending() const { return m_pending; }

    /// The view's first frame is up: loads page 1.
    Q_INVOKABLE void start();
    /// Pull-to-refresh and "Retry".
    Q_INVOKABLE void refresh();
    /// A chip: "all" or "unread"; anything else is ignored.
    Q_INVOKABLE void setFilter(const QString &value);
    /// The list scrolled: near the end the next page is asked for.
    Q_INVOKABLE void scrolled(double contentY, double viewportHeight, double contentHeight);
    /// A row was tapped: opens it (marking it read) or, when open, closes it.
    Q_INVOKABLE void open(qint64 id);
    /// A menu entry or a swipe: "callBack", "markAsRead", "markAsUnread" or
    /// "delete".
    Q_INVOKABLE void trigger(qint64 id, const QString &action);

    QCoro::Task<> markRead(qint64 id, bool read);
    /// True when the server deleted it.
    QCoro::Task<bool> remove(qint64 id);

Q_SIGNALS:
    void changed();
    void messageBarChanged();
    /// "Call back" with the voicemail's number (only with callBackEnabled).
    void callBackRequested(const QString &number);

private:
    void update();
    std::optional<Voicemail> shownVoicemail(qint64 id) const;
    void closePlayer();
    void show(const QString &text, bool isError);

    Container &m_container;
    PlayerFactory m_players;
    std::shared_ptr<VoicemailsNotifier> m_voicemails;
    Subscription m_subscription;
    VoicemailListModel *m_model;
    VoicemailListRules::PendingChanges m_pending;
    VoicemailListRules::ShownList m_shown;
    std::optional<qint64> m_openedId;
    QPointer<VoicemailPlayerController> m_player;
    QPointer<MessageBarController> m_messages;
    bool m_callBackEnabled = false;
};

} // namespace corvane
