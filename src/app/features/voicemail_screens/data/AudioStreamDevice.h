#pragma once
// A read-only stream over audio that is still arriving: reads return what
// has arrived, readyRead() tells the reader when more is there, and the end
// is the length the server announced. The media player reads from it while
// the download goes on.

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
    /// Everything that has arrived.
    QByteArray bytes() const;

    bool isSequential() const override { return true; }
    qint64 size() const override { return m_expectedSize; }
    qint64 bytesAvailable() const override;
    /// Only at the announced end: a reader that catches up with the download
    /// waits for readyRead() instead of stopping.
    bool atEnd() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    const qint64 m_expectedSize;
    mutable QMutex m_mutex;
    QByteArray m_bytes;
    qint64 m_readPos = 0;
};

} // namespace corvane
