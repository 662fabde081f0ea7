/*
 * Runs three strands of asynchronous work over one published state: the device listing, the
 * speaker test and the microphone test. Each strand takes a number from its own counter when it
 * begins and compares it after waiting; a mismatch means something newer has replaced it, so it
 * gives up. The QPointer is checked first because the notifier may be destroyed while a coroutine
 * is suspended. A new device choice is published, handed to the engine, and then restarts the test
 * running on it. dispose() moves all three counters on, which ends pending work.
 */
#include "features/audio_settings/domain/AudioDevicesNotifier.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"

#include <QPointer>
#include <QTime>

#include <algorithm>

namespace corvane {

namespace {

const QString kAudioInput = QStringLiteral("audioinput");
const QString kAudioOutput = QStringLiteral("audiooutput");

void info(const QString &text) { qCInfo(lcSip).noquote() << text; }
void warn(const QString &text) { qCWarning(lcSip).noquote() << text; }

// Takes the owner's pointer by reference and leaves it null, so releasing twice or releasing an
// empty pointer is harmless.
void release(std::unique_ptr<CaptureStream> &stream) {
    if (!stream)
        return;
    stream->stopTracks();
    stream->dispose();
    stream.reset();
}

} // namespace

AudioDevicesNotifier::AudioDevicesNotifier(std::shared_ptr<MediaDevices> media, std::unique_ptr<AudioPlayer> player,
                                           AudioDevicesOptions options, QObject *parent)
    : StateNotifier(AudioDevicesState{}, parent), m_media(std::move(media)), m_player(std::move(player)),
      m_options(std::move(options)) {
    // The devices the calls use are the selection the screen shows first
    // (the notifier lives only while a screen shows it; the engine keeps the
    // choice in between).
    const CallDevices used = m_media->callDevices();
    // An empty id stands for the default device, so it leaves the selection unset instead of
    // storing an empty string.
    update([&used](AudioDevicesState &s) {
        if (!used.inputId.isEmpty())
            s.selectedInputId = used.inputId;
        if (!used.outputId.isEmpty())
            s.selectedOutputId = used.outputId;
    });
    // A delay of 0 still waits for the event loop. Destroying the notifier cancels the timer,
    // while the m_disposed check covers the time between dispose() and destruction.
    if (m_options.initialLoadDelayMs >= 0) {
        QTimer::singleShot(m_options.initialLoadDelayMs, this, [this] {
            if (!m_disposed)
                loadDevices();
        });
    }
}

AudioDevicesNotifier::~AudioDevicesNotifier() { dispose(); }

void AudioDevicesNotifier::setTestingSpeakers(bool testing) {
    update([testing](AudioDevicesState &s) {
        s.isTestingSpeakers = testing;
        s.error.reset();
    });
}

QCoro::Task<> AudioDevicesNotifier::loadDevices() {
    if (m_disposed)
        co_return;
    // With two overlapping calls numbered 1 and 2, the first sees 1 != 2 after its wait and leaves
    // the state to the second, which also clears isLoading.
    const quint64 load = ++m_loadSerial;
    update([](AudioDevicesState &s) {
        s.isLoading = true;
        s.error.reset();
    });
    QPointer<AudioDevicesNotifier> self(this);
    // This copy keeps the device source alive across the waits even if the notifier is destroyed
    // meanwhile.
    const std::shared_ptr<MediaDevices> media = m_media;

    // Asking for a capture stream once makes the platform grant access (and
    // label the devices); the stream itself is not needed.
    try {
        const QVariantMap probe{{QStringLiteral("audio"), true}, {QStringLiteral("video"), false}};
        std::unique_ptr<CaptureStream> stream = co_await media->getUserMedia(probe);
        release(stream);
    } catch (...) {
        // A failed probe does not end the load: the devices are still listed, and only a failure
        // there reaches the state.
        warn(QStringLiteral("Initial permission check failed: ") + ErrorHandler::describe(std::current_exception()));
    }
    if (!self || load != m_loadSerial)
        co_return;

    try {
        const QList<AudioDevice> devices = co_await media->enumerateDevices();
        if (!self || load != m_loadSerial)
            co_return;
        QList<AudioDevice> inputs;
        QList<AudioDevice> outputs;
        for (const AudioDevice &device : devices) {
            if (device.kind == kAudioInput)
                inputs.append(device);
            else if (device.kind == kAudioOutput)
                outputs.append(device);
        }
        info(QStringLiteral("Found %1 input devices").arg(inputs.size()));
        info(QStringLiteral("Found %1 output devices").arg(outputs.size()));
        // Lists, selections and the loading flag change in one update, so listeners do not see new
        // devices beside a selection that was not yet reconciled.
        update([&](AudioDevicesState &s) {
            s.inputDevices = inputs;
            s.outputDevices = outputs;
            s.selectedInputId = reconcileSelection(s.selectedInputId, inputs);
            s.selectedOutputId = reconcileSelection(s.selectedOutputId, outputs);
            s.isLoading = false;
            s.error.reset();
        });
        // Reconciling may have replaced a vanished device, so the engine is told again.
        applyToCalls();
    } catch (...) {
        const QString text = ErrorHandler::describe(std::current_exception());
        if (!self || load != m_loadSerial)
            co_return;
        warn(QStringLiteral("Failed to load audio devices: ") + text);
        update([&text](AudioDevicesState &s) {
            s.isLoading = false;
            s.error = text;
        });
    }
}

// An unset selection is passed as an empty id, meaning the default device.
void AudioDevicesNotifier::applyToCalls() {
    m_media->setCallDevices({state().selectedInputId.value_or(QString()), state().selectedOutputId.value_or(QString())});
}

QCoro::Task<> AudioDevicesNotifier::setInputDevice(QString id) {
    if (m_disposed || state().selectedInputId == id)
        co_return;
    update([&id](AudioDevicesState &s) {
        s.selectedInputId = id;
        s.error.reset();
    });
    info(QStringLiteral("Selected input device: ") + id);
    applyToCalls();
    // m_micStarting counts as running too, otherwise a device still being opened would go on to be
    // tested after the choice changed. stopMicTest() must come first: it clears both flags that
    // make startMicTest() return early.
    if (state().isTestingMic || m_micStarting) {
        stopMicTest();
        co_await startMicTest();
    }
}

QCoro::Task<> AudioDevicesNotifier::setOutputDevice(QString id) {
    if (m_disposed || state().selectedOutputId == id)
        co_return;
    update([&id](AudioDevicesState &s) {
        s.selectedOutputId = id;
        s.error.reset();
    });
    info(QStringLiteral("Selected output device: ") + id);
    applyToCalls();
    if (state().isTestingSpeakers) {
        QPointer<AudioDevicesNotifier> self(this);
        // The stop has to finish first, because startSpeakerTest() returns while isTestingSpeakers
        // is still set.
        co_await stopSpeakerTest();
        if (!self)
            co_return;
        co_await startSpeakerTest();
    }
}

QCoro::Task<> AudioDevicesNotifier::startSpeakerTest() {
    if (m_disposed || state().isTestingSpeakers)
        co_return;
    const quint64 request = ++m_speakerRequest;
    // The flag is set before the sound is prepared, so a second start is refused and a stop is
    // possible during preparation.
    setTestingSpeakers(true);
    QPointer<AudioDevicesNotifier> self(this);
    AudioPlayer *player = m_player.get();
    // A stop (or a release) while the sound is being prepared wins: the
    // remaining steps are skipped, so nothing plays after it.
    auto overtaken = [&] { return !self || request != m_speakerRequest || m_disposed; };
    try {
        co_await player->setAsset(speakerTestAsset);
        if (overtaken())
            co_return;
        co_await player->setLooping(true);
        if (overtaken())
            co_return;
        co_await player->play();
    } catch (...) {
        const QString text = ErrorHandler::describe(std::current_exception());
        if (!self)
            co_return;
        warn(QStringLiteral("Failed to start speaker test: ") + text);
        // Only the current request may clear the flag; an overtaken one would switch off the
        // display of a newer test.
        if (request == m_speakerRequest)
            setTestingSpeakers(false);
    }
}

QCoro::Task<> AudioDevicesNotifier::stopSpeakerTest() {
    if (m_disposed)
        co_return;
    // Moved on before the wait, so a start still preparing its sound is cancelled at once, even if
    // stopping the player fails.
    ++m_speakerRequest;
    QPointer<AudioDevicesNotifier> self(this);
    try {
        co_await m_player->stop();
    } catch (...) {
        warn(QStringLiteral("Failed to stop speaker test: ") + ErrorHandler::describe(std::current_exception()));
    }
    if (self)
        setTestingSpeakers(false);
}

QCoro::Task<> AudioDevicesNotifier::startMicTest() {
    if (m_disposed || state().isTestingMic || m_micStarting)
        co_return;
    const quint64 request = ++m_micRequest;
    // Bars a second start while the device opens, since isTestingMic is set only once a stream has
    // arrived.
    m_micStarting = true;
    // Without a selection the deviceId key is still sent, holding an invalid QVariant.
    const QVariant deviceId = state().selectedInputId ? QVariant(*state().selectedInputId) : QVariant();
    const QVariantMap audio{{QStringLiteral("deviceId"), deviceId}};
    const QVariantMap constraints{{QStringLiteral("audio"), audio}, {QStringLiteral("video"), false}};
    QPointer<AudioDevicesNotifier> self(this);
    const std::shared_ptr<MediaDevices> media = m_media;

    std::unique_ptr<CaptureStream> stream;
    QString failure;
    try {
        stream = co_await media->getUserMedia(constraints);
    } catch (...) {
        failure = ErrorHandler::describe(std::current_exception());
    }
    // m_micStarting is left alone here: the stop or dispose() that moved the counter has already
    // cleared it, and it may now belong to a newer start.
    if (!self || request != m_micRequest || m_disposed) {
        // Stopped, restarted or released while the device was opening.
        release(stream);
        co_return;
    }
    m_micStarting = false;
    // A failed start is only logged; the published error is cleared, not set.
    if (!stream) {
        warn(QStringLiteral("Failed to start mic test: ") +
             (failure.isEmpty() ? QStringLiteral("no capture stream") : failure));
        update([](AudioDevicesState &s) {
            s.isTestingMic = false;
            s.error.reset();
        });
        co_return;
    }
    m_micStream = std::move(stream);
    update([](AudioDevicesState &s) {
        s.isTestingMic = true;
        s.error.reset();
    });
    m_micTimer = std::make_unique<QTimer>();
    m_micTimer->setInterval(m_options.micLevelIntervalMs);
    connect(m_micTimer.get(), &QTimer::timeout, this, &AudioDevicesNotifier::onMicTick);
    m_micTimer->start();
}

void AudioDevicesNotifier::onMicTick() {
    // The level of the captured sound, so that a silent or wrong microphone
    // shows as such.
    const double level = m_micStream ? std::clamp(m_micStream->level(), 0.0, 1.0) : 0.0;
    update([level](AudioDevicesState &s) {
        s.micLevel = level;
        s.error.reset();
    });
}

// Also cancels a start whose device is still opening: the moved counter makes it release its
// stream on arrival. The timer goes before the stream it samples.
void AudioDevicesNotifier::stopMicTest() {
    ++m_micRequest;
    m_micStarting = false;
    m_micTimer.reset();
    release(m_micStream);
    if (!m_disposed)
        update([](AudioDevicesState &s) {
            s.isTestingMic = false;
            s.micLevel = 0.0;
            s.error.reset();
        });
}

// Runs once, although both the provider's dispose hook and the destructor call it.
void AudioDevicesNotifier::dispose() {
    if (m_disposed)
        return;
    // Nothing is published any more: the container is letting go of us.
    m_disposed = true;
    // Suspended listings and test starts find their numbers outdated when they resume, and publish
    // nothing.
    ++m_micRequest;
    ++m_speakerRequest;
    ++m_loadSerial;
    m_micStarting = false;
    m_micTimer.reset();
    release(m_micStream);
    if (m_player)
        m_player->release();
}

} // namespace corvane
