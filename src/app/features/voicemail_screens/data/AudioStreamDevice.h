#pragma once
// A read-only, seekable device over audio that is still arriving: its size is
// the length the server announced, reads return what has arrived so far, and
// readyRead() tells the reader when more is there. The media player reads
// from it while the download goes on.

#include <QByteArray>
#include <QIODevice>
#include <QMutex>

namespace corvane {

class AudioStreamDevice : public QIODevice {
    Q_OBJECT
public:
    /// `expectedSize`: the whole file's length in bytes (> 0).
    explicit AudioStreamDevice(qint64 expectedSize, QObject *parent = nullptr);

    /// Adds bytes that arrived; bytes beyond the expected size are dropped.
    void append(const QByteArray &bytes);
    qint64 received() const;
    bool isComplete() const { return received() >= m_expectedSize; }

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_expectedSize; }
    qint64 bytesAvailable() const override;
    bool atEnd() const override;
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    const qint64 m_expectedSize;
    mutable QMutex m_mutex;
    QByteArray m_bytes;
};

} // namespace corvane
