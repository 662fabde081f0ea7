#include "features/voicemail_screens/data/AudioStreamDevice.h"

#include <algorithm>
#include <cstring>

namespace corvane {

AudioStreamDevice::AudioStreamDevice(qint64 expectedSize, QObject *parent)
    : QIODevice(parent), m_expectedSize(std::max<qint64>(0, expectedSize)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void AudioStreamDevice::append(const QByteArray &bytes) {
    {
        QMutexLocker lock(&m_mutex);
        const qint64 room = m_expectedSize - m_bytes.size();
        if (room <= 0 || bytes.isEmpty())
            return;
        m_bytes.append(bytes.left(room));
    }
    Q_EMIT readyRead();
}

qint64 AudioStreamDevice::received() const {
    QMutexLocker lock(&m_mutex);
    return m_bytes.size();
}

QByteArray AudioStreamDevice::bytes() const {
    QMutexLocker lock(&m_mutex);
    return m_bytes;
}

qint64 AudioStreamDevice::bytesAvailable() const {
    QMutexLocker lock(&m_mutex);
    return m_bytes.size() - m_readPos;
}

bool AudioStreamDevice::atEnd() const {
    QMutexLocker lock(&m_mutex);
    return m_readPos >= m_expectedSize;
}

qint64 AudioStreamDevice::readData(char *data, qint64 maxSize) {
    QMutexLocker lock(&m_mutex);
    const qint64 count = std::min<qint64>(maxSize, m_bytes.size() - m_readPos);
    if (count <= 0)
        return 0;
    std::memcpy(data, m_bytes.constData() + m_readPos, size_t(count));
    m_readPos += count;
    return count;
}

qint64 AudioStreamDevice::writeData(const char *, qint64) { return -1; }

} // namespace corvane
