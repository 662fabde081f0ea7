/*
 * Opens one SQLite connection, creates the tables on it and runs parameterised queries for the
 * rest of the program. open() has to succeed before the other methods are of use. rows, scalar and
 * exec share prepareAndRun, which logs an SQL error, and each turns the failure into its own quiet
 * result: an empty list, an invalid QVariant or -1. The connection is registered with Qt under a
 * name that belongs to this object, and the destructor unregisters it.
 */
#include "Database.h"

#include <QAtomicInt>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace corvane::devpbx {

Q_LOGGING_CATEGORY(lcDb, "devpbx.db")

namespace {
// Gives each Database its own connection name (devpbx-0, devpbx-1 and so on). Qt replaces an
// existing connection when a name is used again, so two objects must not share one. Relaxed order
// is enough because only uniqueness matters.
QAtomicInt connectionCounter;

const char *const kSchema[] = {
    "PRAGMA foreign_keys = ON",
    "CREATE TABLE IF NOT EXISTS tenants (id INTEGER PRIMARY KEY, name TEXT NOT NULL, slug TEXT, domain TEXT,"
    " status TEXT, created_at TEXT, updated_at TEXT)",
    "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY, tenant_id INTEGER NOT NULL REFERENCES tenants(id),"
    " email TEXT NOT NULL UNIQUE COLLATE NOCASE, first_name TEXT, last_name TEXT, phone TEXT, role TEXT,"
    " avatar_path TEXT, password_hash TEXT, presence_status TEXT NOT NULL DEFAULT 'offline',"
    " presence_updated_at TEXT, created_at TEXT, updated_at TEXT)",
    "CREATE TABLE IF NOT EXISTS extensions (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL UNIQUE REFERENCES users(id),"
    " extension_number TEXT NOT NULL UNIQUE, sip_password TEXT NOT NULL, status TEXT, description TEXT,"
    " voicemail_enabled INTEGER NOT NULL DEFAULT 1, dnd_enabled INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS sessions (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id),"
    " name TEXT, ip_address TEXT, created_at TEXT, last_used_at TEXT, revoked INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS tokens (id INTEGER PRIMARY KEY, session_id INTEGER NOT NULL REFERENCES sessions(id),"
    " user_id INTEGER NOT NULL, kind TEXT NOT NULL, token_hash TEXT NOT NULL UNIQUE, expires_at INTEGER NOT NULL,"
    " revoked INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS password_resets (email TEXT PRIMARY KEY COLLATE NOCASE, token_hash TEXT NOT NULL,"
    " created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS preferences (user_id INTEGER PRIMARY KEY REFERENCES users(id), json TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS contacts (id INTEGER PRIMARY KEY, tenant_id INTEGER NOT NULL, user_id INTEGER,"
    " created_by INTEGER, type TEXT NOT NULL, first_name TEXT NOT NULL, last_name TEXT, company TEXT, title TEXT,"
    " phone_number TEXT NOT NULL, mobile_number TEXT, email TEXT, address TEXT, notes TEXT, photo_url TEXT,"
    " is_favorite INTEGER NOT NULL DEFAULT 0, custom_fields TEXT, call_count INTEGER NOT NULL DEFAULT 0,"
    " last_contacted_at TEXT, created_at TEXT, updated_at TEXT)",
    "CREATE TABLE IF NOT EXISTS calls (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, call_uuid TEXT,"
    " fusionpbx_uuid TEXT, bridge_uuid TEXT, direction TEXT NOT NULL, caller_id TEXT, caller_name TEXT,"
    " destination TEXT, destination_name TEXT, remote_number TEXT, remote_name TEXT, status TEXT, disposition TEXT,"
    " hangup_cause TEXT, start_time TEXT, answer_time TEXT, end_time TEXT, duration INTEGER, billsec INTEGER,"
    " duration_formatted TEXT, has_recording INTEGER NOT NULL DEFAULT 0, recording_id INTEGER, contact_id INTEGER,"
    " extension_number TEXT, notes TEXT, created_at TEXT)",
    "CREATE INDEX IF NOT EXISTS calls_by_user ON calls(user_id, start_time)",
    "CREATE TABLE IF NOT EXISTS phone_numbers (id INTEGER PRIMARY KEY, tenant_id INTEGER NOT NULL, number TEXT NOT NULL,"
    " formatted_number TEXT NOT NULL, missed_calls_count INTEGER NOT NULL DEFAULT 0, last_activity_at TEXT)",
    "CREATE TABLE IF NOT EXISTS conversations (id INTEGER PRIMARY KEY, phone_number_id INTEGER NOT NULL"
    " REFERENCES phone_numbers(id), external_number TEXT NOT NULL, name TEXT NOT NULL, contact_id INTEGER,"
    " is_pinned INTEGER NOT NULL DEFAULT 0, is_muted INTEGER NOT NULL DEFAULT 0, last_message_at TEXT,"
    " created_at TEXT, UNIQUE(phone_number_id, external_number))",
    "CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY, conversation_id INTEGER NOT NULL"
    " REFERENCES conversations(id), direction TEXT NOT NULL, message_type TEXT NOT NULL, content TEXT,"
    " status TEXT NOT NULL, sender_user_id INTEGER, is_read INTEGER NOT NULL DEFAULT 1, created_at TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS messages_by_conversation ON messages(conversation_id, id)",
    "CREATE TABLE IF NOT EXISTS attachments (id INTEGER PRIMARY KEY, message_id INTEGER NOT NULL REFERENCES messages(id),"
    " file_name TEXT NOT NULL, stored_path TEXT NOT NULL, mime_type TEXT, size INTEGER)",
    "CREATE TABLE IF NOT EXISTS voicemails (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL, caller_number TEXT,"
    " caller_name TEXT, duration INTEGER NOT NULL, is_read INTEGER NOT NULL DEFAULT 0, transcription TEXT,"
    " audio_path TEXT, created_at TEXT)",
    "CREATE TABLE IF NOT EXISTS reports (id INTEGER PRIMARY KEY, kind TEXT NOT NULL, user_id INTEGER, call_uuid TEXT,"
    " body TEXT NOT NULL, created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sip_calls (uuid TEXT PRIMARY KEY, sip_call_id TEXT UNIQUE, from_extension TEXT,"
    " to_extension TEXT, state TEXT NOT NULL, started_at TEXT, answered_at TEXT, ended_at TEXT)",
};
} // namespace

Database::Database()
    : m_connectionName(QStringLiteral("devpbx-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

Database::~Database()
{
    if (m_db.isValid())
        m_db.close();
    // Qt wants no QSqlDatabase handle left when a connection is removed, so the member is cleared
    // first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool Database::open(const QString &path, QString *error)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    // WAL needs a real file, so an in-memory store skips both settings. A failure here is only
    // logged and open() carries on.
    if (path != QLatin1String(":memory:")) {
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
    return createSchema(error);
}

bool Database::createSchema(QString *error)
{
    // Runs statements directly instead of through exec(), so that the SQL error text reaches the
    // caller. The first failure stops the loop; tables made before it stay, and the next open
    // passes over them.
    for (const char *statement : kSchema) {
        QSqlQuery q(m_db);
        if (!q.exec(QString::fromLatin1(statement))) {
            *error = q.lastError().text();
            return false;
        }
    }
    return true;
}

bool Database::isEmpty() const
{
    // Counting tenants is enough, since each user must refer to one.
    return scalar(QStringLiteral("SELECT COUNT(*) FROM tenants")).toInt() == 0;
}

namespace {
// Binds are matched to the ? marks by position, so the list must have the same order and length as
// the marks. The log shows the SQL with its marks, not the bound values.
bool prepareAndRun(QSqlQuery &q, const QString &sql, const QVariantList &binds)
{
    if (!q.prepare(sql)) {
        qCWarning(lcDb) << "prepare failed:" << q.lastError().text() << sql;
        return false;
    }
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        qCWarning(lcDb) << "query failed:" << q.lastError().text() << sql;
        return false;
    }
    return true;
}
} // namespace

QList<QVariantMap> Database::rows(const QString &sql, const QVariantList &binds) const
{
    QSqlQuery q(m_db);
    QList<QVariantMap> out;
    if (!prepareAndRun(q, sql, binds))
        return out;
    while (q.next()) {
        const QSqlRecord rec = q.record();
        QVariantMap m;
        // Columns are keyed by name. If a join yields two columns called id, the later one
        // replaces the earlier, so give them aliases in the SQL.
        for (int i = 0; i < rec.count(); ++i)
            m.insert(rec.fieldName(i), rec.value(i));
        out << m;
    }
    return out;
}

std::optional<QVariantMap> Database::row(const QString &sql, const QVariantList &binds) const
{
    // Reads the whole result before taking the first row; put LIMIT 1 in a query that can match
    // many.
    const QList<QVariantMap> all = rows(sql, binds);
    if (all.isEmpty())
        return std::nullopt;
    return all.first();
}

QVariant Database::scalar(const QString &sql, const QVariantList &binds) const
{
    QSqlQuery q(m_db);
    // Invalid means that the query failed or found no row. A row holding NULL is a different case,
    // which callers test with isNull().
    if (!prepareAndRun(q, sql, binds) || !q.next())
        return {};
    return q.value(0);
}

qint64 Database::exec(const QString &sql, const QVariantList &binds) const
{
    QSqlQuery q(m_db);
    if (!prepareAndRun(q, sql, binds))
        return -1;
    // SQLite remembers the last rowid per connection, so after an UPDATE or DELETE this can be the
    // id of an earlier INSERT. Use the value only after an INSERT; for other statements just
    // compare with -1.
    const QVariant id = q.lastInsertId();
    return id.isValid() ? id.toLongLong() : 0;
}

bool Database::transaction()
{
    // Covers every statement run through this object until commit(). SQLite does not nest
    // transactions, so a second call before the commit fails.
    return m_db.transaction();
}

bool Database::commit()
{
    return m_db.commit();
}

} // namespace corvane::devpbx
