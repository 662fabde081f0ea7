#pragma once
// The signed-in devices of the account: this one first under "Current
// session", the others under "Other sessions", each with its platform, name
// and last activity; any other one can be signed out.

#include "core/utils/Clock.h"
#include "features/settings/data/SettingsController.h"
#include "shared/widgets/MessageBarController.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace corvane {

/// One row per session: the current ones first, then the others, each group
/// in the server's order.
class SessionRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the sessions page")
public:
    enum Role { SessionIdRole = Qt::UserRole + 1, DisplayNameRole, PlatformRole, IconRole, ActivityRole, IsCurrentRole, GroupRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Row {
        qint64 id = 0;
        QString displayName, platform, icon, activity;
        bool isCurrent = false;
        bool operator==(const Row &) const = default;
    };
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};

class SessionsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the settings screens")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(bool hasCurrent READ hasCurrent NOTIFY changed)
    Q_PROPERTY(bool hasOthers READ hasOthers NOTIFY changed)
    Q_PROPERTY(corvane::SessionRowsModel *rows READ rows CONSTANT)

public:
    SessionsController(std::shared_ptr<SettingsController> settings, std::shared_ptr<Clock> clock,
                       MessageBarController *messages, QObject *parent = nullptr);

    bool loading() const { return m_settings->state().isLoadingSessions; }
    bool empty() const { return m_settings->state().sessions.isEmpty(); }
    bool hasCurrent() const;
    bool hasOthers() const;
    SessionRowsModel *rows() const { return m_rows; }

    /// "Last active: 5m ago", "Created: Mar 4" or "Created: Unknown".
    static QString activityText(const Session &session, const QDateTime &now);

    /// Reads the list again (when the page opens and on pull-down).
    Q_INVOKABLE void load();
    Q_INVOKABLE void revoke(qint64 id);
    QCoro::Task<bool> revokeTask(qint64 id);

Q_SIGNALS:
    void changed();

private:
    void refresh();

    std::shared_ptr<SettingsController> m_settings;
    std::shared_ptr<Clock> m_clock;
    QPointer<MessageBarController> m_messages;
    SessionRowsModel *m_rows;
};

} // namespace corvane
