/*
 * Holds the stream a renderer shows and signals changes; attach is ignored before initialize and
 * after release, and when the stream is unchanged.
 */
#include <corvane/media/MediaRenderer.h>

namespace corvane::media {

void MediaRenderer::initialize()
{
    m_initialized = true;
}

void MediaRenderer::attach(QObject *stream)
{
    if (!m_initialized || m_stream == stream)
        return;
    m_stream = stream;
    Q_EMIT streamChanged(stream);
}

void MediaRenderer::release()
{
    m_initialized = false;
    if (m_stream) {
        m_stream = nullptr;
        Q_EMIT streamChanged(nullptr);
    }
}

} // namespace corvane::media
