#pragma once
// Plays the ringtone of incoming calls and the ringback of outgoing calls on
// one audio player. Requests are numbered: a play() that an newer play() or
// stop() overtook while it was waiting gives up, so the last request wins.

#include "core/audio/AudioPlayer.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

/// `waiting`: the soft call-waiting beeps played while another call is up.
enum class RingtoneType { incoming, outgoing, busy, ended, waiting };

QString toString(RingtoneType type);
/// "assets/audio/ringtone.mp3" and so on.
QString ringtoneAsset(RingtoneType type);
bool ringtoneLoops(RingtoneType type);
/// The tones of a call (ringback, waiting, busy, ended) sound where the call
/// does; the ringtone of an incoming call rings on the default output, so it
/// is heard with the headset off.
bool playsOnCallDevice(RingtoneType type);

class RingtoneService : public QObject {
    Q_OBJECT
public:
    /// `callOutputDevice`: the speakers calls use (the audio settings'
    /// choice, empty for the default); none: everything plays on the default.
    explicit RingtoneService(std::unique_ptr<AudioPlayer> player, std::function<QString()> callOutputDevice = {},
                             QObject *parent = nullptr);
    ~RingtoneService() override;

    QCoro::Task<> play(RingtoneType type);
    QCoro::Task<> stop();
    /// Releases the player (the container drops the service).
    void dispose();

    bool isPlaying() const;
    std::optional<RingtoneType> currentType() const { return m_currentType; }
    AudioPlayer *player() const { return m_player.get(); }

private:
    std::unique_ptr<AudioPlayer> m_player;
    std::function<QString()> m_callOutputDevice;
    std::optional<RingtoneType> m_currentType;
    quint64 m_requests = 0;
};

} // namespace corvane
