#pragma once
// One voicemail's player: fetches the audio with the user's token, then play
// and pause, a position slider that seeks, elapsed and total time and the
// playback speed. A download that is done quickly plays from memory; a slow
// one starts playing from the stream while the rest arrives, and moves to
// memory when the user seeks (once the rest is there). A connection that
// drops is resumed once from where it stopped; every other failure shows
// "Failed to load audio" with what went wrong. One player plays at a time in
// the process.

#include "features/voicemail/domain/VoicemailsNotifier.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QAudioOutput;
class QMediaPlayer;
class QNetworkReply;

namespace corvane {

class AudioStreamDevice;
class DioClient;

class VoicemailPlayerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the voicemail views")
    Q_PROPERTY(qint64 voicemailId READ voicemailId CONSTANT)
    /// True while the audio source is being set up.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    /// "" or "Failed to load audio".
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    /// What went wrong, in a sentence; "" without an error.
    Q_PROPERTY(QString errorDetail READ errorDetail NOTIFY changed)
    Q_PROPERTY(bool playing READ playing NOTIFY changed)
    /// Playback reached the end (the play button then starts over).
    Q_PROPERTY(bool completed READ completed NOTIFY changed)
    Q_PROPERTY(qint64 position READ position NOTIFY positionChanged)
    /// Milliseconds; 0 while not known.
    Q_PROPERTY(qint64 duration READ duration NOTIFY positionChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY positionChanged)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY positionChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY positionChanged)
    Q_PROPERTY(double speed READ speed NOTIFY changed)
    Q_PROPERTY(QString speedText READ speedText NOTIFY changed)
    /// The speed menu: maps {label, value}.
    Q_PROPERTY(QVariantList speeds READ speeds CONSTANT)
    Q_PROPERTY(QString transcription READ transcription CONSTANT)

public:
    enum class Failure { none, notFound, unauthorized, notAudio, noLength, truncated, empty, server, network, decode };
    Q_ENUM(Failure)

    struct Services {
        std::shared_ptr<VoicemailsNotifier> voicemails;
        std::shared_ptr<DioClient> dio;
        /// The speakers chosen in the audio settings; empty for the default.
        std::function<QString()> outputDevice;
    };

    /// How long to wait for the server to start answering.
    static constexpr int answerTimeoutMs = 15000;
    /// A download still running after this long plays from the stream.
    static constexpr int streamAfterMs = 250;

    VoicemailPlayerController(Voicemail voicemail, Services services, QObject *parent = nullptr);
    ~VoicemailPlayerController() override;

    qint64 voicemailId() const { return m_voicemail.id; }
    bool loading() const { return m_loading; }
    QString errorText() const;
    QString errorDetail() const;
    Failure failure() const { return m_failure; }
    bool playing() const { return m_playing; }
    bool completed() const { return m_completed; }
    qint64 position() const;
    qint64 duration() const;
    double sliderValue() const;
    QString elapsedText() const;
    QString totalText() const;
    double speed() const { return m_speed; }
    QString speedText() const;
    QVariantList speeds() const;
    QString transcription() const { return m_voicemail.transcription.value_or(QString()); }
    /// Bytes of the audio that have arrived.
    qint64 receivedBytes() const;
    /// Playing from the stream while the download goes on.
    bool isStreaming() const { return m_streaming; }

    /// Sets up the audio source (on creation and on "Retry").
    Q_INVOKABLE void start();
    /// The play button: pauses while playing, starts over after the end,
    /// plays otherwise.
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    /// The slider moved to `value` (0..1 of the duration).
    Q_INVOKABLE void seekTo(double value);
    /// Seeks to a position in milliseconds; past the end stops at the end.
    Q_INVOKABLE void seekToPosition(qint64 positionMs);
    Q_INVOKABLE void setSpeed(double speed);

Q_SIGNALS:
    void changed();
    void positionChanged();
    /// The source is set up (loading ended without an error) or failed.
    void ready();
    void failed();

private:
    QCoro::Task<> fetch(quint64 generation, bool resume);
    void openReply(const QString &url, QList<QPair<QByteArray, QByteArray>> headers, bool resume);
    void onHeaders(bool resume);
    void onFinished(bool resume);
    void onMediaStatus();
    void fail(Failure failure, const QString &logDetail = {});
    void finishLoading();
    void resetSource();
    void useStream();
    /// Plays from the whole file in memory, from `positionMs`.
    void useMemory(qint64 positionMs, bool resume);
    void downloadComplete();
    void ensurePlayer();
    void applyOutputDevice();

    Voicemail m_voicemail;
    Services m_services;
    QPointer<QMediaPlayer> m_player;
    QPointer<QAudioOutput> m_output;
    QPointer<QNetworkReply> m_reply;
    QPointer<AudioStreamDevice> m_device;
    QPointer<QIODevice> m_memory;
    QTimer m_answerTimer;
    QTimer m_streamTimer;
    bool m_streaming = false;
    bool m_switching = false;
    /// Moving to memory: where to go and whether to play on.
    std::optional<qint64> m_swapTo;
    bool m_resumeAfterSwap = false;
    /// A seek asked for while streaming, done when the rest has arrived.
    std::optional<qint64> m_pendingSeek;
    quint64 m_generation = 0;
    bool m_headersSeen = false;
    bool m_resumed = false;
    bool m_loading = false;
    bool m_playing = false;
    bool m_completed = false;
    Failure m_failure = Failure::none;
    int m_serverStatus = 0;
    QString m_networkError;
    double m_speed = 1.0;
};

} // namespace corvane
