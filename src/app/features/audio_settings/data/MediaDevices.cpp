/*
 * Adapts the media engine to the interface the audio settings use. Engine streams are wrapped so
 * that callers own and close them, and engine device records are copied into plain AudioDevice
 * values. Both coroutines await nothing, so the engine work runs within the call itself.
 */
#include "features/audio_settings/data/MediaDevices.h"

#include "core/error/AppException.h"

#include <corvane/media/MediaEngine.h>
#include <corvane/media/MediaStream.h>

namespace corvane {

namespace {

class EngineCaptureStream : public CaptureStream {
public:
    explicit EngineCaptureStream(std::unique_ptr<media::MediaStream> stream) : m_stream(std::move(stream)) {}
    ~EngineCaptureStream() override { dispose(); }

    void stopTracks() override {
        if (!m_stream)
            return;
        for (media::MediaStreamTrack *track : m_stream->tracks())
            track->stop();
    }

    // The reset turns a second call into a no-op, so the destructor may run this again after an
    // explicit dispose(). Afterwards stopTracks() does nothing and level() reads 0.0.
    void dispose() override {
        if (m_stream)
            m_stream->dispose();
        m_stream.reset();
    }

    double level() const override { return m_stream ? m_stream->level() : 0.0; }

private:
    std::unique_ptr<media::MediaStream> m_stream;
};

} // namespace

EngineMediaDevices::EngineMediaDevices(std::shared_ptr<media::MediaEngine> engine) : m_engine(std::move(engine)) {}

EngineMediaDevices::~EngineMediaDevices() = default;

QCoro::Task<std::unique_ptr<CaptureStream>> EngineMediaDevices::getUserMedia(QVariantMap constraints) {
    media::UserMediaResult result = m_engine->getUserMedia(constraints);
    // A missing stream is the failure signal. The exception is stored in the task and surfaces
    // where the caller awaits it.
    if (!result.stream)
        throw AppException(result.error.isEmpty() ? QStringLiteral("The input device cannot be opened") : result.error);
    co_return std::make_unique<EngineCaptureStream>(std::move(result.stream));
}

QCoro::Task<QList<AudioDevice>> EngineMediaDevices::enumerateDevices() {
    QList<AudioDevice> devices;
    for (const media::MediaDeviceInfo &info : m_engine->enumerateDevices())
        devices.append({info.deviceId, info.label, info.kind});
    co_return devices;
}

void EngineMediaDevices::setCallDevices(const CallDevices &devices) {
    m_engine->setCallDevices(devices.inputId, devices.outputId);
}

CallDevices EngineMediaDevices::callDevices() const {
    return {m_engine->options().inputDeviceId, m_engine->options().outputDeviceId};
}

} // namespace corvane
