#pragma once
// Stand-ins for the media engine's device seam and for the sound player,
// recording what the audio settings asked of them.

#include "core/audio/AudioPlayer.h"
#include "core/error/AppException.h"
#include "features/audio_settings/data/MediaDevices.h"

#include <QCoroSignal>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace corvane::test {

/// Every capture stream handed out, in order.
struct CaptureLog {
    struct Entry {
        QVariantMap constraints;
        bool tracksStopped = false;
        bool disposed = false;
        double level = 0.0;  ///< what the stream measures
    };
    QList<Entry> streams;

    int live() const {
        int n = 0;
        for (const Entry &e : streams)
            n += (!e.tracksStopped && !e.disposed) ? 1 : 0;
        return n;
    }
    /// The "deviceId" a stream was opened with ("" for none, "-" for no device map).
    QString deviceIdOf(int i) const {
        const QVariant audio = streams.at(i).constraints.value(QStringLiteral("audio"));
        if (audio.typeId() != QMetaType::QVariantMap)
            return QStringLiteral("-");
        return audio.toMap().value(QStringLiteral("deviceId")).toString();
    }
};

class FakeCaptureStream : public CaptureStream {
public:
    FakeCaptureStream(std::shared_ptr<CaptureLog> log, int index) : m_log(std::move(log)), m_index(index) {}
    void stopTracks() override { m_log->streams[m_index].tracksStopped = true; }
    void dispose() override { m_log->streams[m_index].disposed = true; }
    double level() const override { return m_log->streams[m_index].level; }

private:
    std::shared_ptr<CaptureLog> m_log;
    int m_index;
};

/// Releases capture requests held by FakeMediaDevices::holdCapture.
class CaptureGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

class FakeMediaDevices : public MediaDevices {
public:
    QList<AudioDevice> devices;
    std::optional<QString> enumerateError;  ///< the next listings fail with this text
    std::optional<QString> captureError;    ///< every capture fails with this text
    bool holdCapture = false;               ///< captures wait for gate.opened()
    CaptureGate gate;
    std::shared_ptr<CaptureLog> log = std::make_shared<CaptureLog>();
    QList<QVariantMap> refused;             ///< constraints of failed captures
    int enumerations = 0;
    CallDevices calls;                      ///< what the calls would open

    QCoro::Task<std::unique_ptr<CaptureStream>> getUserMedia(QVariantMap constraints) override {
        if (holdCapture)
            co_await qCoro(&gate, &CaptureGate::opened);
        if (captureError) {
            refused.append(constraints);
            throw AppException(*captureError);
        }
        log->streams.append({constraints});
        co_return std::make_unique<FakeCaptureStream>(log, int(log->streams.size() - 1));
    }

    QCoro::Task<QList<AudioDevice>> enumerateDevices() override {
        ++enumerations;
        if (enumerateError)
            throw AppException(*enumerateError);
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
        co_return QList<AudioDevice>(devices);
    }

    void setCallDevices(const CallDevices &chosen) override { calls = chosen; }
    CallDevices callDevices() const override { return calls; }
};

/// What a player was asked to do.
struct PlayerLog {
    QStringList calls;  ///< "asset:<path>", "loop:1", "play", "stop", "release"
    bool playing = false;
    std::optional<QString> assetError;  ///< setAsset fails with this text
};

class FakeAudioPlayer : public AudioPlayer {
public:
    explicit FakeAudioPlayer(std::shared_ptr<PlayerLog> log) : m_log(std::move(log)) {}

    QCoro::Task<> setAsset(QString assetPath) override {
        m_log->calls.append(QStringLiteral("asset:") + assetPath);
        if (m_log->assetError)
            throw AppException(*m_log->assetError);
        co_return;
    }
    QCoro::Task<> setLooping(bool looping) override {
        m_log->calls.append(QStringLiteral("loop:") + QString::number(int(looping)));
        co_return;
    }
    QCoro::Task<> play() override {
        m_log->calls.append(QStringLiteral("play"));
        m_log->playing = true;
        co_return;
    }
    QCoro::Task<> stop() override {
        m_log->calls.append(QStringLiteral("stop"));
        m_log->playing = false;
        co_return;
    }
    bool isPlaying() const override { return m_log->playing; }
    void release() override {
        m_log->calls.append(QStringLiteral("release"));
        m_log->playing = false;
    }

private:
    std::shared_ptr<PlayerLog> m_log;
};

inline AudioDevice mic(const QString &id, const QString &label = {}) {
    return {id, label.isNull() ? id : label, QStringLiteral("audioinput")};
}
inline AudioDevice speaker(const QString &id, const QString &label = {}) {
    return {id, label.isNull() ? id : label, QStringLiteral("audiooutput")};
}

} // namespace corvane::test
