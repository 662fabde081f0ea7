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
    const int samples = std::max(1, o.seconds) * o.sampleRate;
    const quint32 dataBytes = quint32(samples) * 2;
    QByteArray out;
    out.reserve(int(44 + dataBytes));
    out.append("RIFF");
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
    const int fade = o.sampleRate / 20;
    for (int i = 0; i < samples; ++i) {
        double gain = 0.25;
        if (i < fade)
            gain *= double(i) / fade;
        else if (samples - i < fade)
            gain *= double(samples - i) / fade;
        const double value = std::sin(2.0 * M_PI * o.frequencyHz * i / o.sampleRate) * gain;
        put16(out, quint16(qint16(value * 32767.0)));
    }
    return out;
}

} // namespace corvane::devpbx
