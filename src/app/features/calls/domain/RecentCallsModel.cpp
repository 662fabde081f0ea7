/*
 * Presents the filtered recent calls to item views as rows. Each `changed` from the follower leads
 * to update, which compares the newly filtered list with the stored rows and announces nothing, an
 * insertion at the end, or a reset. The reading methods use only the stored rows, so what views
 * read matches what was last announced to them.
 */
#include "features/calls/domain/RecentCallsModel.h"

namespace corvane {

RecentCallsModel::RecentCallsModel(Container &container, FilterSource source, QObject *parent)
    : QAbstractListModel(parent), m_clock(container.read(clockProvider)), m_follower(container, source) {
    connect(&m_follower, &RecentCallsFollower::changed, this, &RecentCallsModel::update);
    // The follower took its first values before the connection existed, so the rows are filled
    // once by hand.
    update();
}

void RecentCallsModel::update() {
    QList<CallRecord> next = m_follower.filteredCalls();
    // A change of the loading flag or the error text alone ends here, which spares the views a
    // reset and the loss of their selection.
    if (next == m_rows)
        return;
    // With rows 9, 8 and a new list 9, 8, 7, 6 the old rows are an exact prefix, so rows 2 to 3
    // are inserted. The size test must come first: std::equal reads as many items from the new
    // list as there are old rows.
    const bool appended = next.size() > m_rows.size() && std::equal(m_rows.cbegin(), m_rows.cend(), next.cbegin());
    if (appended) {
        beginInsertRows({}, int(m_rows.size()), int(next.size()) - 1);
        m_rows = std::move(next);
        endInsertRows();
        return;
    }
    beginResetModel();
    m_rows = std::move(next);
    endResetModel();
}

int RecentCallsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant RecentCallsModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CallRecord &record = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case DisplayNameRole:
        return CallRecordX::displayName(record);
    case IdRole:
        return record.id;
    case PhoneNumberRole:
        return CallRecordX::effectivePhoneNumber(record);
    case DirectionRole:
        return record.direction;
    case IsInboundRole:
        return CallRecordX::isInbound(record);
    case IsMissedRole:
        return CallRecordX::isMissed(record);
    case FormattedDurationRole:
        return CallRecordX::formattedDuration(record);
    case TimeAgoRole:
        return CallRecordX::timeAgo(record, m_clock->now());
    case StartTimeRole:
        return record.startTime ? *record.startTime : record.createdAt.value_or(QDateTime());
    case HasRecordingRole:
        return record.hasRecording;
    case ContactIdRole:
        return CallRecordX::contactId(record).value_or(-1);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecentCallsModel::roleNames() const {
    return {{IdRole, "callId"},
            {DisplayNameRole, "displayName"},
            {PhoneNumberRole, "phoneNumber"},
            {DirectionRole, "direction"},
            {IsInboundRole, "isInbound"},
            {IsMissedRole, "isMissed"},
            {FormattedDurationRole, "formattedDuration"},
            {TimeAgoRole, "timeAgo"},
            {StartTimeRole, "startTime"},
            {HasRecordingRole, "hasRecording"},
            {ContactIdRole, "contactId"}};
}

CallRecord RecentCallsModel::recordAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : CallRecord();
}

} // namespace corvane
