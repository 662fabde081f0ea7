// Hold and mute: a valve stops sending while either side holds; webrtcbin
// itself always runs sendrecv.
#include "WebRtcMediaSession.h"
#include "WebRtcMediaSessionParts.h"

#include "SdpRewriter.h"

namespace corvane::media::detail {

void WebRtcMediaSession::updateSending()
{
    const bool send = sdp::sends(m_localDirection) && sdp::receives(m_remoteDirection);
    if (m_valve)
        g_object_set(m_valve, "drop", !send, nullptr);
}

void WebRtcMediaSession::setMuted(bool muted)
{
    m_muted = muted;
    if (m_volume)
        g_object_set(m_volume, "mute", muted, nullptr);
}

} // namespace corvane::media::detail
