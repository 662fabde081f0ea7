#pragma once
// The loaded recent calls after the screen's filter, as a list model. It
// follows the current recent-calls holder (also across the rebuild at
// sign-out) and the filter holder of its screen; rows appended by the next
// page are inserted, anything else resets the model.

#include "core/platform/Container.h"
#include "core/utils/Clock.h"
#include "features/calls/domain/RecentCallsFollower.h"

#include <QAbstractListModel>

#include <memory>

namespace corvane {

class RecentCallsModel : public QAbstractListModel {
    Q_OBJECT
public:
    /// Which screen's filter holder the model follows.
    using FilterSource = RecentCallsFollower::FilterSource;

    enum Role {
        IdRole = Qt::UserRole + 1,
        DisplayNameRole,
        PhoneNumberRole,
        DirectionRole,
        IsInboundRole,
        IsMissedRole,
        FormattedDurationRole,
        TimeAgoRole,
        StartTimeRole,  ///< startTime, else createdAt; invalid QDateTime when neither
        HasRecordingRole,
        ContactIdRole,  ///< the matched contact's id, or -1
    };

    RecentCallsModel(Container &container, FilterSource source, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The record of a row (for detail sheets); a default record out of range.
    CallRecord recordAt(int row) const;
    MobileCallFilter filter() const { return m_follower.filter(); }

private:
    void update();

    std::shared_ptr<Clock> m_clock;
    RecentCallsFollower m_follower;
    QList<CallRecord> m_rows;
};

} // namespace corvane
