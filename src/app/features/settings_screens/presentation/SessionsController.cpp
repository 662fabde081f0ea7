/*
 * Turns the session list held by the settings controller into display rows and starts the
 * reloading and revoking of sessions. Every state change there runs refresh, which rebuilds the
 * rows, gives them to the model and emits changed. load and revoke never edit the rows themselves;
 * a new list arrives by that same signal. The flags for the page are read straight from the
 * settings state, so no second copy has to be kept in step.
 */
#include "features/settings_screens/presentation/SessionsController.h"

#include "features/settings_screens/domain/SettingsScreenRules.h"

namespace corvane {

QVariant SessionRowsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case SessionIdRole: return row.id;
    case DisplayNameRole: return row.displayName;
    case PlatformRole: return row.platform;
    case IconRole: return row.icon;
    case ActivityRole: return row.activity;
    case IsCurrentRole: return row.isCurrent;
    // refresh puts the current sessions first, so each group value forms one unbroken run, as list
    // sections need.
    case GroupRole: return row.isCurrent ? QStringLiteral("current") : QStringLiteral("other");
    default: return {};
    }
}

QHash<int, QByteArray> SessionRowsModel::roleNames() const {
    return {{SessionIdRole, "sessionId"}, {DisplayNameRole, "displayName"}, {PlatformRole, "platform"},
            {IconRole, "deviceIcon"},           {ActivityRole, "activity"},       {IsCurrentRole, "isCurrent"},
            {GroupRole, "group"}};
}

void SessionRowsModel::setRows(QList<Row> rows) {
    // A reset makes views rebuild their items, so a state change that leaves the rows equal, such
    // as a loading flag, is ignored. The activity text is part of the comparison: "5m ago" turning
    // into "6m ago" does reset the model.
    if (rows == m_rows)
        return;
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

SessionsController::SessionsController(std::shared_ptr<SettingsController> settings, std::shared_ptr<Clock> clock,
                                       MessageBarController *messages, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)), m_clock(std::move(clock)), m_messages(messages),
      m_rows(new SessionRowsModel(this)) {
    connect(m_settings.get(), &StateNotifierBase::stateChanged, this, &SessionsController::refresh);
    // The settings state may already hold sessions, and no signal would come for those.
    refresh();
}

QString SessionsController::activityText(const Session &session, const QDateTime &now) {
    // Last use wins over creation, so a session with both times shows only "Last active: ".
    if (session.lastUsedAt)
        return QStringLiteral("Last active: ") + sessionTimeText(*session.lastUsedAt, now);
    if (session.createdAt)
        return QStringLiteral("Created: ") + sessionTimeText(*session.createdAt, now);
    return QStringLiteral("Created: Unknown");
}

bool SessionsController::hasCurrent() const {
    for (const Session &session : m_settings->state().sessions)
        if (session.isCurrent)
            return true;
    return false;
}

bool SessionsController::hasOthers() const {
    for (const Session &session : m_settings->state().sessions)
        if (!session.isCurrent)
            return true;
    return false;
}

void SessionsController::refresh() {
    // One reading of the clock serves all rows, so their ages are measured from the same moment.
    const QDateTime now = m_clock->now();
    QList<SessionRowsModel::Row> current, others;
    for (const Session &session : m_settings->state().sessions) {
        const SessionDevice device = sessionDevice(session.name);
        SessionRowsModel::Row row{session.id, device.displayName, device.platform, device.icon,
                                  activityText(session, now), session.isCurrent};
        (session.isCurrent ? current : others).append(row);
    }
    // Sessions A, B and C with B current give B, A, C: the order within each group is kept.
    m_rows->setRows(current + others);
    // Emitted even when the rows are equal, because loading and empty come from the state and may
    // have changed.
    Q_EMIT changed();
}

void SessionsController::load() {
    auto task = m_settings->loadSessions();
    Q_UNUSED(task);
}

void SessionsController::revoke(qint64 id) {
    auto task = revokeTask(id);
    Q_UNUSED(task);
}

QCoro::Task<bool> SessionsController::revokeTask(qint64 id) {
    QPointer<SessionsController> self(this);
    // Held locally so that the request can finish if the page's controller is destroyed; the
    // message is then skipped, but the result is still returned.
    const auto settings = m_settings;
    const bool ok = co_await settings->revokeSession(id);
    if (self && m_messages)
        m_messages->show(ok ? QStringLiteral("Session revoked successfully") : QStringLiteral("Failed to revoke session"), !ok);
    co_return ok;
}

} // namespace corvane
