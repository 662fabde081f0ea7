#!/usr/bin/env python3
"""Synthesises the client's five sound assets.

    python3 tools/audio/make-tones.py [output-dir]

Writes ringtone.mp3, ringback.mp3, busy.mp3, ended.mp3 and waiting.mp3 (mono, 44.1 kHz)
into output-dir (default: src/app/assets/audio). The samples are computed
here and encoded with GStreamer's LAME encoder (gst-launch-1.0 with
lamemp3enc, from gstreamer1.0-tools and gstreamer1.0-plugins-good).

Every tone burst fades in and out over a few milliseconds so that no burst
starts or ends with a click, and every looping sound ends in silence so that
the loop seam is inaudible.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import wave

RATE = 44100
BITRATE_KBPS = 64


def silence(seconds):
    return [0.0] * int(round(seconds * RATE))


def tone(freqs, seconds, level, fade=0.008):
    """A sum of sines of equal level, faded in and out over `fade` seconds."""
    n = int(round(seconds * RATE))
    fade_n = max(1, int(fade * RATE))
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(math.sin(2 * math.pi * f * t) for f in freqs) * level
        if i < fade_n:
            v *= 0.5 - 0.5 * math.cos(math.pi * i / fade_n)
        elif i >= n - fade_n:
            v *= 0.5 - 0.5 * math.cos(math.pi * (n - 1 - i) / fade_n)
        out.append(v)
    return out


def warble(low, high, seconds, rate_hz, level):
    """A soft two-tone trill: the pitch alternates between `low` and `high`
    `rate_hz` times a second with short cross-fades, under a bell-like
    envelope (quick attack, gentle decay towards the end of the burst)."""
    n = int(round(seconds * RATE))
    half = RATE / (2 * rate_hz)  # samples per note
    xfade = int(0.006 * RATE)
    phase_low = phase_high = 0.0
    out = []
    for i in range(n):
        phase_low += 2 * math.pi * low / RATE
        phase_high += 2 * math.pi * high / RATE
        pos = i % (2 * half)
        # Weight of the high note: 0 during the low half, 1 during the high half.
        if pos < half:
            w = 0.0 if pos >= xfade else 0.5 + 0.5 * math.cos(math.pi * pos / xfade)
        else:
            p = pos - half
            w = 1.0 if p >= xfade else 0.5 - 0.5 * math.cos(math.pi * p / xfade)
        # A touch of the octave makes the note rounder than a bare sine.
        v_low = math.sin(phase_low) + 0.15 * math.sin(2 * phase_low)
        v_high = math.sin(phase_high) + 0.15 * math.sin(2 * phase_high)
        v = (1 - w) * v_low + w * v_high
        t = i / n
        attack = min(1.0, i / (0.015 * RATE))
        release = min(1.0, (n - 1 - i) / (0.05 * RATE))
        envelope = attack * release * (1.0 - 0.35 * t)
        out.append(v * level * envelope)
    return out


def ringtone():
    # A double ring: two short trills, then a pause; 6 s per loop.
    burst = warble(659.25, 830.61, 0.8, 12.5, 0.55)  # E5 / G#5
    return burst + silence(0.4) + burst + silence(4.0)


def ringback():
    # North-American ringback: 440 + 480 Hz, 2 s on, 4 s off.
    return tone([440.0, 480.0], 2.0, 0.3) + silence(4.0)


def busy():
    # North-American busy: 480 + 620 Hz, 0.5 s on, 0.5 s off, four cycles.
    cycle = tone([480.0, 620.0], 0.5, 0.3) + silence(0.5)
    return cycle * 4


def ended():
    # Two descending beeps (A5 then E5).
    return (silence(0.05) + tone([880.0], 0.16, 0.45, fade=0.01) + silence(0.06)
            + tone([659.25], 0.26, 0.45, fade=0.02) + silence(0.15))


def waiting():
    # Call waiting: two soft 440 Hz beeps, then quiet; 10 s per loop, so a
    # second caller is announced without drowning the call in progress.
    beep = tone([440.0], 0.3, 0.18, fade=0.015)
    return beep + silence(0.2) + beep + silence(9.2)


def write_wav(path, samples):
    peak = max(1e-9, max(abs(s) for s in samples))
    if peak > 0.99:
        raise SystemExit(f"{path}: samples clip (peak {peak:.2f})")
    frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


def encode(wav_path, mp3_path):
    subprocess.run(
        ["gst-launch-1.0", "-q",
         "filesrc", f"location={wav_path}", "!", "wavparse", "!", "audioconvert", "!",
         "audio/x-raw,channels=1", "!",
         "lamemp3enc", "target=bitrate", "cbr=true", f"bitrate={BITRATE_KBPS}", "!",
         "filesink", f"location={mp3_path}"],
        check=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    default_out = os.path.normpath(os.path.join(here, "..", "..", "src", "app", "assets", "audio"))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else default_out
    os.makedirs(out_dir, exist_ok=True)
    sounds = {"ringtone": ringtone, "ringback": ringback, "busy": busy, "ended": ended, "waiting": waiting}
    only = sys.argv[2:]  # names to write; all when none are given
    sounds = {name: make for name, make in sounds.items() if not only or name in only}
    with tempfile.TemporaryDirectory() as tmp:
        for name, make in sounds.items():
            wav_path = os.path.join(tmp, name + ".wav")
            mp3_path = os.path.join(out_dir, name + ".mp3")
            samples = make()
            write_wav(wav_path, samples)
            encode(wav_path, mp3_path)
            print(f"{mp3_path}: {len(samples) / RATE:.2f} s, {os.path.getsize(mp3_path)} bytes")


if __name__ == "__main__":
    main()
