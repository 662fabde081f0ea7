/*
 * Feeds the four contacts tabs from three sources: paged contacts, the quick access lists and team
 * presence. Each source fills its list model first and then sends changed(), on which views()
 * describes what every tab should show. Searching acts on the paged list and refresh on the source
 * of the given tab, while presence is also polled by a timer that updatePolling() runs only when
 * its tab is on screen. Losing the sign-in ends the subscriptions and the polling. Changes to a
 * contact go through the shared form holder, one at a time as far as busy() can tell.
 */
#include "features/contact_screens/presentation/ContactsController.h"

#include "features/auth/presentation/AuthController.h"
#include "features/contacts/domain/ContactFormNotifier.h"
#include "features/contacts/domain/ContactQueries.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQmlEngine>

namespace corvane {

namespace {
/// Rows from the end of the loaded ones at which the next page is asked for.
constexpr int kPrefetchRows = 15;

/// A refetch keeps what was shown until the new value is in; a failure with
/// something shown keeps it too (the next refresh tries again).
template <class T>
AsyncValue<T> keepShown(const AsyncValue<T> &previous, const AsyncValue<T> &next) {
    // A good new value wins, and with nothing shown before there is nothing to keep, so a first
    // failure or first load passes through unchanged.
    if ((next.hasValue() && !next.hasError()) || !previous.value)
        return next;
    // A failed refetch becomes plain data again, which hides its error. A running one stays marked
    // as loading around the old value, and the presence timer relies on that mark to hold back a
    // second fetch.
    return next.hasError() ? AsyncValue<T>::data(*previous.value) : AsyncValue<T>::loading(previous.value);
}

// The value is tested before the error, so a refetch with rows on screen stays at "rows" and does
// not fall back to the skeleton. The caller says whether the list is empty, because that is judged
// by the model's rows and not by the raw answer.
template <class T>
QString viewOf(const AsyncValue<T> &state, bool empty) {
    if (state.hasValue())
        return empty ? QStringLiteral("empty") : QStringLiteral("rows");
    return state.hasError() ? QStringLiteral("error") : QStringLiteral("skeleton");
}
} // namespace

ContactsController::ContactsController(Container &container, std::function<Router *()> router, AuthController *auth,
                                       Options options, QObject *parent)
    : QObject(parent), m_container(container), m_router(std::move(router)), m_auth(auth), m_options(options),
      m_actions(container, m_router), m_form(container.read(contactFormProvider)),
      m_pages(new PagedContacts(container, options.perPage, this)), m_contacts(new ContactRowsModel(this)),
      m_favorites(new ContactRowsModel(this)), m_recent(new ContactRowsModel(this)), m_team(new TeamMembersModel(this)) {
    connect(m_pages, &PagedContacts::changed, this, [this] {
        // Rows first, signal after: views() reads the row counts when changed() arrives.
        m_contacts->setContacts(m_pages->contacts());
        Q_EMIT changed();
    });
    m_contacts->setContacts(m_pages->contacts());
    m_formSubscription = m_container.listen(contactFormProvider, [this](const auto &) { Q_EMIT busyChanged(); });
    if (m_auth) {
        connect(m_auth, &StateNotifierBase::stateChanged, this, [this] {
            // Signing out: stop following the user's data before it is discarded.
            if (!m_auth->isAuthenticated()) {
                // watchQuickAccess() and watchTeam() run only from the constructor, so these
                // subscriptions do not come back for this object. busy() and updatePolling() test
                // isActive() and stay off from here on.
                m_presenceTimer.stop();
                m_quickAccessSubscription.reset();
                m_teamSubscription.reset();
                m_formSubscription.reset();
                m_pages->release();
            }
        });
    }
    // Only the interval is set here; updatePolling() starts the timer once the tab is shown.
    m_presenceTimer.setInterval(m_options.presenceRefreshMs);
    connect(&m_presenceTimer, &QTimer::timeout, this, [this] {
        // One fetch at a time: a slow answer is not asked for again.
        if (m_teamSubscription.isActive() && !m_presence.isLoading())
            m_container.invalidate(teamPresenceProvider);
    });
    watchQuickAccess();
    watchTeam();
}

ContactsController::~ContactsController() = default;

void ContactsController::watchQuickAccess() {
    // One query fills two tabs, so favourites and recent share their loading, error and refresh.
    const auto apply = [this](const std::shared_ptr<QuickAccessContactsQuery> &query) {
        m_quickAccess = keepShown(m_quickAccess, query->state());
        // Before the first answer this is a pair of empty lists, which clears both models.
        const QuickAccessContacts lists = m_quickAccess.valueOr({});
        m_favorites->setContacts(lists.favorites);
        m_recent->setContacts(lists.recent);
        Q_EMIT changed();
    };
    m_quickAccessSubscription = m_container.listen(quickAccessContactsProvider, apply);
    apply(m_container.read(quickAccessContactsProvider));
}

void ContactsController::watchTeam() {
    const auto apply = [this](const std::shared_ptr<TeamPresenceQuery> &query) {
        m_presence = keepShown(m_presence, query->state());
        updateTeam();
    };
    m_teamSubscription = m_container.listen(teamPresenceProvider, apply);
    apply(m_container.read(teamPresenceProvider));
}

void ContactsController::updateTeam() {
    std::optional<qint64> self;
    // With no sign-in object or no user, self stays empty and teamList() is given no own id.
    if (const User *user = m_auth ? m_auth->user() : nullptr)
        self = user->id;
    m_team->setMembers(ContactRules::teamList(m_presence.valueOr({}).users, self));
    Q_EMIT changed();
}

// Built anew at each read and keyed by tab name, with the same five entries per tab, so a view can
// switch tabs without a call back into this class.
QVariantMap ContactsController::views() const {
    QVariantMap out;
    const auto describe = [](const QString &view, const QString &error, const ContactRules::EmptyTexts &empty) {
        return QVariantMap{{QStringLiteral("view"), view},
                           {QStringLiteral("error"), error},
                           {QStringLiteral("emptyTitle"), empty.title},
                           {QStringLiteral("emptyLine"), empty.line},
                           {QStringLiteral("emptyIcon"), empty.icon}};
    };
    // The order decides: loading hides an error, and an error hides the row count. A failed load
    // with no rows therefore reads "error" and not "empty".
    QString allView = m_pages->isLoading()         ? QStringLiteral("skeleton")
                      : !m_pages->error().isEmpty() ? QStringLiteral("error")
                      : m_contacts->rowCount() == 0 ? QStringLiteral("empty")
                                                    : QStringLiteral("rows");
    out.insert(toString(ContactsTab::all),
               describe(allView, ContactRules::userMessage(m_pages->error()), ContactRules::emptyTexts(ContactsTab::all, !m_searchText.isEmpty())));
    out.insert(toString(ContactsTab::extensions),
               describe(viewOf(m_presence, m_team->rowCount() == 0), ContactRules::userMessage(m_presence.error),
                        ContactRules::emptyTexts(ContactsTab::extensions, false)));
    out.insert(toString(ContactsTab::favorites),
               describe(viewOf(m_quickAccess, m_favorites->rowCount() == 0), ContactRules::userMessage(m_quickAccess.error),
                        ContactRules::emptyTexts(ContactsTab::favorites, false)));
    out.insert(toString(ContactsTab::recent),
               describe(viewOf(m_quickAccess, m_recent->rowCount() == 0), ContactRules::userMessage(m_quickAccess.error),
                        ContactRules::emptyTexts(ContactsTab::recent, false)));
    return out;
}

// After sign-out the subscription is inactive and the holder's state is no longer consulted, so
// this gives false.
bool ContactsController::busy() const { return m_formSubscription.isActive() && m_form->state().isLoading; }

void ContactsController::setTab(const QString &tab) {
    // An unknown name is ignored here, whereas refresh() and contactAt() take it as the "all" tab.
    const auto next = contactsTabFromString(tab);
    if (!next || *next == m_tab)
        return;
    m_tab = *next;
    Q_EMIT tabChanged();
    updatePolling();
}

void ContactsController::setVisible(bool visible) {
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT visibleChanged();
    updatePolling();
}

void ContactsController::updatePolling() {
    // Needs the view visible, the extensions tab chosen and the team still followed. setTab() and
    // setVisible() both call this after storing their value, since either can change the answer.
    const bool shown = m_visible && m_tab == ContactsTab::extensions && m_teamSubscription.isActive();
    // A timer already running is left alone, so a repeated call neither restarts the interval nor
    // fetches again.
    if (shown && !m_presenceTimer.isActive()) {
        m_presenceTimer.start();
        // Coming back to the list: fetch at once rather than after a tick.
        if (!m_presence.isLoading())
            m_container.invalidate(teamPresenceProvider);
    } else if (!shown) {
        m_presenceTimer.stop();
    }
}

void ContactsController::setMessageBar(MessageBarController *messages) {
    if (m_messages == messages)
        return;
    m_messages = messages;
    Q_EMIT messageBarChanged();
}

void ContactsController::submitSearch(const QString &typed, const QString &how) {
    // Anything other than "enter" or "clear" counts as the button.
    const ContactRules::SearchSubmit submit = how == QLatin1String("enter") ? ContactRules::SearchSubmit::enterKey
                                              : how == QLatin1String("clear") ? ContactRules::SearchSubmit::clear
                                                                              : ContactRules::SearchSubmit::button;
    applySearch(ContactRules::submittedSearch(typed, submit));
    // The search applies to the paged list, so its results are only visible on the "all" tab.
    setTab(toString(ContactsTab::all));
}

void ContactsController::applySearch(const QString &search) {
    // Only the signal depends on a changed text; the key is handed to m_pages each time, even for
    // the same search.
    if (search != m_searchText) {
        m_searchText = search;
        Q_EMIT searchChanged();
    }
    m_pages->setSearch(ContactRules::searchKey(m_searchText));
    // Takes the rows over at once instead of waiting for the pages' signal. If that signal brings
    // the same rows, setContacts() does nothing.
    m_contacts->setContacts(m_pages->contacts());
    // Sent even when the rows stay the same, because the empty texts in views() depend on whether
    // a search is set.
    Q_EMIT changed();
}

void ContactsController::refresh(const QString &tab) {
    switch (contactsTabFromString(tab).value_or(ContactsTab::all)) {
    case ContactsTab::all:
        m_pages->refresh();
        break;
    case ContactsTab::extensions:
        m_container.invalidate(teamPresenceProvider);
        break;
    case ContactsTab::favorites:
    case ContactsTab::recent:
        m_container.invalidate(quickAccessContactsProvider);
        break;
    }
}

void ContactsController::rowShown(int row) {
    // With 50 rows loaded, row 35 and later ask for more (50 - 15). With 10 loaded the limit is
    // -5, so row 0 already does. Several rows can pass the limit in turn, each calling loadMore().
    if (row >= m_contacts->rowCount() - kPrefetchRows)
        m_pages->loadMore();
}

const ContactRowsModel *ContactsController::modelOf(ContactsTab tab) const {
    switch (tab) {
    case ContactsTab::favorites: return m_favorites;
    case ContactsTab::recent: return m_recent;
    // The extensions tab holds members, not contacts, so it falls to the full list here;
    // memberAt() serves its rows.
    default: return m_contacts;
    }
}

QVariantMap ContactsController::contactAt(const QString &tab, int row) const {
    const ContactRowsModel *model = modelOf(contactsTabFromString(tab).value_or(ContactsTab::all));
    // A view may still hold a row number from before the list shrank; it gets an empty map.
    if (row < 0 || row >= model->rowCount())
        return {};
    return detailsOf(model->contacts().at(row));
}

QVariantMap ContactsController::contactById(qint64 id) const {
    const std::optional<Contact> contact = findContact(id);
    return contact ? detailsOf(*contact) : QVariantMap{};
}

// ContactDetailController builds its map here too, so a renamed key affects both the lists and the
// single contact. Absent optional values become empty strings, which spares the views a null
// check.
QVariantMap ContactsController::detailsOf(const Contact &c) {
    return {{QStringLiteral("id"), QVariant::fromValue<qint64>(c.id)},
            {QStringLiteral("type"), toString(c.type)},
            {QStringLiteral("displayName"), c.computedDisplayName()},
            {QStringLiteral("initials"), c.computedInitials()},
            {QStringLiteral("photoUrl"), c.photoUrl.value_or(QString())},
            {QStringLiteral("titleLine"), ContactRules::titleLine(c)},
            {QStringLiteral("phone"), c.phoneNumber},
            {QStringLiteral("mobile"), c.mobileNumber.value_or(QString())},
            {QStringLiteral("email"), c.email.value_or(QString())},
            {QStringLiteral("address"), c.address.value_or(QString())},
            {QStringLiteral("notes"), c.notes.value_or(QString())},
            {QStringLiteral("isFavorite"), c.isFavorite}};
}

QVariantMap ContactsController::memberAt(int row) const {
    if (row < 0 || row >= m_team->rowCount())
        return {};
    const TeamMember &m = m_team->members().at(row);
    const auto style = ContactRules::presenceStyle(m.status);
    return {{QStringLiteral("id"), QVariant::fromValue<qint64>(m.id)},
            {QStringLiteral("name"), m.name},
            {QStringLiteral("initials"), m.initials()},
            {QStringLiteral("extension"), m.extension.value_or(QString())},
            {QStringLiteral("email"), m.email.value_or(QString())},
            {QStringLiteral("presenceLabel"), style.label},
            {QStringLiteral("presenceColor"), style.color},
            {QStringLiteral("presenceIcon"), style.icon}};
}

void ContactsController::call(const QString &number) {
    auto task = m_actions.call(number, m_messages, this);
    Q_UNUSED(task);
}

void ContactsController::message(const QString &number) {
    auto task = m_actions.message(number, m_messages);
    Q_UNUSED(task);
}

void ContactsController::toggleFavorite(qint64 id) {
    if (busy())
        return;
    // The closure is gone after this statement, so everything the coroutine needs after the wait
    // is passed as a parameter and not captured. Success shows no message.
    auto task = [](QPointer<ContactsController> self, std::shared_ptr<ContactFormNotifier> form, qint64 contactId) -> QCoro::Task<> {
        const bool ok = co_await form->toggleFavorite(contactId);
        if (self && !ok)
            self->show(ContactRules::userMessage(form->state().error.value_or(QString())), true);
    }(this, m_form, id);
    Q_UNUSED(task);
}

void ContactsController::deleteContact(qint64 id) {
    auto task = removeContact(id);
    Q_UNUSED(task);
}

QCoro::Task<bool> ContactsController::removeContact(qint64 id) {
    if (busy())
        co_return false;
    // This is a member coroutine, so `this` may be dangling after the wait; self is the only way
    // to find out, and form keeps the holder alive meanwhile.
    QPointer<ContactsController> self(this);
    const std::shared_ptr<ContactFormNotifier> form = m_form;
    const bool ok = co_await form->deleteContact(id);
    // The delete itself is over by now, so its result is still returned, without a message or
    // signal.
    if (!self)
        co_return ok;
    if (!ok) {
        show(ContactRules::userMessage(form->state().error.value_or(QString())), true);
        co_return false;
    }
    show(tr("Contact deleted"), false);
    // The id lets a listener tell whether the contact it shows is the one that went.
    Q_EMIT deleted(id);
    co_return true;
}

void ContactsController::copy(const QString &name, const QString &value) {
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(value);
    show(tr("%1 copied to clipboard").arg(name), false);
}

void ContactsController::openMail(const QString &email) {
    // A blank address never reaches openUrl(). A true result means the system took the request,
    // not that a mail program opened.
    if (email.trimmed().isEmpty() || !QDesktopServices::openUrl(ContactRules::mailUrl(email)))
        show(tr("Could not open email app"), true);
}

void ContactsController::openMaps(const QString &address) {
    if (address.trimmed().isEmpty() || !QDesktopServices::openUrl(ContactRules::mapsUrl(address)))
        show(tr("Could not open maps"), true);
}

std::optional<Contact> ContactsController::findContact(qint64 id) const {
    // Searches only what is loaded, first match wins: the paged list, then favourites, then
    // recent. A favourite whose page has not been fetched is thus still found.
    for (const ContactRowsModel *model : {m_contacts, m_favorites, m_recent}) {
        for (const Contact &c : model->contacts()) {
            if (c.id == id)
                return c;
        }
    }
    return std::nullopt;
}

ContactFormController *ContactsController::form(QObject *owner, qint64 contactId) {
    QObject *parent = owner ? owner : this;
    // One form per sheet: the one of an earlier opening goes.
    for (ContactFormController *earlier : parent->findChildren<ContactFormController *>(Qt::FindDirectChildrenOnly))
        earlier->deleteLater();
    // A negative id asks for a new contact. An id that none of the lists holds also gives an empty
    // create form, because the mode follows from the contact found and not from the id.
    const std::optional<Contact> contact = contactId >= 0 ? findContact(contactId) : std::nullopt;
    const auto mode = contact ? ContactFormController::Mode::edit : ContactFormController::Mode::create;
    auto *controller = new ContactFormController(m_form, m_messages, mode,
                                                 contact ? ContactRules::fieldsOf(*contact) : ContactRules::FormFields{},
                                                 contact ? std::optional<qint64>(contact->id) : std::nullopt, parent);
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    return controller;
}

void ContactsController::show(const QString &text, bool isError) {
    // Without a message bar or a text, the message is dropped silently.
    if (m_messages && !text.isEmpty())
        m_messages->show(text, isError);
}

} // namespace corvane
