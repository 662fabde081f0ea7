#pragma once
// Sources and sinks of call and capture audio: real devices in the client,
// a generated tone and fake sinks in test mode.

#include <corvane/media/MediaEngine.h>

#include <gst/gst.h>

namespace corvane::media::detail {

/// Echo cancellation pair: the capture bin's webrtcdsp reads the far end's
/// audio from the playback bin's webrtcechoprobe of the same name.
bool echoCancellationAvailable(const MediaEngineOptions &options);

/// Where a bin takes its audio from or sends it to.
struct AudioEndpoint {
    GstDevice *device = nullptr;  ///< capture or playback device; null: the default
    QString channel;              ///< in-process channel (interaudiosrc/-sink) instead of a device
    QString echoProbe;            ///< names the probe webrtcdsp reads; empty: no echo cancellation
    /// The probe itself, made up front: webrtcdsp finds it by name only once
    /// it exists, and the capture starts before the peer's audio arrives.
    GstElement *echoProbeElement = nullptr;
};

/// Bin with one "src" pad of raw audio: the channel when given, else the
/// test tone (test mode or AudioSource::tone), else the input device.
GstElement *makeCaptureBin(const MediaEngineOptions &options, const AudioEndpoint &from, QString *error);

/// Bin with one "sink" pad of raw audio: the channel when given, else a sink
/// that drops it (test mode or AudioOutput::discard), else the speakers
/// (`to.device`, or the default ones).
GstElement *makePlaybackBin(const MediaEngineOptions &options, const AudioEndpoint &to, QString *error);

/// A pipeline playing `path` in a loop into the in-process `channel`. It is
/// returned stopped; the caller starts it and owns it.
GstElement *makeFilePlayer(const QString &path, const QString &channel, QString *error);

/// The microphone and speakers a call opens (new references; null: the
/// default device): the input only for AudioSource::device, the output only
/// for AudioOutput::device, neither in test mode. A chosen device that is
/// gone is logged and the default is used, as browsers do.
GstDevice *findCallInput(const MediaEngineOptions &options);
GstDevice *findCallOutput(const MediaEngineOptions &options);

/// Adds the elements to `bin` and links them in order. False on failure.
bool addChain(GstBin *bin, std::initializer_list<GstElement *> chain);

} // namespace corvane::media::detail
