#pragma once
// Entry point of the media engine: GStreamer start-up, capture streams,
// device enumeration, the speakerphone switch, the two stream renderers and
// the factory that gives the SIP user agent its per-call media sessions.

#include <corvane/media/MediaStream.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace corvane::sip {
class MediaSessionFactory;
}

namespace corvane::media {

class MediaRenderer;

/// Where a call's outgoing audio comes from.
enum class AudioSource {
    device,  ///< the chosen microphone (MediaEngineOptions::inputDeviceId), else the default
    tone,    ///< a generated sine tone
    file,    ///< an audio file, played in a loop
    echo,    ///< the peer's own audio, sent back
};
QString toString(AudioSource source);

/// Where a call's incoming audio goes.
enum class AudioOutput {
    device,   ///< the chosen speakers (MediaEngineOptions::outputDeviceId), else the default
    discard,  ///< nowhere
};
QString toString(AudioOutput output);

/// Settings of the engine and of every session it creates.
struct MediaEngineOptions {
    /// No sound card is touched: the microphone is replaced by a generated
    /// tone and the speakers by a sink that drops the audio (a file or echo
    /// source stays as chosen). CORVANE_MEDIA_TEST_MODE=1 sets it.
    bool testMode = false;
    AudioSource source = AudioSource::device;
    AudioOutput output = AudioOutput::device;
    /// Frequency of the generated tone (test mode and AudioSource::tone).
    double testToneFrequencyHz = 440.0;
    /// The file AudioSource::file plays.
    QString audioFile;
    /// When not empty, ICE gathers host candidates on these local addresses
    /// only (and never over TCP). CORVANE_ICE_ADDRESSES (comma separated) adds to it.
    QStringList iceAddresses;
    /// Acoustic echo cancellation on real devices, when the platform has it.
    bool echoCancellation = true;
    /// Receive jitter buffer, in milliseconds.
    int jitterBufferLatencyMs = 100;
    /// The microphone and speakers calls open (ids from enumerateDevices);
    /// empty, or a device that is gone when the call starts: the default.
    QString inputDeviceId;
    QString outputDeviceId;

    /// These options with the environment's overrides applied.
    MediaEngineOptions withEnvironment() const;
};

/// One capture or playback device.
struct MediaDeviceInfo {
    QString deviceId;
    QString label;  ///< may be empty
    QString kind;   ///< "audioinput" or "audiooutput"

    bool operator==(const MediaDeviceInfo &) const = default;
};

/// Outcome of opening a capture stream.
struct UserMediaResult {
    std::unique_ptr<MediaStream> stream;  ///< null on failure
    QString error;
};

/// Outcome of the speakerphone switch.
struct SpeakerphoneResult {
    bool ok = false;
    QString error;
};

class MediaEngine : public QObject {
    Q_OBJECT
public:
    /// Starts GStreamer and begins creating the DTLS certificate in the
    /// background, so the first call does not wait for it.
    explicit MediaEngine(const MediaEngineOptions &options = {}, QObject *parent = nullptr);
    ~MediaEngine() override;

    /// The options in force (environment overrides applied).
    const MediaEngineOptions &options() const;

    /// Creates the media of each call; lives as long as the engine.
    corvane::sip::MediaSessionFactory &sessionFactory();

    /// Opens a capture stream. Constraints: {"audio": true, "video": false}
    /// or {"audio": {"deviceId": id}, "video": false}. An empty or unknown id
    /// opens the default input, as browsers do; {"deviceId": {"exact": id}}
    /// fails instead when the device is missing. Video is not supported.
    UserMediaResult getUserMedia(const QVariantMap &constraints);

    /// Inputs ("audioinput") first, then outputs ("audiooutput"), each in the
    /// order the platform gives with its default device first.
    QList<MediaDeviceInfo> enumerateDevices();

    /// The microphone and speakers of the calls set up from now on (ids from
    /// enumerateDevices; empty: the default device). Calls already up keep
    /// the devices they opened.
    void setCallDevices(const QString &inputDeviceId, const QString &outputDeviceId);

    /// Switches the speakerphone route. A desktop has a single output route,
    /// so this records the choice; it fails only when the engine is unusable.
    SpeakerphoneResult setSpeakerphoneOn(bool on);
    bool isSpeakerphoneOn() const;

    MediaRenderer *localRenderer() const;
    MediaRenderer *remoteRenderer() const;

Q_SIGNALS:
    void speakerphoneChanged(bool on);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace corvane::media
