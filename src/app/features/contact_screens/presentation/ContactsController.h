#pragma once
// The state of one contacts view (the "/contacts" page or the workspace's
// contacts pane): the selected tab, the search, each tab's rows and whether
// it shows placeholders, an error, the rows or its empty texts, the team's
// live presence while it is on screen, and what rows and sheets do.
// Built for its view item and destroyed with it.

#include "core/platform/Container.h"
#include "core/platform/Router.h"
#include "core/platform/StateNotifier.h"
#include "features/contact_screens/domain/ContactRules.h"
#include "features/contact_screens/presentation/ContactActions.h"
#include "features/contact_screens/presentation/ContactFormController.h"  // moc needs the invokables' types whole
#include "features/contact_screens/presentation/ContactRowsModels.h"
#include "features/contact_screens/presentation/PagedContacts.h"
#include "shared/widgets/MessageBarController.h"  // a property type: moc needs it whole

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class AuthController;
class ContactFormNotifier;

class ContactsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the contacts views")
    /// "all", "extensions", "favorites" or "recent".
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    /// The search the "All" tab lists ("" for everyone).
    Q_PROPERTY(QString searchText READ searchText NOTIFY searchChanged)
    Q_PROPERTY(corvane::ContactRowsModel *contacts READ contacts CONSTANT)
    Q_PROPERTY(corvane::ContactRowsModel *favorites READ favorites CONSTANT)
    Q_PROPERTY(corvane::ContactRowsModel *recent READ recent CONSTANT)
    Q_PROPERTY(corvane::TeamMembersModel *team READ team CONSTANT)
    /// Per tab: {view: "skeleton"|"error"|"rows"|"empty", error, emptyTitle, emptyLine, emptyIcon}.
    Q_PROPERTY(QVariantMap views READ views NOTIFY changed)
    /// "3 of 12 online".
    Q_PROPERTY(QString onlineHeader READ onlineHeader NOTIFY changed)
    /// The "All" list has further pages, or one is on its way.
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    /// A change to a contact runs (favourite, delete): their buttons wait.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// The view is on screen: the team's presence is refreshed meanwhile.
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible NOTIFY visibleChanged)
    /// Where short messages show (the window's message bar).
    Q_PROPERTY(corvane::MessageBarController *messageBar READ messageBar WRITE setMessageBar NOTIFY messageBarChanged)

public:
    struct Options {
        int perPage = 50;
        /// How often the team's presence is fetched while it is shown.
        int presenceRefreshMs = 1500;
    };

    ContactsController(Container &container, std::function<Router *()> router, AuthController *auth, Options options,
                       QObject *parent = nullptr);
    ~ContactsController() override;

    QString tab() const { return toString(m_tab); }
    void setTab(const QString &tab);
    QString searchText() const { return m_searchText; }
    ContactRowsModel *contacts() const { return m_contacts; }
    ContactRowsModel *favorites() const { return m_favorites; }
    ContactRowsModel *recent() const { return m_recent; }
    TeamMembersModel *team() const { return m_team; }
    QVariantMap views() const;
    QString onlineHeader() const { return ContactRules::onlineHeader(m_team->members()); }
    bool hasMore() const { return m_pages->hasMore(); }
    bool loadingMore() const { return m_pages->isLoadingMore(); }
    bool busy() const;
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    MessageBarController *messageBar() const { return m_messages; }
    void setMessageBar(MessageBarController *messages);

    /// The search sheet: how is "button", "enter" or "clear". The "All" tab is selected.
    Q_INVOKABLE void submitSearch(const QString &typed, const QString &how);
    /// "Retry" and pull-to-refresh of a tab.
    Q_INVOKABLE void refresh(const QString &tab);
    /// A row of the "All" list was built: near the end the next page loads.
    Q_INVOKABLE void rowShown(int row);

    /// A contact row's details for its sheet: id, type, displayName,
    /// initials, photoUrl, titleLine, phone, mobile, email, address, notes,
    /// isFavorite. Empty for no such row.
    Q_INVOKABLE QVariantMap contactAt(const QString &tab, int row) const;
    /// A loaded contact's details by id (the keys of contactAt); empty when
    /// it is no longer listed.
    Q_INVOKABLE QVariantMap contactById(qint64 id) const;
    /// A team member's details for the extension sheet: id, name, initials,
    /// extension, email, presenceLabel, presenceColor, presenceIcon.
    Q_INVOKABLE QVariantMap memberAt(int row) const;

    Q_INVOKABLE void call(const QString &number);
    Q_INVOKABLE void message(const QString &number);
    /// The detail sheet's star (ignored while a change runs).
    Q_INVOKABLE void toggleFavorite(qint64 id);
    /// The detail sheet's confirmed delete: `deleted(id)` on success, the
    /// server's message on failure.
    Q_INVOKABLE void deleteContact(qint64 id);
    QCoro::Task<bool> removeContact(qint64 id);
    /// Long press on a detail row: "<name> copied to clipboard".
    Q_INVOKABLE void copy(const QString &name, const QString &value);
    Q_INVOKABLE void openMail(const QString &email);
    Q_INVOKABLE void openMaps(const QString &address);

    /// The full form for a new contact (`contactId` < 0) or for editing a
    /// loaded one; it belongs to `owner` and replaces the form it had.
    Q_INVOKABLE corvane::ContactFormController *form(QObject *owner, qint64 contactId);

    /// What the sheets show of a contact (the keys of contactAt).
    static QVariantMap detailsOf(const Contact &contact);
    /// Whatever the view shows: the loaded contact with this id.
    std::optional<Contact> findContact(qint64 id) const;

Q_SIGNALS:
    void tabChanged();
    void searchChanged();
    void changed();
    void busyChanged();
    void visibleChanged();
    void messageBarChanged();
    void deleted(qint64 id);

private:
    void watchQuickAccess();
    void watchTeam();
    void updateTeam();
    void updatePolling();
    void applySearch(const QString &search);
    void show(const QString &text, bool isError);
    const ContactRowsModel *modelOf(ContactsTab tab) const;

    Container &m_container;
    std::function<Router *()> m_router;
    QPointer<AuthController> m_auth;
    Options m_options;
    ContactActions m_actions;
    std::shared_ptr<ContactFormNotifier> m_form;
    QPointer<MessageBarController> m_messages;
    ContactsTab m_tab = ContactsTab::all;
    QString m_searchText;
    bool m_visible = false;
    PagedContacts *m_pages;
    ContactRowsModel *m_contacts;
    ContactRowsModel *m_favorites;
    ContactRowsModel *m_recent;
    TeamMembersModel *m_team;
    AsyncValue<QuickAccessContacts> m_quickAccess = AsyncValue<QuickAccessContacts>::loading();
    AsyncValue<TeamPresenceResponse> m_presence = AsyncValue<TeamPresenceResponse>::loading();
    Subscription m_quickAccessSubscription;
    Subscription m_teamSubscription;
    Subscription m_formSubscription;
    QTimer m_presenceTimer;
};

} // namespace corvane
