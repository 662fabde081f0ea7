#pragma once
// The contacts list as it scrolls: page 1 of the list query for a search,
// then the next pages as the view asks for them, read through the shared
// cached queries so a change anywhere (a save, a delete) refetches every page
// that is shown. While a page refetches its previous rows stay.

#include "core/platform/Container.h"
#include "features/contacts/data/Contact.h"

#include <QObject>

#include <memory>
#include <vector>

namespace corvane {

class PagedContacts : public QObject {
    Q_OBJECT
public:
    PagedContacts(Container &container, int perPage, QObject *parent = nullptr);
    ~PagedContacts() override;

    /// Starts over at page 1 for another search (none lists everyone).
    void setSearch(std::optional<QString> search);
    const std::optional<QString> &search() const { return m_search; }
    /// Asks for the next page once the last one is in and the server has more.
    void loadMore();
    /// Fetches every shown page again (retry and pull-to-refresh).
    void refresh();
    /// Stops following the queries (sign-out).
    void release();

    /// The rows of every page in order, each contact once.
    const QList<Contact> &contacts() const { return m_contacts; }
    /// Page 1 has not arrived yet.
    bool isLoading() const;
    /// Page 1 failed and there is nothing to show: its text.
    QString error() const;
    /// The server has pages beyond those asked for.
    bool hasMore() const;
    /// A further page is on its way.
    bool isLoadingMore() const;
    int perPage() const { return m_perPage; }
    int pageCount() const { return int(m_pages.size()); }

Q_SIGNALS:
    void changed();

private:
    struct Page;
    ContactsListParams paramsFor(int page) const;
    void watchPage(int page);
    void rebuild();

    Container &m_container;
    int m_perPage;
    std::optional<QString> m_search;
    std::vector<std::unique_ptr<Page>> m_pages;
    QList<Contact> m_contacts;
    bool m_released = false;
};

} // namespace corvane
