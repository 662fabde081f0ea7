#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace corvane::devpbx {

struct MultipartPart {
    QString name;        // form field name
    QString fileName;    // empty for plain fields
    QByteArray contentType;
    QByteArray data;
    bool isFile() const { return !fileName.isEmpty(); }
};

struct MultipartForm {
    QList<MultipartPart> parts;
    QString field(const QString &name) const;
    QList<const MultipartPart *> files() const;
    const MultipartPart *file(const QString &name) const;
};

// The boundary of a "multipart/form-data; boundary=..." content type, or none.
std::optional<QByteArray> multipartBoundary(const QByteArray &contentType);
// Splits a multipart/form-data body; none when it is malformed.
std::optional<MultipartForm> parseMultipart(const QByteArray &body, const QByteArray &boundary);

// Reduces a client-supplied file name to a safe base name: the last path
// segment, only [A-Za-z0-9._-], no leading dots, at most 100 characters.
QString safeBaseName(const QString &fileName);

} // namespace corvane::devpbx
