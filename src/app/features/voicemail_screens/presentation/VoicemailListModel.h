#pragma once
// The voicemail rows as the list shows them (pending marks and deletes
// applied), with the opened row flagged.

#include "features/voicemail/data/Voicemail.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QtQml/qqmlregistration.h>

namespace corvane {

class VoicemailListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the voicemail list")
public:
    enum Role {
        VoicemailIdRole = Qt::UserRole + 1,
        DisplayNameRole,
        DurationTextRole,
        TimeAgoRole,
        IsReadRole,
        HasTranscriptionRole,
        HasNumberRole,
        CallerNumberRole,
        OpenedRole,
        MenuRole,  ///< maps {action, label, destructive}
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Replaces the rows, keeping the rows that stayed (by id) in place so a
    /// delegate is not rebuilt for a change elsewhere.
    void setRows(const QList<Voicemail> &voicemails, qint64 openedId, const QDateTime &now);
    const QList<Voicemail> &rows() const { return m_rows; }
    int indexOf(qint64 id) const;

private:
    QList<Voicemail> m_rows;
    qint64 m_openedId = -1;
    QDateTime m_now;
};

} // namespace corvane
