#pragma once
// What the files of WebRtcMediaSession share: the receive path's context
// (filled on the Qt thread, read on webrtcbin's streaming threads) and the
// telephone-event payload type offered when the peer named none.

#include "AudioElements.h"
#include "GstSupport.h"

#include <corvane/media/MediaEngine.h>

#include <QChar>

#include <gst/gst.h>

#include <functional>
#include <memory>

namespace corvane::media::detail {

constexpr int kOfferedDtmfPt = 101;

/// What the receive side needs on webrtcbin's streaming threads.
struct ReceiveContext {
    ~ReceiveContext()
    {
        if (output.device)
            gst_object_unref(output.device);
    }
    AnchorPtr anchor;
    MediaEngineOptions options;
    AudioEndpoint output;  ///< owns its device reference
    std::function<void()> onRemoteStream;                 // posted
    std::function<void(QChar, int)> onDtmf;               // posted
};

/// Links every src pad webrtcbin adds: Opus to playback, telephone events to
/// the DTMF detector, anything else to a sink that drops it.
void connectReceivePath(GstElement *webrtc, const std::shared_ptr<ReceiveContext> &context);

/// Reports the RFC 4733 events arriving on `pad` through `context->onDtmf`.
void watchTelephoneEvents(GstPad *pad, const std::shared_ptr<ReceiveContext> &context, int clockRate);

} // namespace corvane::media::detail
