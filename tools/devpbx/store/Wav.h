#pragma once

#include <QByteArray>

namespace corvane::devpbx {

struct ToneOptions {
    int seconds = 2;
    double frequencyHz = 440.0;
    int sampleRate = 8000;
};

// A mono 16-bit PCM WAV file holding a soft sine tone with short fades.
QByteArray makeToneWav(const ToneOptions &options);

} // namespace corvane::devpbx
