/*
 * Creates the media sessions of calls from one set of engine options. Construction initialises
 * GStreamer and, only if that works, prepares the DTLS certificate; destruction finishes that
 * work. Each session keeps its own copy of the options, so setDevices() affects only sessions
 * created afterwards.
 */
#include <corvane/media/WebRtcMediaSessionFactory.h>

#include "GstSupport.h"
#include "WebRtcMediaSession.h"

namespace corvane::media {

WebRtcMediaSessionFactory::WebRtcMediaSessionFactory(const MediaEngineOptions &options)
    : m_options(options.withEnvironment())
{
    if (detail::ensureGstreamer())
        detail::prepareDtlsCertificate();
}

WebRtcMediaSessionFactory::~WebRtcMediaSessionFactory()
{
    detail::finishDtlsCertificate();
}

std::unique_ptr<corvane::sip::MediaSession>
WebRtcMediaSessionFactory::createSession(const corvane::sip::MediaSessionOptions &options)
{
    return std::make_unique<detail::WebRtcMediaSession>(m_options, options);
}

void WebRtcMediaSessionFactory::setDevices(const QString &inputDeviceId, const QString &outputDeviceId)
{
    m_options.inputDeviceId = inputDeviceId;
    m_options.outputDeviceId = outputDeviceId;
}

} // namespace corvane::media
