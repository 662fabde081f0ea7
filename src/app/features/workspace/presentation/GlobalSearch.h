#pragma once
// The top bar's search: after a short pause in typing, the contacts the
// server finds for the text, and the loaded calls and conversations that
// match it, grouped as contacts, calls and messages.

#include "core/platform/Container.h"
#include "features/workspace/presentation/WorkspaceRowsModel.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class GlobalSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the workspace")
    /// The text typed in the search field.
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    /// The results, in groups: "contacts", "calls", "messages".
    Q_PROPERTY(corvane::WorkspaceRowsModel *results READ results CONSTANT)
    /// Whether the text is not blank (the results pop-up has something to say).
    Q_PROPERTY(bool active READ isActive NOTIFY queryChanged)
    /// Waiting for the pause in typing or for the contacts search.
    Q_PROPERTY(bool searching READ isSearching NOTIFY stateChanged)
    /// A finished search found nothing.
    Q_PROPERTY(bool noResults READ hasNoResults NOTIFY stateChanged)

public:
    static constexpr int defaultDebounceMs = 250;
    static constexpr int contactsPerSearch = 5;

    GlobalSearch(Container &container, int debounceMs = defaultDebounceMs, QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    WorkspaceRowsModel *results() const { return m_results; }
    bool isActive() const { return !m_query.trimmed().isEmpty(); }
    bool isSearching() const { return m_searching; }
    bool hasNoResults() const { return isActive() && !m_searching && m_results->rowCount() == 0; }
    /// Empties the text and the results.
    Q_INVOKABLE void clear() { setQuery(QString()); }
    /// Stops following the loaded data (the user signs out).
    void release();

Q_SIGNALS:
    void queryChanged();
    void stateChanged();

private:
    void run();
    void rebuild();
    void setSearching(bool searching);

    Container &m_container;
    QString m_query;
    QString m_searched;
    bool m_searching = false;
    QTimer m_debounce;
    WorkspaceRowsModel *m_results;
    Subscription m_contactsSubscription;
    Subscription m_callsSubscription;
    Subscription m_conversationsSubscription;
};

} // namespace corvane
