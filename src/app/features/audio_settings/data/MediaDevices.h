#pragma once
// What the audio settings need from the media engine: capture streams (the
// permission probe and the microphone test), the list of devices and the
// microphone and speakers that calls open. The notifier talks to this seam;
// tests put a scripted stand-in in its place.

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
    /// The input level measured from the captured sound, 0.0 (silence, at
    /// or below -60 dBFS) to 1.0 (full scale).
    virtual double level() const = 0;
};

/// The microphone and speakers calls open; an empty id is the default device.
struct CallDevices {
    QString inputId;
    QString outputId;

    bool operator==(const CallDevices &) const = default;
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
    /// The devices the calls set up from now on open.
    virtual void setCallDevices(const CallDevices &devices) = 0;
    virtual CallDevices callDevices() const = 0;
};

/// The seam over the WebRTC media engine (the one the calls use).
class EngineMediaDevices : public MediaDevices {
public:
    explicit EngineMediaDevices(std::shared_ptr<media::MediaEngine> engine);
    ~EngineMediaDevices() override;

    QCoro::Task<std::unique_ptr<CaptureStream>> getUserMedia(QVariantMap constraints) override;
    QCoro::Task<QList<AudioDevice>> enumerateDevices() override;
    void setCallDevices(const CallDevices &devices) override;
    CallDevices callDevices() const override;

private:
    std::shared_ptr<media::MediaEngine> m_engine;
};

} // namespace corvane
