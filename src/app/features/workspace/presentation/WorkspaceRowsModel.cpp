/*
 * Serves a list of workspace rows to views one role at a time, from a list that setRows replaces
 * as a whole inside a model reset. QML learns the role names from roleNames and fetches the values
 * through data.
 */
#include "features/workspace/presentation/WorkspaceRowsModel.h"

namespace corvane {

int WorkspaceRowsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant WorkspaceRowsModel::data(const QModelIndex &index, int role) const {
    // Rejects an index that is invalid, out of range or from another model, so the at() below
    // stays in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const WorkspaceRow &row = m_rows.at(index.row());
    switch (role) {
    case IdRole: return row.id;
    case Qt::DisplayRole:
    case TitleRole: return row.title;
    case SubtitleRole: return row.subtitle;
    case TrailingRole: return row.trailing;
    case InitialsRole: return row.initials;
    case IconRole: return row.icon;
    case LocationRole: return row.location;
    case GroupRole: return row.group;
    case BadgeRole: return row.badge;
    case UnreadRole: return row.unread;
    case FavoriteRole: return row.favorite;
    }
    return {};
}

QHash<int, QByteArray> WorkspaceRowsModel::roleNames() const {
    // Replaces the base class's names, so Qt::DisplayRole has no name of its own in QML.
    return {{IdRole, "rowId"},         {TitleRole, "title"},     {SubtitleRole, "subtitle"},
            {TrailingRole, "trailing"}, {InitialsRole, "initials"}, {IconRole, "iconName"},
            {LocationRole, "location"}, {GroupRole, "group"},     {BadgeRole, "badge"},
            {UnreadRole, "unread"},     {FavoriteRole, "favorite"}};
}

void WorkspaceRowsModel::setRows(QList<WorkspaceRow> rows) {
    // An equal list skips the reset, which would make views rebuild their items.
    if (rows == m_rows)
        return;
    // Compared before the move, after which the size of rows can't be relied on.
    const bool countChanges = rows.size() != m_rows.size();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

QString WorkspaceRowsModel::locationAt(int row) const {
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).location : QString();
}

} // namespace corvane
