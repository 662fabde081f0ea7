// The receive side: every pad webrtcbin adds is linked at once.
#include "WebRtcMediaSession.h"
#include "WebRtcMediaSessionParts.h"

#include <QDebug>

namespace corvane::media::detail {

namespace {

QString encodingName(GstPad *pad)
{
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    QString name;
    if (caps && gst_caps_get_size(caps) > 0) {
        if (const char *enc = gst_structure_get_string(gst_caps_get_structure(caps, 0), "encoding-name"))
            name = QString::fromUtf8(enc).toUpper();
    }
    if (caps)
        gst_caps_unref(caps);
    return name;
}

int clockRateOf(GstPad *pad)
{
    int rate = 0;
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        if (gst_caps_get_size(caps) > 0)
            gst_structure_get_int(gst_caps_get_structure(caps, 0), "clock-rate", &rate);
        gst_caps_unref(caps);
    }
    return rate > 0 ? rate : 48000;
}

bool linkToNewChain(GstElement *pipeline, GstPad *pad, std::initializer_list<GstElement *> chain)
{
    for (GstElement *e : chain) {
        if (!e)
            return false;
    }
    if (!addChain(GST_BIN(pipeline), chain))
        return false;
    for (GstElement *e : chain)
        gst_element_sync_state_with_parent(e);
    GstPad *sink = gst_element_get_static_pad(*chain.begin(), "sink");
    const bool ok = gst_pad_link(pad, sink) == GST_PAD_LINK_OK;
    gst_object_unref(sink);
    return ok;
}

GstElement *makeFakeSink()
{
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (sink)
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    return sink;
}

/// Every src pad webrtcbin adds is linked at once (on the streaming thread
/// that adds it): an unlinked pad stops the whole receive path. Only the
/// notifications travel to the Qt thread.
void onPadAdded(GstElement *webrtc, GstPad *pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto context = *static_cast<std::shared_ptr<ReceiveContext> *>(data);
    GstElement *pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    if (!pipeline)
        return;
    const QString encoding = encodingName(pad);
    bool linked = false;
    if (encoding == QLatin1String("OPUS")) {
        QString error;
        GstElement *playback = makePlaybackBin(context->options, context->output, &error);
        GstElement *queue = gst_element_factory_make("queue", nullptr);
        linked = playback
            && linkToNewChain(pipeline, pad, {queue, gst_element_factory_make("rtpopusdepay", nullptr),
                                              gst_element_factory_make("opusdec", nullptr), playback});
        if (linked) {
            auto notify = context->onRemoteStream;
            context->anchor->post([notify] { notify(); });
        } else {
            qWarning() << "Media: cannot play the remote audio:" << error;
        }
    } else if (encoding == QLatin1String("TELEPHONE-EVENT")) {
        watchTelephoneEvents(pad, context, clockRateOf(pad));
        linked = linkToNewChain(pipeline, pad, {makeFakeSink()});
    }
    if (!linked && !gst_pad_is_linked(pad)) {
        // Anything else (or a chain that failed) is consumed and dropped.
        linkToNewChain(pipeline, pad, {makeFakeSink()});
    }
    gst_object_unref(pipeline);
}

} // namespace

void connectReceivePath(GstElement *webrtc, const std::shared_ptr<ReceiveContext> &context)
{
    g_signal_connect_data(webrtc, "pad-added", G_CALLBACK(onPadAdded), new std::shared_ptr<ReceiveContext>(context),
                          [](gpointer p, GClosure *) { delete static_cast<std::shared_ptr<ReceiveContext> *>(p); },
                          GConnectFlags(0));
}

} // namespace corvane::media::detail
