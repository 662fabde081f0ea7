#pragma once
// A list pane's rows as a list model; every role applies to every row.

#include "features/workspace/domain/WorkspaceRows.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class WorkspaceRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the workspace")
    /// The number of rows.
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SubtitleRole,
        TrailingRole,
        InitialsRole,
        IconRole,
        LocationRole,
        GroupRole,
        BadgeRole,
        UnreadRole,
        FavoriteRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<WorkspaceRow> &rows() const { return m_rows; }
    /// Replaces the rows; rows equal to the current ones change nothing.
    void setRows(QList<WorkspaceRow> rows);
    /// The location of a row, empty out of range.
    Q_INVOKABLE QString locationAt(int row) const;

Q_SIGNALS:
    void countChanged();

private:
    QList<WorkspaceRow> m_rows;
};

} // namespace corvane
