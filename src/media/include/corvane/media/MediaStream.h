#pragma once
// A capture stream opened by MediaEngine::getUserMedia: one audio track fed
// by a microphone (or the test tone), with its measured input level.

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace corvane::media {

class MediaStream;

class MediaStreamTrack : public QObject {
    Q_OBJECT
public:
    enum class ReadyState { live, ended };
    Q_ENUM(ReadyState)

    QString id() const;
    QString kind() const;   ///< "audio"
    QString label() const;  ///< device name, may be empty
    ReadyState readyState() const;

    /// Ends the track and releases its device once every track of the stream ended.
    void stop();

Q_SIGNALS:
    void ended();

private:
    friend class MediaStream;
    MediaStreamTrack(MediaStream *stream, const QString &label);
    QString m_id;
    QString m_label;
    ReadyState m_state = ReadyState::live;
};

QString toString(MediaStreamTrack::ReadyState state);

class MediaStream : public QObject {
    Q_OBJECT
public:
    ~MediaStream() override;

    QString id() const;
    QList<MediaStreamTrack *> tracks() const;
    bool isActive() const;

    /// Input level of the capture, 0.0 (-60 dBFS or quieter) to 1.0 (full scale).
    double level() const;

    /// Stops every track and releases the capture pipeline. Idempotent.
    void dispose();

Q_SIGNALS:
    /// Measured every 100 ms while the capture runs.
    void levelChanged(double level);
    /// The capture failed after it started (device lost, ...).
    void error(const QString &message);

private:
    friend class MediaEngine;
    friend class MediaStreamTrack;
    class Private;
    explicit MediaStream(std::unique_ptr<Private> d);
    void trackStopped();
    std::unique_ptr<Private> d;
};

} // namespace corvane::media
