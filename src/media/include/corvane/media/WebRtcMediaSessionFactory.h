#pragma once
// Creates webrtcbin-backed media sessions for the SIP user agent.

#include <corvane/media/MediaEngine.h>
#include <corvane/sip/MediaSession.h>

namespace corvane::media {

class WebRtcMediaSessionFactory : public corvane::sip::MediaSessionFactory {
public:
    /// GStreamer is started here when nothing started it yet.
    explicit WebRtcMediaSessionFactory(const MediaEngineOptions &options);
    ~WebRtcMediaSessionFactory() override;

    std::unique_ptr<corvane::sip::MediaSession>
    createSession(const corvane::sip::MediaSessionOptions &options) override;

    const MediaEngineOptions &engineOptions() const { return m_options; }

    /// The devices of the sessions created from now on (empty: the default).
    void setDevices(const QString &inputDeviceId, const QString &outputDeviceId);

private:
    MediaEngineOptions m_options;
};

} // namespace corvane::media
