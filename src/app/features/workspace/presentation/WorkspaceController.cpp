/*
 * Gathers what the signed-in window shows, along three paths. A location and its parameters are
 * resolved into a section and a selection, which picks the details. Changes in the followed
 * providers are copied into members, from which the rows, subtitles and call and voicemail details
 * are built; the contacts list comes through a pager instead. User actions go out to the router,
 * the dialer or the clipboard. Losing authentication ends the following, and an inactive
 * conversations subscription then marks the controller as released, with the last copies still
 * answering reads.
 */
#include "features/workspace/presentation/WorkspaceController.h"

#include "core/platform/Router.h"
#include "core/utils/Clock.h"
#include "core/CoreProviders.h"
#include "features/settings_screens/domain/SettingsScreenRules.h"
#include "features/auth/presentation/AuthController.h"
#include "features/call_screens/CallScreensProviders.h"
#include "features/calls/domain/RecentCallsNotifier.h"
#include "features/contacts/domain/ContactQueries.h"
#include "features/messaging/data/MessagingWebSocketService.h"
#include "features/messaging/domain/ConversationsNotifier.h"
#include "features/voicemail/domain/VoicemailsNotifier.h"

#include <QClipboard>
#include <QGuiApplication>

namespace corvane {

namespace {
constexpr int contactsPerPage = 200;

// Cuts off the query, so that the rules see the path alone: "/contacts/7?tab=a" gives
// "/contacts/7", and a location without a question mark comes back unchanged.
QString pathOf(const QString &location) {
    const qsizetype query = location.indexOf(QLatin1Char('?'));
    return query < 0 ? location : location.left(query);
}
} // namespace

WorkspaceController::WorkspaceController(Container &container, AuthController *auth, QObject *parent)
    : QObject(parent), m_container(container), m_auth(auth), m_conversations(new WorkspaceRowsModel(this)),
      m_contacts(new WorkspaceRowsModel(this)), m_recents(new WorkspaceRowsModel(this)),
      m_voicemails(new WorkspaceRowsModel(this)), m_search(new GlobalSearch(container, GlobalSearch::defaultDebounceMs, this)),
      m_contactPages(new PagedContacts(container, contactsPerPage, this)) {
    connect(m_contactPages, &PagedContacts::changed, this, &WorkspaceController::updateContacts);
    if (m_auth) {
        connect(m_auth, &StateNotifierBase::stateChanged, this, [this] {
            // Signing out: stop following the user's data before it is discarded.
            if (!m_auth->isAuthenticated())
                release();
            Q_EMIT userChanged();
        });
    }
    // Subscriptions come before the first updates, because each update reads its provider only
    // while its subscription is active; in the other order the lists would start from default
    // states.
    m_conversationsSubscription = m_container.listen(conversationsProvider, [this](const auto &) { updateConversations(); });
    m_recentsSubscription = m_container.listen(recentCallsProvider, [this](const auto &) { updateRecents(); });
    m_voicemailsSubscription = m_container.listen(voicemailsProvider, [this](const auto &) { updateVoicemails(); });
    updateConversations();
    updateRecents();
    updateVoicemails();
    watchContacts();
    m_channelSubscription = m_container.listen(messagingWebSocketProvider, [this](const auto &) { watchChannel(); });
    watchChannel();

    // The recents and voicemail lists show what is loaded; load them once
    // for a user who opens them before anything else did.
    const auto calls = m_container.read(recentCallsProvider);
    // An empty list counts as not loaded, so a user without calls has the load asked for again by
    // each new controller. Nothing waits for the task here; the calls arrive through the
    // subscription made above.
    if (calls->state().calls.isEmpty() && !calls->state().isLoading) {
        auto task = calls->load();
        Q_UNUSED(task);
    }
    const auto voicemails = m_container.read(voicemailsProvider);
    if (voicemails->state().voicemails.isEmpty() && !voicemails->state().isLoading) {
        auto task = voicemails->load();
        Q_UNUSED(task);
    }
}

WorkspaceController::~WorkspaceController() = default;

// Ends the following of the user's data but keeps the copied conversations, calls and voicemails.
// The methods that would start new contact or message loads check the conversations subscription
// and do nothing more once it is reset. Nothing subscribes again afterwards, so a released
// controller stays released.
void WorkspaceController::release() {
    m_conversationsSubscription.reset();
    m_recentsSubscription.reset();
    m_voicemailsSubscription.reset();
    m_contactPages->release();
    m_contactSubscription.reset();
    m_channelSubscription.reset();
    QObject::disconnect(m_channelListener);
    m_search->release();
}

// Moves the error listener to the provider's present service; it runs at construction and again
// whenever the provider reports a change.
void WorkspaceController::watchChannel() {
    const auto channel = m_container.read(messagingWebSocketProvider);
    // A weak pointer, because a shared one held by a connection on the service itself would keep
    // that service alive. Once it has expired the error reads as empty.
    const auto follow = [this, weak = std::weak_ptr<MessagingWebSocketService>(channel)] {
        const auto service = weak.lock();
        const QString text = service ? service->errorText() : QString();
        if (text == m_messagesChannelError)
            return;
        m_messagesChannelError = text;
        Q_EMIT messagesChannelErrorChanged();
    };
    // Without this the listener of a replaced service would stay connected and could overwrite the
    // error with its own.
    QObject::disconnect(m_channelListener);
    m_channelListener = connect(channel.get(), &MessagingWebSocketService::stateChanged, this, follow);
    // Picks up an error the service already has, for which no further signal need come.
    follow();
}

void WorkspaceController::setRouter(Router *router) {
    if (router == m_router)
        return;
    m_router = router;
    Q_EMIT routerChanged();
}

void WorkspaceController::setLocation(const QString &location) {
    if (location == m_location)
        return;
    m_location = location;
    updateSelection();
}

void WorkspaceController::setParams(const QVariantMap &params) {
    if (params == m_params)
        return;
    m_params = params;
    updateSelection();
}

// Resolves the selection anew for a changed location and again for changed parameters, so a
// navigation that changes both passes through here twice, the first time with one of them still
// old.
void WorkspaceController::updateSelection() {
    const QString path = pathOf(m_location);
    const WorkspaceSection section = WorkspaceRules::sectionOf(path);
    const WorkspaceSelection selection = WorkspaceRules::selectionOf(path, m_params);
    // Compared before the members are overwritten below. Moving from call 3 to call 5 signals the
    // call detail, while a new query on the same call signals only the location.
    const bool contactChanged = selection.contactId != m_selection.contactId;
    const bool callChanged = selection.callId != m_selection.callId;
    const bool voicemailChanged = selection.voicemailId != m_selection.voicemailId;
    m_section = section;
    m_selection = selection;
    // Section and selection are both in place before the first signal, so views that read several
    // location properties in response get them from the same location. The contact detail follows
    // just after, in watchContact.
    Q_EMIT locationChanged();
    if (contactChanged)
        watchContact();
    if (callChanged)
        Q_EMIT callDetailChanged();
    if (voicemailChanged)
        Q_EMIT voicemailDetailChanged();
}

bool WorkspaceController::showsRouterScreen() const {
    return WorkspaceRules::detailShowsRouterScreen(m_section, pathOf(m_location));
}

QString WorkspaceController::emptyTitle() const {
    const auto state = WorkspaceRules::emptyState(m_section);
    return state ? state->title : QString();
}

QString WorkspaceController::emptyText() const {
    const auto state = WorkspaceRules::emptyState(m_section);
    return state ? state->text : QString();
}

int WorkspaceController::listPaneWidth(qreal workspaceWidth) const {
    return WorkspaceRules::listPaneWidth(m_section, workspaceWidth);
}

QString WorkspaceController::tenantName() const {
    // A missing or destroyed auth controller and a controller without a user come to the same: no
    // user, and so the default tenant name.
    const User *user = m_auth ? m_auth->user() : nullptr;
    return WorkspaceRules::tenantName(user ? std::optional<User>(*user) : std::nullopt);
}

QString WorkspaceController::userName() const {
    const User *user = m_auth ? m_auth->user() : nullptr;
    return user ? user->name() : QString();
}

QString WorkspaceController::avatarUrl() const {
    const User *user = m_auth ? m_auth->user() : nullptr;
    return user ? avatarAddress(user->avatarUrl, m_container.read(envConfigProvider)->apiBaseUrl()) : QString();
}

QString WorkspaceController::extension() const { return m_auth ? m_auth->extensionNumber() : QString(); }

bool WorkspaceController::messagesUnread() const {
    QList<qint64> counts;
    for (const PhoneNumber &number : m_messaging.phoneNumbers)
        counts.append(number.unreadMessagesCount);
    return WorkspaceRows::hasUnreadMessages(counts);
}

// Stores the number before signalling, since the seeded dialers read the member when seedChosen
// arrives. That signal goes out even for an unchanged number, so choosing the same one again still
// reaches them.
void WorkspaceController::setSeedNumber(const QString &number) {
    if (number != m_seedNumber) {
        m_seedNumber = number;
        Q_EMIT seedNumberChanged();
    }
    Q_EMIT seedChosen();
}

void WorkspaceController::seedDialer(PhoneController *dialer) {
    if (!dialer)
        return;
    dialer->pickNumber(m_seedNumber);
    // The dialer is the connection's context, so the connection ends with it and the captured
    // pointer isn't used afterwards. Each call adds another connection, so call this once for each
    // dialer, or one choice picks the number several times.
    connect(this, &WorkspaceController::seedChosen, dialer, [this, dialer] { dialer->pickNumber(m_seedNumber); });
}

void WorkspaceController::setMessagesQuery(const QString &query) {
    if (query == m_messagesQuery)
        return;
    m_messagesQuery = query;
    Q_EMIT queriesChanged();
    // Filters the conversations already held and fetches nothing, unlike the contacts query, which
    // goes to the pager.
    updateConversations();
}

void WorkspaceController::setContactsQuery(const QString &query) {
    if (query == m_contactsQuery)
        return;
    m_contactsQuery = query;
    Q_EMIT queriesChanged();
    watchContacts();
}

void WorkspaceController::setRecentsQuery(const QString &query) {
    if (query == m_recentsQuery)
        return;
    m_recentsQuery = query;
    Q_EMIT queriesChanged();
    updateRecents();
}

QString WorkspaceController::messagesSubtitle() const {
    const auto number = m_messaging.selectedPhoneNumber();
    if (!number)
        return QString();
    return number->formattedNumber.isEmpty() ? number->number : number->formattedNumber;
}

bool WorkspaceController::conversationsLoading() const {
    return m_messaging.isLoadingConversations;
}

QString WorkspaceController::recentsSubtitle() const {
    // The total comes from the loaded state, not from the filtered rows: with a total of 40 and a
    // search that leaves 3 rows, this still reads "40 calls".
    return tr("%1 calls").arg(m_recentCalls.total);
}

void WorkspaceController::updateConversations() {
    // After release the held copy is used as it stands, so a changed query still filters the last
    // conversations seen without reading the provider again.
    if (m_conversationsSubscription.isActive())
        m_messaging = m_container.read(conversationsProvider)->state();
    m_conversations->setRows(WorkspaceRows::conversations(m_messaging.conversations, m_messagesQuery));
    Q_EMIT messagesChanged();
}

void WorkspaceController::updateRecents() {
    const auto now = m_container.read(clockProvider)->now();
    if (m_recentsSubscription.isActive())
        m_recentCalls = m_container.read(recentCallsProvider)->state();
    m_recents->setRows(WorkspaceRows::calls(m_recentCalls.calls, m_recentsQuery, now));
    Q_EMIT recentsChanged();
    // The call detail is looked up in the copy just replaced, so it may change although the
    // selected id hasn't: a call that was missing can now be found.
    Q_EMIT callDetailChanged();
}

void WorkspaceController::updateVoicemails() {
    const auto now = m_container.read(clockProvider)->now();
    if (m_voicemailsSubscription.isActive())
        m_voicemailList = m_container.read(voicemailsProvider)->state().voicemails;
    m_voicemails->setRows(WorkspaceRows::voicemails(m_voicemailList, now));
    Q_EMIT voicemailDetailChanged();
}

void WorkspaceController::watchContacts() {
    if (!m_conversationsSubscription.isActive())
        return;  // released: the user is signing out
    // The query goes out as typed; a blank one searches nothing.
    m_contactPages->setSearch(m_contactsQuery.trimmed().isEmpty() ? std::nullopt
                                                                  : std::optional<QString>(m_contactsQuery));
    // Refreshes rows, loading flag and error right after the search is set, without waiting for
    // the pager's next signal.
    updateContacts();
}

void WorkspaceController::updateContacts() {
    m_contactsLoading = m_contactPages->isLoading();
    const QString error = m_contactPages->error();
    m_contactsError = error.isEmpty() ? QString() : tr("Error: %1").arg(error);
    // No filtering here, since the search text has already been given to the pager.
    m_contacts->setRows(WorkspaceRows::contacts(m_contactPages->contacts()));
    Q_EMIT contactsChanged();
}

void WorkspaceController::contactsRowShown(int row) {
    // Rows from the end of the loaded ones at which the next page is asked for.
    constexpr int prefetchRows = 20;
    // With 200 rows loaded the threshold is 180, so each of the rows 180 to 199 asks again as it
    // is built. With 20 rows or fewer the threshold is zero or below, and even the first row asks.
    if (row >= m_contacts->rowCount() - prefetchRows)
        m_contactPages->loadMore();
}

// Follows the contact now selected and turns its query state into the map the detail view reads.
// It runs when the selected contact id changes; later changes of the query come through the
// subscription.
void WorkspaceController::watchContact() {
    // The old subscription goes first, so a late answer for the previous contact can't overwrite
    // the new one's detail.
    m_contactSubscription.reset();
    m_contactDetail.clear();
    // With nothing selected, or after release, the emptied map is still announced, so that the
    // view drops the previous contact.
    if (!m_selection.contactId || !m_conversationsSubscription.isActive()) {
        Q_EMIT contactDetailChanged();
        return;
    }
    const auto entry = contactByIdProvider(*m_selection.contactId);
    const auto apply = [this](const std::shared_ptr<ContactQuery> &query) {
        const auto &state = query->state();
        QVariantMap detail;
        detail[QStringLiteral("loading")] = state.isLoading();
        detail[QStringLiteral("error")] = state.hasError() ? tr("Error: %1").arg(state.error) : QString();
        // An error wins over a value that is still held: the contact's fields are then left out
        // and only "loading" and "error" are set. A reload without an error keeps the fields
        // beside "loading".
        if (state.hasValue() && !state.hasError()) {
            const Contact &c = *state.value;
            detail[QStringLiteral("initials")] = c.computedInitials();
            detail[QStringLiteral("name")] = c.computedDisplayName();
            detail[QStringLiteral("company")] = c.company.value_or(QString());
            detail[QStringLiteral("phone")] = c.phoneNumber;
            detail[QStringLiteral("email")] = c.email.value_or(QString());
        }
        // The map is replaced whole, so no field of an earlier state lingers.
        m_contactDetail = detail;
        Q_EMIT contactDetailChanged();
    };
    m_contactSubscription = m_container.listen(entry, apply);
    // Shows the query's present state at once, be it loading or already loaded, instead of waiting
    // for its next change.
    apply(m_container.read(entry));
}

// Looks the id up in the held calls on each read. An id not among them gives only "found" as
// false. The recents search plays no part, so a query that hides the selected row leaves its
// detail standing.
QVariantMap WorkspaceController::callDetail() const {
    QVariantMap detail{{QStringLiteral("found"), false}};
    if (!m_selection.callId)
        return detail;
    for (const CallRecord &record : m_recentCalls.calls) {
        if (record.id != *m_selection.callId)
            continue;
        detail[QStringLiteral("found")] = true;
        detail[QStringLiteral("name")] = CallRecordX::displayName(record);
        detail[QStringLiteral("number")] = CallRecordX::effectivePhoneNumber(record);
        detail[QStringLiteral("time")] = WorkspaceRules::callDetailTime(record);
        detail[QStringLiteral("duration")] = CallRecordX::formattedDuration(record);
        break;
    }
    return detail;
}

// Works on the held voicemails as callDetail does on the calls. A voicemail selected before the
// list has loaded reads as not found until updateVoicemails stores the list and signals the
// detail.
QVariantMap WorkspaceController::voicemailDetail() const {
    QVariantMap detail{{QStringLiteral("found"), false}};
    if (!m_selection.voicemailId)
        return detail;
    for (const Voicemail &voicemail : m_voicemailList) {
        if (voicemail.id != *m_selection.voicemailId)
            continue;
        detail[QStringLiteral("found")] = true;
        detail[QStringLiteral("title")] = tr("Voicemail from %1").arg(VoicemailX::displayName(voicemail));
        detail[QStringLiteral("transcription")] = voicemail.transcription.value_or(QString());
        break;
    }
    return detail;
}

void WorkspaceController::messagesPaneShown() {
    if (!m_conversationsSubscription.isActive())
        return;
    const auto conversations = m_container.read(conversationsProvider);
    const ConversationsState &state = conversations->state();
    // Numbers come first, as conversations are loaded for a selected number. The loading flags
    // keep a pane shown again from starting a second load while one runs. A number that really has
    // no conversations is selected again each time the pane appears.
    if (state.phoneNumbers.isEmpty() && !state.isLoading) {
        auto task = conversations->loadPhoneNumbers();
        Q_UNUSED(task);
    } else if (state.selectedPhoneNumberId && state.conversations.isEmpty() && !state.isLoadingConversations) {
        auto task = conversations->selectPhoneNumber(*state.selectedPhoneNumberId);
        Q_UNUSED(task);
    }
}

// Does nothing for an empty location or without a router; one that was destroyed counts as none,
// as the pointer to it is guarded.
void WorkspaceController::open(const QString &location) {
    if (m_router && !location.isEmpty())
        m_router->go(location);
}

void WorkspaceController::newMessage() {
    if (!m_router)
        return;
    const auto id = m_messaging.selectedPhoneNumberId;
    // Passes 0 when no number is selected, so the route's extra value is a qint64 in either case.
    m_router->go(QStringLiteral("/messages/new"), QVariant::fromValue<qint64>(id.value_or(0)));
}

// Returns without waiting for the call's outcome; the message bar is handed on to the dialer along
// with the number.
void WorkspaceController::callNumber(const QString &number, MessageBarController *messages) {
    const auto dialer = m_container.read(dialpadCallProvider);
    auto task = dialer->makeCall(number, messages, {});
    Q_UNUSED(task);
}

void WorkspaceController::copyText(const QString &text) {
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

} // namespace corvane
