/*
 * Builds a complete WAV file in memory: a 44-byte header written field by field in little-endian
 * order, then the samples of a faded sine.
 */
#include "Wav.h"

#include <QtEndian>

#include <cmath>

namespace corvane::devpbx {

namespace {
void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
} // namespace

QByteArray makeToneWav(const ToneOptions &o)
{
    // Anything below one second counts as one. The defaults give 2 * 8000 = 16000 samples, thus
    // 32000 data bytes.
    const int samples = std::max(1, o.seconds) * o.sampleRate;
    const quint32 dataBytes = quint32(samples) * 2;
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    out.append("RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    put32(out, 36 + dataBytes);
    out.append("WAVEfmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, quint32(o.sampleRate));
    put32(out, quint32(o.sampleRate) * 2);
    put16(out, 2);
    put16(out, 16);
    out.append("data");
    put32(out, dataBytes);
    // Written in place, the sine by the two-term recurrence
    // s[n] = 2cos(w)s[n-1] - s[n-2]: the demo seed makes dozens of these.
    const qsizetype header = out.size();
    out.resize(header + qsizetype(dataBytes));
    char *p = out.data() + header;
    // A twentieth of a second, 400 samples at 8000 Hz; the minimum of 1 keeps the divisions below
    // valid.
    const int fade = std::max(1, o.sampleRate / 20);
    const double w = 2.0 * M_PI * o.frequencyHz / o.sampleRate;
    const double k = 2.0 * std::cos(w);
    // The recurrence needs two starting values: s[-1] = sin(-w) and s[0] = 0.
    double previous = std::sin(-w);
    double current = 0.0;
    for (int i = 0; i < samples; ++i) {
        double gain = 0.25;
        if (i < fade)
            gain *= double(i) / fade;
        else if (samples - i < fade)
            gain *= double(samples - i) / fade;
        qToLittleEndian(quint16(qint16(current * gain * 32767.0)), p + 2 * qsizetype(i));
        const double next = k * current - previous;
        previous = current;
        current = next;
    }
    return out;
}

} // namespace corvane::devpbx
