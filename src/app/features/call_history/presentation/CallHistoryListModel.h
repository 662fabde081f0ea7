#pragma once
// The rows of a call history view: the loaded recent calls after the view's
// filter, each with the title our contacts give it, and for the full screen a
// last "load more" row while the server has more. It follows the current
// recent-calls holder (also across the rebuild at sign-out), the view's filter
// holder and the user's contacts.

#include "core/platform/Container.h"
#include "core/utils/Clock.h"
#include "features/call_history/domain/HistoryRules.h"
#include "features/calls/domain/RecentCallsFollower.h"

#include <QAbstractListModel>

#include <memory>

namespace corvane {

class CallHistoryListModel : public QAbstractListModel {
    Q_OBJECT
public:
    /// Which view the rows are for: the full screen (four filters, load-more
    /// row) or the desktop panel (two filters, no load-more row).
    enum class Mode { screen, panel };

    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,          ///< the view's title rule (see HistoryRules)
        IsContactRole,      ///< the "Contact" badge
        PhoneNumberRole,    ///< effectivePhoneNumber: what a call dials
        DirectionKindRole,  ///< "missed", "inbound", "outbound"
        IsMissedRole,
        SummaryRole,        ///< "Incoming · 1m 15s"
        DurationRole,
        TimeLabelRole,      ///< the full screen's time label
        CompactTimeRole,    ///< the panel's: the server's relative text, else the time label
        IsLoadMoreRole,     ///< the full screen's last row while the server has more
    };

    CallHistoryListModel(Container &container, Mode mode, QObject *parent = nullptr);
    ~CallHistoryListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The record of a call row; none for the load-more row or out of range.
    std::optional<CallRecord> recordAt(int row) const;
    /// The title rule's answer for a call row.
    HistoryRules::RowTitle titleAt(int row) const;
    /// The number of records the filter keeps (without the load-more row).
    int filteredCount() const { return int(m_rows.size()); }
    MobileCallFilter filter() const { return m_follower.filter(); }
    const RecentCallsState &callsState() const { return m_follower.state(); }
    std::shared_ptr<RecentCallsNotifier> calls() const { return m_follower.calls(); }

Q_SIGNALS:
    /// The calls state, the filter or the contacts changed.
    void changed();

private:
    struct Row {
        CallRecord record;
        HistoryRules::RowTitle title;
        bool operator==(const Row &) const = default;
    };
    void update();

    Mode m_mode;
    std::shared_ptr<Clock> m_clock;
    RecentCallsFollower m_follower;
    HistoryRules::ContactDirectory m_contacts;
    QList<Row> m_rows;
    bool m_loadMoreRow = false;
    Subscription m_contactsSubscription;
};

} // namespace corvane
