#pragma once
// Stand-in for a stream renderer: audio plays through the session's own
// output, so a renderer only records which stream it shows (no video here).

#include <QObject>
#include <QPointer>

namespace corvane::media {

class MediaRenderer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    void initialize();
    bool isInitialized() const { return m_initialized; }

    /// The latest stream wins. Ignored until initialised.
    void attach(QObject *stream);
    QObject *stream() const { return m_stream.data(); }

    /// Detaches the stream; the renderer must be initialised again to be used.
    void release();

Q_SIGNALS:
    void streamChanged(QObject *stream);

private:
    bool m_initialized = false;
    QPointer<QObject> m_stream;
};

} // namespace corvane::media
