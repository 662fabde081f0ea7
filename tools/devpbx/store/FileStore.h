#pragma once

#include <QByteArray>
#include <QString>

namespace corvane::devpbx {

// Uploaded and generated files under one root directory, addressed by
// public paths of the form "/storage/<subdir>/<name>".
class FileStore
{
public:
    explicit FileStore(QString root) : m_root(std::move(root)) {}

    // Stores data under a random prefix and a safe base name; returns the
    // public path, or empty on failure.
    QString store(const QString &subdir, const QString &originalName, const QByteArray &data) const;
    // The file on disk for a public path, or empty unless it is a file inside the root.
    QString diskPathOf(const QString &storagePath) const;
    const QString &root() const { return m_root; }

private:
    QString m_root;
};

} // namespace corvane::devpbx
