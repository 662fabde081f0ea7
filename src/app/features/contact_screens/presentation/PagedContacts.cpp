/*
 * Keeps one slot per requested page, each following its own cached query, and flattens the slots
 * into a single row list without duplicates. Each query update is stored in its slot and then runs
 * rebuild(), which emits changed(). Pages are appended in order, so slot i holds page i + 1, and
 * the first slot alone decides the loading and error state of the whole list.
 */
#include "features/contact_screens/presentation/PagedContacts.h"

#include "features/contacts/domain/ContactQueries.h"

#include <QSet>

namespace corvane {

struct PagedContacts::Page {
    Subscription subscription;
    std::optional<PaginatedContacts> data;
    bool loading = true;
    QString error;
};

PagedContacts::PagedContacts(Container &container, int perPage, QObject *parent)
    : QObject(parent), m_container(container), m_perPage(perPage) {
    watchPage(1);
}

PagedContacts::~PagedContacts() = default;

ContactsListParams PagedContacts::paramsFor(int page) const {
    ContactsListParams params;
    params.search = m_search;
    params.perPage = m_perPage;
    params.page = page;
    return params;
}

void PagedContacts::setSearch(std::optional<QString> search) {
    // An equal search keeps the loaded pages, but with no slots at all the list starts over
    // regardless.
    if (search == m_search && !m_pages.empty())
        return;
    m_search = std::move(search);
    m_pages.clear();
    if (!m_released)
        watchPage(1);
    rebuild();
}

// The slot lives on the heap so that raw stays valid while m_pages grows, and it is pushed first
// because apply() runs rebuild(), which walks m_pages.
void PagedContacts::watchPage(int page) {
    auto slot = std::make_unique<Page>();
    Page *raw = slot.get();
    m_pages.push_back(std::move(slot));
    const auto entry = contactsListProvider(paramsFor(page));
    const auto apply = [this, raw](const std::shared_ptr<ContactsListQuery> &query) {
        const auto &state = query->state();
        raw->loading = state.isLoading();
        raw->error = state.hasError() ? state.error : QString();
        // A refetch keeps the page's rows until the new ones are in.
        if (state.hasValue() && !state.hasError())
            raw->data = *state.value;
        rebuild();
    };
    raw->subscription = m_container.listen(entry, apply);
    // Takes over whatever state the query already has, so a cached page shows without waiting for
    // an update.
    apply(m_container.read(entry));
}

void PagedContacts::loadMore() {
    if (m_released || !hasMore() || isLoadingMore())
        return;
    watchPage(pageCount() + 1);
}

void PagedContacts::refresh() {
    if (m_released)
        return;
    // The parameters must equal those used in watchPage(), so that each invalidation reaches the
    // query its slot listens to.
    for (int page = 1; page <= pageCount(); ++page)
        m_container.invalidate(contactsListProvider(paramsFor(page)));
}

void PagedContacts::release() {
    m_released = true;
    m_pages.clear();
}

bool PagedContacts::isLoading() const { return !m_pages.empty() && !m_pages.front()->data && m_pages.front()->loading; }

QString PagedContacts::error() const {
    if (m_pages.empty() || m_pages.front()->data)
        return QString();
    return m_pages.front()->error;
}

bool PagedContacts::hasMore() const {
    if (m_pages.empty() || !m_pages.back()->data)
        return false;
    const PaginatedContacts &last = *m_pages.back()->data;
    // True on page 2 of 3 with rows; a page without rows ends the list even if the server counts
    // more pages.
    return last.currentPage < last.lastPage && !last.data.isEmpty();
}

bool PagedContacts::isLoadingMore() const { return m_pages.size() > 1 && m_pages.back()->loading; }

void PagedContacts::rebuild() {
    QList<Contact> rows;
    QSet<qint64> seen;
    for (const auto &page : m_pages) {
        if (!page->data)
            break;  // later pages wait for this one
        for (const Contact &contact : page->data->data) {
            // A contact created or deleted meanwhile shifts the pages.
            if (seen.contains(contact.id))
                continue;
            seen.insert(contact.id);
            rows.append(contact);
        }
    }
    m_contacts = std::move(rows);
    Q_EMIT changed();
}

} // namespace corvane
