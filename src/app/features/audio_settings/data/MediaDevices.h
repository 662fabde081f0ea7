#pragma once
// What the audio settings need from the media engine: capture streams (the
// permission probe and the microphone test) and the list of devices. The
// notifier talks to this seam; tests put a scripted stand-in in its place.

#include "features/audio_settings/domain/AudioDevicesState.h"

#include <QCoroTask>
#include <QVariantMap>

#include <memory>

namespace corvane {

namespace media {
class MediaEngine;
} // namespace media

/// An open capture stream.
class CaptureStream {
public:
    virtual ~CaptureStream() = default;
    /// Stops every track of the stream.
    virtual void stopTracks() = 0;
    /// Releases the stream and its device.
    virtual void dispose() = 0;
};

class MediaDevices {
public:
    virtual ~MediaDevices() = default;
    /// Opens a capture stream. Constraints: {"audio": true, "video": false} or
    /// {"audio": {"deviceId": id}, "video": false}. Throws AppException when
    /// the stream cannot be opened.
    virtual QCoro::Task<std::unique_ptr<CaptureStream>> getUserMedia(QVariantMap constraints) = 0;
    /// Every capture and playback device, in the engine's order. Throws
    /// AppException when the devices cannot be listed.
    virtual QCoro::Task<QList<AudioDevice>> enumerateDevices() = 0;
};

/// The seam over the WebRTC media engine (the one the calls use).
class EngineMediaDevices : public MediaDevices {
public:
    explicit EngineMediaDevices(std::shared_ptr<media::MediaEngine> engine);
    ~EngineMediaDevices() override;

    QCoro::Task<std::unique_ptr<CaptureStream>> getUserMedia(QVariantMap constraints) override;
    QCoro::Task<QList<AudioDevice>> enumerateDevices() override;

private:
    std::shared_ptr<media::MediaEngine> m_engine;
};

} // namespace corvane
