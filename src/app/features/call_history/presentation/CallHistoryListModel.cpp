/*
 * Turns the recent calls into list rows. A change of the calls, the filter or the contacts ends in
 * update(), which builds the wanted rows from scratch, compares them with the shown ones and
 * announces the smallest of a few kinds of change. The load-more row is not stored in m_rows: it
 * is a flag that adds one row at index m_rows.size(). Code that takes a row number must therefore
 * tell the two apart, and the flag may only change between the matching begin and end calls.
 */
#include "features/call_history/presentation/CallHistoryListModel.h"

#include "features/contacts/domain/ContactQueries.h"

namespace corvane {

namespace {

/// Every contact the title rule matches against (the server caps a page).
const ContactsListParams kAllContacts{std::nullopt, 200};

} // namespace

CallHistoryListModel::CallHistoryListModel(Container &container, Mode mode, QObject *parent)
    : QAbstractListModel(parent), m_mode(mode), m_clock(container.read(clockProvider)),
      m_follower(container, mode == Mode::screen ? RecentCallsFollower::FilterSource::historyScreen
                                                 : RecentCallsFollower::FilterSource::desktopPanel) {
    connect(&m_follower, &RecentCallsFollower::changed, this, &CallHistoryListModel::update);
    // The contacts query is fetched while a view shows history, and again
    // after a contact is saved (saving invalidates it).
    const auto contactsKey = contactsListProvider(kAllContacts);
    auto readContacts = [this](const std::shared_ptr<ContactsListQuery> &query) {
        const AsyncValue<PaginatedContacts> &value = query->state();
        // While the query holds no value, for example before its first answer, the earlier
        // directory stays, so known titles do not vanish.
        if (value.hasValue())
            m_contacts = HistoryRules::ContactDirectory(value.value->data);
        update();
    };
    // This member is declared last and so destroyed first, before the contacts and rows its
    // callback writes to.
    m_contactsSubscription = container.listen(contactsKey, readContacts);
    // Takes over a result the query may already hold, without waiting for its next change.
    readContacts(container.read(contactsKey));
    update();
}

CallHistoryListModel::~CallHistoryListModel() = default;

// Rows are compared by record and title, so a renamed contact counts as a change although the
// calls are the same. Growing at the end is announced as an insert, which lets the view keep its
// scroll position; other differences reset the model.
void CallHistoryListModel::update() {
    const RecentCallsState &state = callsState();
    QList<Row> next;
    for (const CallRecord &record : state.calls) {
        if (!matchesFilter(record, m_follower.filter()))
            continue;
        const std::optional<HistoryRules::MatchedContact> match = m_contacts.match(CallRecordX::effectivePhoneNumber(record));
        next.append({record, m_mode == Mode::panel ? HistoryRules::compactTitle(record, match)
                                                   : HistoryRules::screenTitle(record, match)});
    }
    const bool loadMore = m_mode == Mode::screen && HistoryRules::hasLoadMoreRow(state, int(next.size()));

    if (next != m_rows) {
        // The size test comes first because std::equal walks the whole of m_rows and would read
        // past the end of a shorter list. An empty m_rows counts as a prefix, so the first page is
        // an insert too.
        const bool appended =
            next.size() > m_rows.size() && std::equal(m_rows.cbegin(), m_rows.cend(), next.cbegin());
        if (appended) {
            // The load-more row stays last: the new calls go in before it.
            beginInsertRows({}, int(m_rows.size()), int(next.size()) - 1);
            m_rows = std::move(next);
            endInsertRows();
        } else {
            beginResetModel();
            m_rows = std::move(next);
            // Set inside the reset, which covers the load-more row as well; the step below then
            // finds nothing to do.
            m_loadMoreRow = loadMore;
            endResetModel();
        }
    }
    // Runs after the calls are in place, so the row index is the new count. If those 40 calls are
    // the last, row 40 is removed here.
    if (loadMore != m_loadMoreRow) {
        const int row = int(m_rows.size());
        if (loadMore) {
            beginInsertRows({}, row, row);
            m_loadMoreRow = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, row, row);
            m_loadMoreRow = false;
            endRemoveRows();
        }
    }
    // Emitted even when the rows are equal, because loading and error states are read through the
    // same signal.
    Q_EMIT changed();
}

// A flat list: a valid parent is a row, and rows have no children.
int CallHistoryListModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size()) + (m_loadMoreRow ? 1 : 0);
}

QVariant CallHistoryListModel::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (index.row() >= m_rows.size()) {
        // The load-more row: empty texts, no call.
        switch (role) {
        case IsLoadMoreRole:
            return true;
        case IdRole:
            return -1;
        case IsContactRole:
        case IsMissedRole:
            return false;
        default:
            // An empty string rather than an invalid value, so text bindings in the delegate do
            // not receive undefined.
            return QString();
        }
    }
    const Row &row = m_rows.at(index.row());
    const CallRecord &record = row.record;
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return row.title.title;
    case IdRole:
        return record.id;
    case IsContactRole:
        return row.title.isContact;
    case PhoneNumberRole:
        return CallRecordX::effectivePhoneNumber(record);
    case DirectionKindRole:
        return HistoryRules::directionKind(record);
    case IsMissedRole:
        return CallRecordX::isMissed(record);
    case SummaryRole:
        return HistoryRules::directionSummary(record);
    case DurationRole:
        return CallRecordX::formattedDuration(record);
    case TimeLabelRole:
        // Worked out on each read against the current time, so a shown label ages only when the
        // view reads it again.
        return HistoryRules::timeLabel(HistoryRules::recordTime(record), m_clock->now());
    case CompactTimeRole:
        return HistoryRules::compactTime(record, m_clock->now());
    case IsLoadMoreRole:
        return false;
    default:
        return {};
    }
}

QHash<int, QByteArray> CallHistoryListModel::roleNames() const {
    return {{IdRole, "callId"},
            {TitleRole, "title"},
            {IsContactRole, "isContact"},
            {PhoneNumberRole, "phoneNumber"},
            {DirectionKindRole, "directionKind"},
            {IsMissedRole, "isMissed"},
            {SummaryRole, "summary"},
            {DurationRole, "duration"},
            {TimeLabelRole, "timeLabel"},
            {CompactTimeRole, "compactTime"},
            {IsLoadMoreRole, "isLoadMore"}};
}

// Tests against m_rows, not rowCount(): with 20 calls, row 20 is the load-more row and has no
// record.
std::optional<CallRecord> CallHistoryListModel::recordAt(int row) const {
    if (row < 0 || row >= m_rows.size())
        return std::nullopt;
    return m_rows.at(row).record;
}

HistoryRules::RowTitle CallHistoryListModel::titleAt(int row) const {
    if (row < 0 || row >= m_rows.size())
        return {};
    return m_rows.at(row).title;
}

} // namespace corvane
