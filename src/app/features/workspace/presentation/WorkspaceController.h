#pragma once
// The signed-in desktop window's state for its views: the section and
// selection of the current location with the panes it lays out, the top
// bar's texts, the rail's unread dot, the list panes' rows and searches, the
// selected item's details, and the dialer card's seed number.

#include "core/platform/Container.h"
#include "core/platform/Router.h"
#include "features/call_screens/presentation/PhoneController.h"
#include "features/calls/domain/RecentCallsNotifier.h"
#include "features/contact_screens/presentation/PagedContacts.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/voicemail/data/Voicemail.h"
#include "shared/widgets/MessageBarController.h"
#include "features/workspace/domain/WorkspaceRules.h"
#include "features/workspace/presentation/GlobalSearch.h"
#include "features/workspace/presentation/WorkspaceRowsModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class AuthController;

class WorkspaceController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")
    /// Where rows and actions go.
    Q_PROPERTY(corvane::Router *router READ router WRITE setRouter NOTIFY routerChanged)
    /// The current location (path, optionally with a query) and its route parameters.
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(QVariantMap params READ params WRITE setParams NOTIFY locationChanged)
    /// "phone", "messages", "contacts", "recents", "voicemail" or "settings".
    Q_PROPERTY(QString section READ section NOTIFY locationChanged)
    /// The detail pane's identity; a new one builds the pane afresh.
    Q_PROPERTY(QString detailIdentity READ detailIdentity NOTIFY locationChanged)
    /// The selected ids, -1 when the location selects none.
    Q_PROPERTY(qint64 conversationId READ conversationId NOTIFY locationChanged)
    Q_PROPERTY(qint64 contactId READ contactId NOTIFY locationChanged)
    Q_PROPERTY(qint64 callId READ callId NOTIFY locationChanged)
    Q_PROPERTY(qint64 voicemailId READ voicemailId NOTIFY locationChanged)
    /// Whether the router's own screen fills the detail pane.
    Q_PROPERTY(bool showsRouterScreen READ showsRouterScreen NOTIFY locationChanged)
    /// The empty detail state of the section with nothing selected ("" when none).
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY locationChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY locationChanged)

    /// The top bar: tenant name ("Halvern" without one), user name, initials, extension.
    Q_PROPERTY(QString tenantName READ tenantName NOTIFY userChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY userChanged)
    Q_PROPERTY(QString extension READ extension NOTIFY userChanged)
    /// The user's photo address, "" without one (the initials show instead).
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY userChanged)
    /// The Messages rail item's dot: unread messages on any messaging number.
    Q_PROPERTY(bool messagesUnread READ messagesUnread NOTIFY messagesChanged)

    /// The phone section's dialer seed, set by the recent-calls column.
    Q_PROPERTY(QString seedNumber READ seedNumber WRITE setSeedNumber NOTIFY seedNumberChanged)

    /// The list panes' rows and search texts.
    Q_PROPERTY(corvane::WorkspaceRowsModel *conversations READ conversations CONSTANT)
    Q_PROPERTY(corvane::WorkspaceRowsModel *contacts READ contacts CONSTANT)
    Q_PROPERTY(corvane::WorkspaceRowsModel *recents READ recents CONSTANT)
    Q_PROPERTY(corvane::WorkspaceRowsModel *voicemails READ voicemails CONSTANT)
    Q_PROPERTY(QString messagesQuery READ messagesQuery WRITE setMessagesQuery NOTIFY queriesChanged)
    Q_PROPERTY(QString contactsQuery READ contactsQuery WRITE setContactsQuery NOTIFY queriesChanged)
    Q_PROPERTY(QString recentsQuery READ recentsQuery WRITE setRecentsQuery NOTIFY queriesChanged)
    /// The selected messaging number, formatted; "" without one.
    Q_PROPERTY(QString messagesSubtitle READ messagesSubtitle NOTIFY messagesChanged)
    Q_PROPERTY(bool conversationsLoading READ conversationsLoading NOTIFY messagesChanged)
    /// Why the live messaging channel failed ("Secure connection to HOST
    /// failed: ..."), "" while it works or is not used.
    Q_PROPERTY(QString messagesChannelError READ messagesChannelError NOTIFY messagesChannelErrorChanged)
    /// "<total> calls".
    Q_PROPERTY(QString recentsSubtitle READ recentsSubtitle NOTIFY recentsChanged)
    Q_PROPERTY(bool contactsLoading READ contactsLoading NOTIFY contactsChanged)
    /// "Error: <text>" when the contacts failed to load, else "".
    Q_PROPERTY(QString contactsError READ contactsError NOTIFY contactsChanged)
    /// The contacts list has further pages (loaded as it scrolls).
    Q_PROPERTY(bool contactsHaveMore READ contactsHaveMore NOTIFY contactsChanged)

    /// The selected call: {found, name, number, time, duration}.
    Q_PROPERTY(QVariantMap callDetail READ callDetail NOTIFY callDetailChanged)
    /// The selected voicemail: {found, title, transcription}.
    Q_PROPERTY(QVariantMap voicemailDetail READ voicemailDetail NOTIFY voicemailDetailChanged)
    /// The selected contact: {loading, error, initials, name, company, phone, email}.
    Q_PROPERTY(QVariantMap contactDetail READ contactDetail NOTIFY contactDetailChanged)

    /// The top bar's search over everything loaded.
    Q_PROPERTY(corvane::GlobalSearch *search READ search CONSTANT)

public:
    WorkspaceController(Container &container, AuthController *auth, QObject *parent = nullptr);
    ~WorkspaceController() override;

    Router *router() const { return m_router; }
    void setRouter(Router *router);
    QString location() const { return m_location; }
    void setLocation(const QString &location);
    QVariantMap params() const { return m_params; }
    void setParams(const QVariantMap &params);

    QString section() const { return toString(m_section); }
    QString detailIdentity() const { return WorkspaceRules::detailPaneIdentity(m_section, m_selection); }
    qint64 conversationId() const { return m_selection.conversationId.value_or(-1); }
    qint64 contactId() const { return m_selection.contactId.value_or(-1); }
    qint64 callId() const { return m_selection.callId.value_or(-1); }
    qint64 voicemailId() const { return m_selection.voicemailId.value_or(-1); }
    bool showsRouterScreen() const;
    QString emptyTitle() const;
    QString emptyText() const;
    /// The list pane's width for a workspace `workspaceWidth` wide.
    Q_INVOKABLE int listPaneWidth(qreal workspaceWidth) const;

    QString tenantName() const;
    QString userName() const;
    QString avatarUrl() const;
    QString initials() const { return WorkspaceRules::initials(userName()); }
    QString extension() const;
    bool messagesUnread() const;

    QString seedNumber() const { return m_seedNumber; }
    void setSeedNumber(const QString &number);

    WorkspaceRowsModel *conversations() const { return m_conversations; }
    WorkspaceRowsModel *contacts() const { return m_contacts; }
    WorkspaceRowsModel *recents() const { return m_recents; }
    WorkspaceRowsModel *voicemails() const { return m_voicemails; }
    QString messagesQuery() const { return m_messagesQuery; }
    void setMessagesQuery(const QString &query);
    QString contactsQuery() const { return m_contactsQuery; }
    void setContactsQuery(const QString &query);
    QString recentsQuery() const { return m_recentsQuery; }
    void setRecentsQuery(const QString &query);
    QString messagesSubtitle() const;
    bool conversationsLoading() const;
    QString messagesChannelError() const { return m_messagesChannelError; }
    QString recentsSubtitle() const;
    bool contactsLoading() const { return m_contactsLoading; }
    QString contactsError() const { return m_contactsError; }
    bool contactsHaveMore() const { return m_contactPages->hasMore() || m_contactPages->isLoadingMore(); }
    /// A row of the contacts list was built: near the end the next page loads.
    Q_INVOKABLE void contactsRowShown(int row);

    QVariantMap callDetail() const;
    QVariantMap voicemailDetail() const;
    QVariantMap contactDetail() const { return m_contactDetail; }

    GlobalSearch *search() const { return m_search; }

    /// The messages pane appeared: loads the numbers when there are none, or
    /// reselects the selected number when its conversations are missing.
    Q_INVOKABLE void messagesPaneShown();
    /// Goes to a row's or entry's location.
    Q_INVOKABLE void open(const QString &location);
    /// "New message": the new-conversation screen for the selected number.
    Q_INVOKABLE void newMessage();
    /// Gives a dialer the seed now and each time a number is chosen again.
    Q_INVOKABLE void seedDialer(corvane::PhoneController *dialer);
    /// Places a call to a number (the contact detail's "Call").
    Q_INVOKABLE void callNumber(const QString &number, corvane::MessageBarController *messages);
    /// Puts a text on the clipboard.
    Q_INVOKABLE void copyText(const QString &text);

Q_SIGNALS:
    void routerChanged();
    void locationChanged();
    void userChanged();
    void messagesChanged();
    void messagesChannelErrorChanged();
    void seedNumberChanged();
    /// A number was chosen for the dialer (also the same one again).
    void seedChosen();
    void queriesChanged();
    void recentsChanged();
    void contactsChanged();
    void callDetailChanged();
    void voicemailDetailChanged();
    void contactDetailChanged();

private:
    void release();
    void updateSelection();
    void updateConversations();
    void updateRecents();
    void updateVoicemails();
    void watchContacts();
    void updateContacts();
    void watchContact();
    void watchChannel();

    Container &m_container;
    QPointer<AuthController> m_auth;
    QPointer<Router> m_router;
    QString m_location;
    QVariantMap m_params;
    WorkspaceSection m_section = WorkspaceSection::phone;
    WorkspaceSelection m_selection;
    QString m_seedNumber;
    QString m_messagesQuery;
    QString m_contactsQuery;
    QString m_recentsQuery;
    bool m_contactsLoading = false;
    QString m_contactsError;
    QVariantMap m_contactDetail;
    // The last state seen of each holder followed (kept after sign-out).
    ConversationsState m_messaging;
    RecentCallsState m_recentCalls;
    QList<Voicemail> m_voicemailList;
    WorkspaceRowsModel *m_conversations;
    WorkspaceRowsModel *m_contacts;
    WorkspaceRowsModel *m_recents;
    WorkspaceRowsModel *m_voicemails;
    GlobalSearch *m_search;
    PagedContacts *m_contactPages;
    Subscription m_conversationsSubscription;
    Subscription m_recentsSubscription;
    Subscription m_voicemailsSubscription;
    Subscription m_contactSubscription;
    Subscription m_channelSubscription;
    QMetaObject::Connection m_channelListener;
    QString m_messagesChannelError;
};

} // namespace corvane
