#pragma once
// Lists the microphones and speakers, remembers the chosen ones and runs the
// speaker and microphone tests of the audio settings screen. No operation
// throws: failures are logged, and a failed device listing keeps its text in
// the state.

#include "core/audio/AudioPlayer.h"
#include "core/platform/StateNotifier.h"
#include "features/audio_settings/data/MediaDevices.h"
#include "features/audio_settings/domain/AudioDevicesState.h"

#include <QCoroTask>
#include <QTimer>

#include <functional>
#include <memory>

namespace corvane {

struct AudioDevicesOptions {
    /// The first listing runs this long after the notifier is built
    /// (negative: never on its own).
    int initialLoadDelayMs = 500;
    /// How often the microphone test shows the measured level.
    int micLevelIntervalMs = 100;
};

class AudioDevicesNotifier : public StateNotifier<AudioDevicesState> {
    Q_OBJECT
public:
    /// The sound of the speaker test.
    static inline const QString speakerTestAsset = QStringLiteral("assets/audio/ringtone.mp3");

    AudioDevicesNotifier(std::shared_ptr<MediaDevices> media, std::unique_ptr<AudioPlayer> player,
                         AudioDevicesOptions options, QObject *parent = nullptr);
    ~AudioDevicesNotifier() override;

    /// Asks for capture permission, lists the devices and keeps or fixes the
    /// selections.
    QCoro::Task<> loadDevices();
    /// Chooses the microphone; a running microphone test restarts on it, and
    /// the calls set up from now on open it.
    QCoro::Task<> setInputDevice(QString id);
    /// Chooses the speakers; a running speaker test restarts, and the calls
    /// set up from now on play through them (the test sound does not).
    QCoro::Task<> setOutputDevice(QString id);
    /// Loops the test sound until stopped.
    QCoro::Task<> startSpeakerTest();
    QCoro::Task<> stopSpeakerTest();
    /// Opens the selected microphone and shows its measured level until stopped.
    QCoro::Task<> startMicTest();
    void stopMicTest();

    /// Ends the microphone test and releases the player (the container drops
    /// the notifier). Nothing starts afterwards.
    void dispose();

private:
    void setTestingSpeakers(bool testing);
    void onMicTick();
    /// Hands the selections to the media engine for the next calls.
    void applyToCalls();

    std::shared_ptr<MediaDevices> m_media;
    std::unique_ptr<AudioPlayer> m_player;
    AudioDevicesOptions m_options;
    std::unique_ptr<CaptureStream> m_micStream;
    std::unique_ptr<QTimer> m_micTimer;
    quint64 m_loadSerial = 0;     ///< the newest listing publishes, older ones give up
    quint64 m_micRequest = 0;     ///< moved on by every start and stop of the microphone test
    quint64 m_speakerRequest = 0; ///< moved on by every start and stop of the speaker test
    bool m_micStarting = false;
    bool m_disposed = false;
};

} // namespace corvane
