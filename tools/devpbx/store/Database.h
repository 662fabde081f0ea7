#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace corvane::devpbx {

// The devpbx SQLite store. Every statement goes through prepare() with
// positional bind values; nothing from a request is ever spliced into SQL.
class Database
{
public:
    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // path is a file name or ":memory:".
    bool open(const QString &path, QString *error);
    bool isEmpty() const; // no tenant yet

    QList<QVariantMap> rows(const QString &sql, const QVariantList &binds = {}) const;
    std::optional<QVariantMap> row(const QString &sql, const QVariantList &binds = {}) const;
    QVariant scalar(const QString &sql, const QVariantList &binds = {}) const;
    // Runs a statement; returns the last insert id (or 0), -1 on failure.
    qint64 exec(const QString &sql, const QVariantList &binds = {}) const;
    bool transaction();
    bool commit();

private:
    bool createSchema(QString *error);

    QString m_connectionName;
    QSqlDatabase m_db;
};

} // namespace corvane::devpbx
