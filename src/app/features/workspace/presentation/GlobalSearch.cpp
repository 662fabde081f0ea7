/*
 * Turns the typed text into grouped result rows in two stages: a new text restarts a single-shot
 * timer, and only when it fires are contacts asked for and the calls and conversations followed.
 * Later changes in those three providers rebuild the rows from their current states, for the text
 * last searched, not the text now typed. Blanking the text drops rows and subscriptions at once,
 * while release drops the subscriptions but leaves text and rows.
 */
#include "features/workspace/presentation/GlobalSearch.h"

#include "core/utils/Clock.h"
#include "features/calls/domain/RecentCallsNotifier.h"
#include "features/contacts/domain/ContactQueries.h"
#include "features/messaging/domain/ConversationsNotifier.h"

namespace corvane {

namespace {
// Run and rebuild both take their parameters from here, so the list that is read is the one
// subscribed to.
ContactsListParams paramsFor(const QString &query) {
    ContactsListParams params;
    params.search = query.trimmed();
    params.perPage = GlobalSearch::contactsPerSearch;
    return params;
}
} // namespace

GlobalSearch::GlobalSearch(Container &container, int debounceMs, QObject *parent)
    : QObject(parent), m_container(container), m_results(new WorkspaceRowsModel(this)) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &GlobalSearch::run);
    connect(m_results, &WorkspaceRowsModel::countChanged, this, &GlobalSearch::stateChanged);
}

void GlobalSearch::setQuery(const QString &query) {
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT queryChanged();
    if (!isActive()) {
        m_debounce.stop();
        // With no searched text a rebuild returns early, so nothing can refill the emptied rows.
        m_searched.clear();
        m_contactsSubscription.reset();
        m_callsSubscription.reset();
        m_conversationsSubscription.reset();
        m_results->setRows({});
        setSearching(false);
        Q_EMIT stateChanged();
        return;
    }
    // Typing never waits on the search: it only restarts the pause.
    setSearching(true);
    m_debounce.start();
}

void GlobalSearch::release() {
    m_debounce.stop();
    m_contactsSubscription.reset();
    m_callsSubscription.reset();
    m_conversationsSubscription.reset();
}

void GlobalSearch::run() {
    m_searched = m_query.trimmed();
    const auto rebuildOnChange = [this](const auto &) { rebuild(); };
    m_contactsSubscription = m_container.listen(contactsListProvider(paramsFor(m_searched)), rebuildOnChange);
    // Calls and conversations don't depend on the text, so one subscription serves later searches
    // too; only the contacts one is replaced.
    if (!m_callsSubscription.isActive())
        m_callsSubscription = m_container.listen(recentCallsProvider, rebuildOnChange);
    if (!m_conversationsSubscription.isActive())
        m_conversationsSubscription = m_container.listen(conversationsProvider, rebuildOnChange);
    rebuild();
}

void GlobalSearch::rebuild() {
    if (m_searched.isEmpty())
        return;
    const auto contacts = m_container.read(contactsListProvider(paramsFor(m_searched)));
    const auto &found = contacts->state();
    QList<Contact> contactRows;
    if (found.hasValue())
        contactRows = found.value->data;
    const auto calls = m_container.read(recentCallsProvider);
    const auto conversations = m_container.read(conversationsProvider);
    m_results->setRows(WorkspaceRows::search(m_searched, contactRows, calls->state().calls,
                                             conversations->state().conversations,
                                             m_container.read(clockProvider)->now(), contactsPerSearch));
    // If "an" was searched and "ann" typed since, a calls update rebuilds the rows for "an", but
    // the running timer keeps the flag up.
    setSearching(found.isLoading() || m_debounce.isActive());
    Q_EMIT stateChanged();
}

void GlobalSearch::setSearching(bool searching) {
    if (searching == m_searching)
        return;
    m_searching = searching;
    Q_EMIT stateChanged();
}

} // namespace corvane
