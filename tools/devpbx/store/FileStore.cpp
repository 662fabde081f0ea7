/*
 * Turns bytes into files below one root and hands back public paths, and turns such a path back
 * into a disk path. Both directions report failure with an empty string.
 */
#include "FileStore.h"

#include "auth/Passwords.h"
#include "http/Multipart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace corvane::devpbx {

QString FileStore::store(const QString &subdir, const QString &originalName, const QByteArray &data) const
{
    const QString name = randomToken(9) + QLatin1Char('-') + safeBaseName(originalName);
    QDir dir(m_root);
    if (!dir.mkpath(subdir))
        return {};
    QFile file(dir.filePath(subdir + QLatin1Char('/') + name));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
        return {};
    return QStringLiteral("/storage/%1/%2").arg(subdir, name);
}

QString FileStore::diskPathOf(const QString &storagePath) const
{
    if (!storagePath.startsWith(QLatin1String("/storage/")))
        return {};
    const QString root = QDir(m_root).canonicalPath();
    // mid(9) drops the nine characters of "/storage/". The canonical path has ".." and links
    // resolved, and is empty for a missing file; the slash added below keeps root "/a/b" from
    // matching "/a/bc/x".
    const QFileInfo info(QDir(m_root).filePath(storagePath.mid(9)));
    const QString candidate = info.canonicalFilePath();
    if (root.isEmpty() || candidate.isEmpty() || !info.isFile() || !candidate.startsWith(root + QLatin1Char('/')))
        return {};
    return candidate;
}

} // namespace corvane::devpbx
