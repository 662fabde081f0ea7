/*
 * Parses multipart/form-data bodies and gives access to their fields and files. A caller first
 * takes the boundary from the Content-Type header with multipartBoundary, then passes it with the
 * body to parseMultipart, and reads the parts through the MultipartForm lookups. Parsing is all or
 * nothing: a malformed or cut-off body gives nullopt, not a partial form. safeBaseName separately
 * reduces a file name to a plain last component.
 */
#include "Multipart.h"

#include <QRegularExpression>

namespace corvane::devpbx {

// The first non-file part with the name wins. A missing field and an empty one both read as empty.
QString MultipartForm::field(const QString &name) const
{
    for (const MultipartPart &p : parts) {
        if (!p.isFile() && p.name == name)
            return QString::fromUtf8(p.data);
    }
    return {};
}

// The pointers refer into parts, so they hold only while this form lives and its parts are
// unchanged. The same goes for file().
QList<const MultipartPart *> MultipartForm::files() const
{
    QList<const MultipartPart *> out;
    for (const MultipartPart &p : parts) {
        if (p.isFile())
            out << &p;
    }
    return out;
}

const MultipartPart *MultipartForm::file(const QString &name) const
{
    for (const MultipartPart &p : parts) {
        if (p.isFile() && p.name == name)
            return &p;
    }
    return nullptr;
}

std::optional<QByteArray> multipartBoundary(const QByteArray &contentType)
{
    const QList<QByteArray> pieces = contentType.split(';');
    if (pieces.isEmpty() || pieces.first().trimmed().toLower() != "multipart/form-data")
        return std::nullopt;
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QByteArray p = pieces[i].trimmed();
        // Only the comparison uses lower case. The value is cut from the original text, as
        // boundaries are case-sensitive.
        if (p.toLower().startsWith("boundary=")) {
            QByteArray b = p.mid(9);
            if (b.size() >= 2 && b.startsWith('"') && b.endsWith('"'))
                b = b.mid(1, b.size() - 2);
            // An empty or overlong boundary is passed over, which ends in nullopt unless a later
            // parameter fits.
            if (!b.isEmpty() && b.size() <= 200)
                return b;
        }
    }
    return std::nullopt;
}

namespace {
// Value of a parameter such as name="x" in a Content-Disposition header.
QString dispositionParam(const QByteArray &header, const QByteArray &key)
{
    const QByteArray needle = key + '=';
    qsizetype pos = 0;
    while ((pos = header.indexOf(needle, pos)) >= 0) {
        // Make sure we hit "name=" and not "filename=".
        if (pos > 0 && header[pos - 1] != ' ' && header[pos - 1] != ';') {
            pos += needle.size();
            continue;
        }
        qsizetype start = pos + needle.size();
        if (start < header.size() && header[start] == '"') {
            // A quoted value may contain ';', so it runs to the closing quote. Without that quote
            // the parameter counts as missing.
            const qsizetype end = header.indexOf('"', start + 1);
            if (end < 0)
                return {};
            return QString::fromUtf8(header.mid(start + 1, end - start - 1));
        }
        qsizetype end = header.indexOf(';', start);
        if (end < 0)
            end = header.size();
        return QString::fromUtf8(header.mid(start, end - start).trimmed());
    }
    return {};
}
} // namespace

std::optional<MultipartForm> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    const QByteArray delimiter = "--" + boundary;
    MultipartForm form;
    // Text before the first delimiter is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return std::nullopt;
    while (true) {
        // At the top of each pass pos is at the "--" of a delimiter, and what follows the
        // delimiter tells whether another part comes.
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return form; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0)
            return std::nullopt;
        // The next delimiter line: "\r\n--boundary" followed by CRLF or "--".
        qsizetype next = headEnd + 4 - 2;
        // Each search starts two bytes after the last position, so the first one starts at headEnd
        // + 4, the first data byte. That way a part with no data is found too.
        while (true) {
            next = body.indexOf("\r\n" + delimiter, next + 2);
            if (next < 0)
                return std::nullopt;
            const QByteArray after = body.mid(next + 2 + delimiter.size(), 2);
            // Data may hold a line that merely begins like the delimiter. With boundary "ab",
            // "--abc" is followed by neither ending, so the search goes on.
            if (after == "\r\n" || after == "--")
                break;
        }
        MultipartPart part;
        for (const QByteArray &line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray key = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                part.name = dispositionParam(value, "name");
                part.fileName = dispositionParam(value, "filename");
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        // The CRLF before the delimiter is not part of the data. With headEnd 100 and next 150,
        // the data is the 46 bytes from 104 to 149.
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        form.parts << part;
        // Steps over that CRLF, so pos is at the "--" again for the next pass.
        pos = next + 2;
    }
}

QString safeBaseName(const QString &fileName)
{
    QString base = fileName;
    // Both separators count on any platform, since the name may come from a client on another
    // system.
    const qsizetype slash = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (slash >= 0)
        base = base.mid(slash + 1);
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    base.replace(unsafe, QStringLiteral("_"));
    // Leading dots go after the path is cut: "../../.env" becomes ".env" and then "env". A name of
    // dots alone ends up empty and is returned as "file".
    while (base.startsWith(QLatin1Char('.')))
        base.remove(0, 1);
    if (base.size() > 100)
        base = base.right(100);
    return base.isEmpty() ? QStringLiteral("file") : base;
}

} // namespace corvane::devpbx
