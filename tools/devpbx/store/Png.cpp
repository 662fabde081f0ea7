/*
 * Builds a complete PNG in memory: the signature, a header chunk, one data chunk with all rows
 * compressed, and an empty end chunk. Every chunk passes through one helper, which adds its length
 * and checksum.
 */
#include "Png.h"

#include <QtEndian>

namespace corvane::devpbx {

namespace {
// Table-driven CRC-32 over the reflected polynomial. The first call fills the table, later ones
// reuse it.
quint32 crc32(const QByteArray &data)
{
    static quint32 table[256];
    static bool ready = false;
    if (!ready) {
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    quint32 c = 0xffffffffu;
    for (const char byte : data)
        c = table[(c ^ quint8(byte)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// The length counts the payload alone, while the checksum covers type and payload. type must have
// four characters; an empty payload still gets a length of 0 and a checksum.
void appendChunk(QByteArray &out, const char *type, const QByteArray &payload)
{
    char len[4];
    qToBigEndian(quint32(payload.size()), len);
    out.append(len, 4);
    const QByteArray body = QByteArray(type, 4) + payload;
    out.append(body);
    char crc[4];
    qToBigEndian(crc32(body), crc);
    out.append(crc, 4);
}

int channel(quint32 color, int shift)
{
    return int((color >> shift) & 0xff);
}
} // namespace

QByteArray makeGradientPng(const PngOptions &o)
{
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    // Bytes 10 to 12 stay zero: deflate, the standard filter method and no interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(o.width), header.data());
    qToBigEndian(quint32(o.height), header.data() + 4);
    header[8] = 8;  // bit depth
    header[9] = 2;  // RGB
    appendChunk(out, "IHDR", header);

    QByteArray raw;
    raw.reserve((o.width * 3 + 1) * o.height);
    for (int y = 0; y < o.height; ++y) {
        raw.append('\0'); // no filter
        // Runs from 0 at the top row to 1 at the bottom, so three rows give 0, 0.5 and 1. A single
        // row takes 0, which avoids dividing by zero.
        const double t = o.height > 1 ? double(y) / (o.height - 1) : 0.0;
        const char rgb[3] = {char(channel(o.topColor, 16) + (channel(o.bottomColor, 16) - channel(o.topColor, 16)) * t),
                             char(channel(o.topColor, 8) + (channel(o.bottomColor, 8) - channel(o.topColor, 8)) * t),
                             char(channel(o.topColor, 0) + (channel(o.bottomColor, 0) - channel(o.topColor, 0)) * t)};
        for (int x = 0; x < o.width; ++x)
            raw.append(rgb, 3);
    }
    // qCompress prefixes the zlib stream with a 4-byte length; PNG wants the bare stream.
    appendChunk(out, "IDAT", qCompress(raw, 9).mid(4));
    appendChunk(out, "IEND", QByteArray());
    return out;
}

} // namespace corvane::devpbx
