/*
 * Turns the voicemail list into rows for QML and works out the smallest set of model signals that
 * takes the old rows to the new ones. setRows() is the one writer: it stores the opened id and the
 * clock, then drops, moves, inserts and updates rows by id. data() derives texts, flags and menu
 * entries from the stored voicemail on each read, so nothing derived needs to be kept in step.
 */
#include "features/voicemail_screens/presentation/VoicemailListModel.h"

#include "features/voicemail_screens/domain/VoicemailListRules.h"

#include <algorithm>

namespace corvane {

// A valid parent is a row, and rows of a flat list have no children, hence 0.
int VoicemailListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant VoicemailListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Voicemail &v = m_rows.at(index.row());
    switch (role) {
    case VoicemailIdRole: return v.id;
    case DisplayNameRole: return VoicemailX::displayName(v);
    case DurationTextRole: return VoicemailX::shortDuration(v);
    case TimeAgoRole: return VoicemailX::timeAgo(v, m_now);
    case IsReadRole: return v.isRead;
    case HasTranscriptionRole: return VoicemailX::hasTranscription(v);
    case HasNumberRole: return v.callerNumber.has_value();
    case CallerNumberRole: return v.callerNumber.value_or(QString());
    // Compared on each read, so changing m_openedId shows only after dataChanged; setRows() emits
    // it for the row that opens and the one that closes.
    case OpenedRole: return v.id == m_openedId;
    // The entries are built per voicemail, as plain maps that QML can read; only the remove action
    // is flagged destructive.
    case MenuRole: {
        QVariantList entries;
        for (VoicemailListRules::TileAction action : VoicemailListRules::menuActions(v))
            entries.append(QVariantMap{{QStringLiteral("action"), VoicemailListRules::toString(action)},
                                       {QStringLiteral("label"), VoicemailListRules::menuLabel(action)},
                                       {QStringLiteral("destructive"), action == VoicemailListRules::TileAction::remove}});
        return entries;
    }
    default: return {};
    }
}

QHash<int, QByteArray> VoicemailListModel::roleNames() const {
    return {{VoicemailIdRole, "voicemailId"},   {DisplayNameRole, "displayName"},
            {DurationTextRole, "durationText"}, {TimeAgoRole, "timeAgo"},
            {IsReadRole, "isRead"},             {HasTranscriptionRole, "hasTranscription"},
            {HasNumberRole, "hasNumber"},       {CallerNumberRole, "callerNumber"},
            {OpenedRole, "opened"},             {MenuRole, "menu"}};
}

// A linear search for the first row with this id; -1 when there is none, which setRows() relies on
// to tell a new row from a moved one.
int VoicemailListModel::indexOf(qint64 id) const {
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).id == id)
            return i;
    }
    return -1;
}

void VoicemailListModel::setRows(const QList<Voicemail> &voicemails, qint64 openedId, const QDateTime &now) {
    // Kept before it is overwritten: the walk below compares old and new to find rows whose opened
    // flag flipped though the voicemail itself did not change. The new id and time are stored
    // before the first signal, because a view may call data() from inside it.
    const qint64 previousOpened = m_openedId;
    m_openedId = openedId;
    m_now = now;
    // Rows that are no longer there leave, from the end so indexes hold.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        const qint64 id = m_rows.at(i).id;
        if (std::none_of(voicemails.cbegin(), voicemails.cend(), [id](const Voicemail &v) { return v.id == id; })) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    }
    // Then walk the new list: a row in place is updated, a missing one is
    // inserted; a row that moved is taken out and put back.
    for (int i = 0; i < voicemails.size(); ++i) {
        // From rows A, B, C to C, A, D: B has already left, C is taken from 1 and put in at 0, A
        // is then in place at 1, and D is inserted at 2. After step i, rows 0 to i match the new
        // list.
        const Voicemail &wanted = voicemails.at(i);
        if (i < m_rows.size() && m_rows.at(i).id == wanted.id) {
            const bool openChanged = (wanted.id == openedId) != (wanted.id == previousOpened);
            if (!(m_rows.at(i) == wanted) || openChanged) {
                m_rows[i] = wanted;
                Q_EMIT dataChanged(index(i), index(i));
            }
            continue;
        }
        const int at = indexOf(wanted.id);
        // Rows before i are settled, so a moved row can only be found further down; -1 fails this
        // test too and goes straight to the insert.
        if (at > i) {
            beginRemoveRows({}, at, at);
            m_rows.removeAt(at);
            endRemoveRows();
        }
        beginInsertRows({}, i, i);
        m_rows.insert(i, wanted);
        endInsertRows();
    }
    // Only repeated ids leave a tail: rows A, A against a new list of one A keep both through the
    // first pass, and the second is cut here.
    if (m_rows.size() > voicemails.size()) {
        beginRemoveRows({}, int(voicemails.size()), int(m_rows.size()) - 1);
        m_rows.resize(voicemails.size());
        endRemoveRows();
    }
    // The time texts follow the clock.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_rows.size()) - 1), {TimeAgoRole});
}

} // namespace corvane
