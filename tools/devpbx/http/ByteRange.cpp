/*
 * Answers a request with the whole data or with the one slice its Range header names. A missing
 * header, another unit, several ranges or a spec without a dash falls back to the full 200
 * response. A range that is read but does not fit the data gives 416.
 */
#include "ByteRange.h"

namespace corvane::devpbx {

HttpResponse byteRangeResponse(const HttpRequest &request, const QByteArray &contentType, const QByteArray &data)
{
    const QByteArray range = request.header("range").trimmed();
    HttpResponse whole = HttpResponse::bytes(200, contentType, data);
    whole.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    if (range.isEmpty() || !range.startsWith("bytes=") || range.contains(','))
        return whole;
    const QByteArray byteSpec = range.mid(6);
    const qsizetype dash = byteSpec.indexOf('-');
    if (dash < 0)
        return whole;
    const qint64 size = data.size();
    bool okStart = true, okEnd = true;
    // The preset end serves the open form: for 1000 bytes, "900-" gives 900 to 999.
    qint64 start = 0, end = size - 1;
    if (dash == 0) { // "-N": the last N bytes
        const qint64 suffix = byteSpec.mid(1).toLongLong(&okEnd);
        // With 1000 bytes, "-200" starts at 800. A suffix longer than the data starts at 0, and
        // "-0" starts at size and is refused below.
        start = std::max<qint64>(0, size - suffix);
    } else {
        start = byteSpec.left(dash).toLongLong(&okStart);
        // An end past the data is clipped, so "0-4999" of 1000 bytes becomes 0 to 999.
        if (dash + 1 < byteSpec.size())
            end = std::min(size - 1, byteSpec.mid(dash + 1).toLongLong(&okEnd));
    }
    // With empty data size is 0, so no start passes and the answer is 416.
    if (!okStart || !okEnd || start < 0 || start >= size || end < start) {
        HttpResponse r = HttpResponse::error(416, QStringLiteral("Requested range not satisfiable"));
        r.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)));
        return r;
    }
    // Both ends are inclusive, hence the + 1: 800 to 999 is 200 bytes.
    HttpResponse part = HttpResponse::bytes(206, contentType, data.mid(start, end - start + 1));
    part.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
    part.headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(start) + '-'
                                                                  + QByteArray::number(end) + '/' + QByteArray::number(size)));
    return part;
}

} // namespace corvane::devpbx
