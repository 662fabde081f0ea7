#pragma once
// Plays the application's own sound assets (ringtones, test sounds): load an
// asset, loop it or not, play, stop, tell whether it plays, release. Every
// step that may wait is a task, so callers can check after each wait whether
// a newer request has overtaken them.

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace corvane {

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Loads an asset path such as "assets/audio/ringtone.mp3"; throws
    /// AppException when it cannot be loaded.
    virtual QCoro::Task<> setAsset(QString assetPath) = 0;
    virtual QCoro::Task<> setLooping(bool looping) = 0;
    virtual QCoro::Task<> play() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual bool isPlaying() const = 0;
    /// The speakers the next play() uses: a device id as the media engine
    /// lists it; empty, or a device that is gone, gives the default output.
    virtual void setOutputDevice(const QString &deviceId) { Q_UNUSED(deviceId); }
    /// Frees the decoder and output; the player may be loaded again afterwards.
    virtual void release() = 0;
};

using AudioPlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

/// The player over Qt Multimedia. Asset paths resolve through `resolve`
/// (normally EnvConfig::resolveAsset).
class MediaAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    explicit MediaAudioPlayer(std::function<QString(const QString &)> resolve, QObject *parent = nullptr);
    ~MediaAudioPlayer() override;

    QCoro::Task<> setAsset(QString assetPath) override;
    QCoro::Task<> setLooping(bool looping) override;
    QCoro::Task<> play() override;
    QCoro::Task<> stop() override;
    bool isPlaying() const override;
    void setOutputDevice(const QString &deviceId) override;
    void release() override;

private:
    void ensurePlayer();
    void applyOutputDevice();

    std::function<QString(const QString &)> m_resolve;
    QPointer<QMediaPlayer> m_player;
    QPointer<QAudioOutput> m_output;
    bool m_looping = false;
    QString m_outputDeviceId;
};

} // namespace corvane
