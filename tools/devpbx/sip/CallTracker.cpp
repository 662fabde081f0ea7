/*
 * Tracks calls as rows of the sip_calls table, so their state lives in the database and not in the
 * object. A call enters as ringing under its SIP Call-ID, may become active, and ends once; the
 * updates test the stored state first, so repeated or late signals change nothing. Ending a call
 * also copies it into the calls table, with one row for each side that belongs to a user. The
 * lookups read the same sip_calls rows to get from an extension to a uuid or from a uuid back to a
 * Call-ID.
 */
#include "CallTracker.h"

#include "store/Database.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QUuid>

namespace corvane::devpbx {

Q_LOGGING_CATEGORY(lcCalls, "devpbx.calls")

QString toString(CallState state)
{
    // These texts are stored in sip_calls.state and compared in the queries below, so changing one
    // would leave existing rows unmatched. The empty return covers a value outside the enum.
    switch (state) {
    case CallState::Ringing: return QStringLiteral("ringing");
    case CallState::Active: return QStringLiteral("active");
    case CallState::Ended: return QStringLiteral("ended");
    }
    return {};
}

namespace {
// Whole seconds in UTC. Every stored time comes from here, so the texts share one layout and can
// be compared as strings.
QString nowIso()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}
} // namespace

CallTracker::CallTracker(Database &db, CallTrackerOptions options) : m_db(db), m_options(options) {}

QString CallTracker::started(const QString &sipCallId, const QString &fromExtension, const QString &toExtension)
{
    // A repeated start for a known Call-ID keeps the first row and its uuid, even when that call
    // has already ended.
    const QVariant existing = m_db.scalar(QStringLiteral("SELECT uuid FROM sip_calls WHERE sip_call_id = ?"), {sipCallId});
    if (existing.isValid())
        return existing.toString();
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_db.exec(QStringLiteral("INSERT INTO sip_calls (uuid, sip_call_id, from_extension, to_extension, state, started_at)"
                             " VALUES (?,?,?,?,?,?)"),
              {uuid, sipCallId, fromExtension, toExtension, toString(CallState::Ringing), nowIso()});
    qCInfo(lcCalls).noquote() << "call" << uuid << fromExtension << "->" << toExtension << "ringing";
    return uuid;
}

void CallTracker::answered(const QString &sipCallId)
{
    // The state test lets only a ringing call become active. A second answer keeps the first
    // answered_at, an answer after the end does not revive the call, and an unknown Call-ID
    // matches no row.
    m_db.exec(QStringLiteral("UPDATE sip_calls SET state = ?, answered_at = ? WHERE sip_call_id = ? AND state = ?"),
              {toString(CallState::Active), nowIso(), sipCallId, toString(CallState::Ringing)});
}

void CallTracker::ended(const QString &sipCallId, const QString &reason)
{
    // An unknown or already ended call gives no uuid here, so a second end signal cannot write the
    // history twice.
    const QVariant uuid = m_db.scalar(
        QStringLiteral("SELECT uuid FROM sip_calls WHERE sip_call_id = ? AND state != ?"), {sipCallId, toString(CallState::Ended)});
    if (!uuid.isValid())
        return;
    // ended_at has to be stored before recordHistory(), which reads the row back to work out the
    // durations.
    m_db.exec(QStringLiteral("UPDATE sip_calls SET state = ?, ended_at = ? WHERE uuid = ?"),
              {toString(CallState::Ended), nowIso(), uuid});
    // The reason goes to the log only; the hangup cause in the history follows from whether the
    // call was answered.
    qCInfo(lcCalls).noquote() << "call" << uuid.toString() << "ended:" << reason;
    recordHistory(uuid.toString());
}

void CallTracker::recordHistory(const QString &uuid)
{
    const auto call = m_db.row(QStringLiteral("SELECT * FROM sip_calls WHERE uuid = ?"), {uuid});
    if (!call)
        return;
    const QString from = call->value("from_extension").toString();
    const QString to = call->value("to_extension").toString();
    const QString start = call->value("started_at").toString();
    const QString answeredAt = call->value("answered_at").toString();
    const QString end = call->value("ended_at").toString();
    // answered_at has no value until answered() sets it. The state is of no use here, as it
    // already says ended.
    const bool wasAnswered = !answeredAt.isEmpty();
    // A call started at 10:00:00, answered at 10:00:05 and ended at 10:01:05 has a total of 65 and
    // a billsec of 60; unanswered, its billsec is 0.
    const qint64 total = QDateTime::fromString(start, Qt::ISODate).secsTo(QDateTime::fromString(end, Qt::ISODate));
    const qint64 billsec = wasAnswered
        ? QDateTime::fromString(answeredAt, Qt::ISODate).secsTo(QDateTime::fromString(end, Qt::ISODate)) : 0;

    // Empty when the extension does not exist or has no user; that side then gets no history row
    // and no name.
    const auto userOf = [this](const QString &ext) {
        return m_db.row(QStringLiteral("SELECT u.id, u.first_name, u.last_name FROM users u JOIN extensions e"
                                       " ON e.user_id = u.id WHERE e.extension_number = ?"), {ext});
    };
    const auto fromUser = userOf(from);
    const auto toUser = userOf(to);
    // Trimming drops the stray space when the first or last name is missing.
    const auto nameOf = [](const std::optional<QVariantMap> &u) {
        return u ? (u->value("first_name").toString() + QLatin1Char(' ') + u->value("last_name").toString()).trimmed()
                 : QString();
    };
    // Both inserts below share this column list, so their values must keep its order.
    const QString insert = QStringLiteral(
        "INSERT INTO calls (user_id, call_uuid, direction, caller_id, caller_name, destination, destination_name,"
        " remote_number, remote_name, status, disposition, hangup_cause, start_time, answer_time, end_time, duration,"
        " billsec, extension_number, created_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    const QVariant answerValue = wasAnswered ? QVariant(answeredAt) : QVariant();
    // The caller's view: the remote party is the called extension, and an unanswered call counts
    // as no_answer.
    if (fromUser) {
        const QString disposition = wasAnswered ? QStringLiteral("answered") : QStringLiteral("no_answer");
        m_db.exec(insert, {fromUser->value("id"), uuid, QStringLiteral("outbound"), from, nameOf(fromUser), to,
                           nameOf(toUser), to, nameOf(toUser), wasAnswered ? QStringLiteral("completed") : disposition,
                           disposition, wasAnswered ? QStringLiteral("NORMAL_CLEARING") : QStringLiteral("NO_ANSWER"),
                           start, answerValue, end, total, billsec, from, start});
    }
    // The called side's view, with the remote party swapped to the caller and an unanswered call
    // shown as missed. It does not depend on the block above: a call between two users gives two
    // rows with the same call_uuid.
    if (toUser) {
        const QString disposition = wasAnswered ? QStringLiteral("answered") : QStringLiteral("missed");
        m_db.exec(insert, {toUser->value("id"), uuid, QStringLiteral("inbound"), from, nameOf(fromUser), to,
                           nameOf(toUser), from, nameOf(fromUser), wasAnswered ? QStringLiteral("completed") : disposition,
                           disposition, wasAnswered ? QStringLiteral("NORMAL_CLEARING") : QStringLiteral("ORIGINATOR_CANCEL"),
                           start, answerValue, end, total, billsec, to, start});
    }
}

std::optional<QString> CallTracker::activeCallFor(const QString &extension) const
{
    // ISO-8601 UTC texts compare in time order.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // With the default of 120 seconds, a call that began ringing at 10:00:00 still counts at
    // 10:02:00 but not at 10:02:01.
    const QString ringingSince = now.addSecs(-m_options.ringingTimeoutSecs).toString(Qt::ISODate);
    const QString answeredSince = now.addSecs(-m_options.activeTimeoutSecs).toString(Qt::ISODate);
    // Each state is measured from its own time, so a long ring does not shorten the active period.
    // Times have whole seconds, so rowid picks the newer of two calls started in the same second.
    // A call past its limit is only skipped here; its row keeps its state.
    const QVariant uuid = m_db.scalar(
        QStringLiteral("SELECT uuid FROM sip_calls WHERE (from_extension = ? OR to_extension = ?)"
                       " AND ((state = ? AND started_at >= ?) OR (state = ? AND answered_at >= ?))"
                       " ORDER BY started_at DESC, rowid DESC LIMIT 1"),
        {extension, extension, toString(CallState::Ringing), ringingSince, toString(CallState::Active), answeredSince});
    if (!uuid.isValid())
        return std::nullopt;
    return uuid.toString();
}

bool CallTracker::exists(const QString &uuid) const
{
    // Ended calls count too, since their rows stay in the table.
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM sip_calls WHERE uuid = ?"), {uuid}).toInt() > 0;
}

std::optional<QString> CallTracker::sipCallIdOf(const QString &uuid) const
{
    const QVariant id = m_db.scalar(QStringLiteral("SELECT sip_call_id FROM sip_calls WHERE uuid = ?"), {uuid});
    if (!id.isValid())
        return std::nullopt;
    return id.toString();
}

QJsonArray CallTracker::all() const
{
    QJsonArray out;
    for (const QVariantMap &row : m_db.rows(QStringLiteral("SELECT * FROM sip_calls ORDER BY started_at DESC, rowid DESC"))) {
        QJsonObject call;
        // Values go out as text, numbers included, while NULL stays a JSON null, so an unanswered
        // call can be told from one with an empty text.
        for (auto it = row.cbegin(); it != row.cend(); ++it)
            call.insert(it.key(), it.value().isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(it.value().toString()));
        out.append(call);
    }
    return out;
}

} // namespace corvane::devpbx
