// The call's pipeline: building it, the sending chain, its state and its end.
#include "WebRtcMediaSession.h"
#include "WebRtcMediaSessionParts.h"

#include "AudioElements.h"

#include <QDebug>

#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <atomic>

namespace corvane::media::detail {

namespace {

// Numbers the sessions of this process. build() puts the number into the names of the pipeline,
// the echo probe and the audio channel, so that calls running side by side do not pick up each
// other's audio.
std::atomic<int> g_sessionCounter{0};

// Returns a new reference that the caller must release. It serves both as the transceiver's codec
// preference and as the answer to caps queries, so the two cannot disagree. Opus over RTP is
// always described as 48000 Hz with two channels, whatever is actually captured.
GstCaps *opusCaps(int pt)
{
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name",
                               G_TYPE_STRING, "OPUS", "clock-rate", G_TYPE_INT, 48000, "encoding-params",
                               G_TYPE_STRING, "2", "payload", G_TYPE_INT, pt, nullptr);
}

/// What the probes on the mux output share with the session.
struct SendCapsContext {
    AnchorPtr anchor;
    // Written by setOpusPayloadType() and read by the query probe on whichever thread asks for
    // caps, hence atomic.
    std::atomic<int> opusPt{111};
    std::function<void(int)> onOpusCaps;  // posted with the payload type that reached webrtcbin
};

// The probe's user data is a heap-allocated shared_ptr. Deleting it gives up one share; the
// context itself goes with the last one, held by another probe or by m_sendCaps.
void freeSendCapsContext(gpointer p)
{
    delete static_cast<std::shared_ptr<SendCapsContext> *>(p);
}

/// webrtcbin takes the last caps it saw as the stream's codec: telephone-event
/// caps from the DTMF source must not reach it.
GstPadProbeReturn watchSendCaps(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (!event || GST_EVENT_TYPE(event) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = nullptr;
    gst_event_parse_caps(event, &caps);
    if (!caps || gst_caps_get_size(caps) == 0)
        return GST_PAD_PROBE_OK;
    const GstStructure *s = gst_caps_get_structure(caps, 0);
    const char *enc = gst_structure_get_string(s, "encoding-name");
    // Caps without an encoding-name are not telephone-event caps and fall through to the final OK.
    if (enc && g_ascii_strcasecmp(enc, "TELEPHONE-EVENT") == 0)
        return GST_PAD_PROBE_DROP;
    int pt = -1;
    if (enc && g_ascii_strcasecmp(enc, "OPUS") == 0 && gst_structure_get_int(s, "payload", &pt)) {
        auto &context = *static_cast<std::shared_ptr<SendCapsContext> *>(data);
        // Events pass here on a streaming thread, so the session is told through the anchor
        // instead of being called directly. The function and the number are copied into the posted
        // call: caps with payload 96 end in onSentOpusCaps(96).
        auto notify = context->onOpusCaps;
        context->anchor->post([notify, pt] { notify(pt); });
    }
    return GST_PAD_PROBE_OK;
}

/// webrtcbin asks its peer for caps when it has not yet seen any; the mux
/// would answer with the telephone-event caps. Answer with Opus instead.
GstPadProbeReturn answerCapsQueryWithOpus(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstQuery *query = GST_PAD_PROBE_INFO_QUERY(info);
    if (!query || GST_QUERY_TYPE(query) != GST_QUERY_CAPS)
        return GST_PAD_PROBE_OK;
    // The payload type is read afresh for each query, so a change made by setOpusPayloadType()
    // shows in the next answer without reinstalling the probe.
    GstCaps *caps = opusCaps((*static_cast<std::shared_ptr<SendCapsContext> *>(data))->opusPt.load());
    GstCaps *filter = nullptr;
    gst_query_parse_caps(query, &filter);
    // The filter still belongs to the query and must not be released here. It limits what the
    // asker accepts: if it has no room for this Opus format, the intersection and therefore the
    // answer are empty caps.
    if (filter) {
        GstCaps *both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    gst_query_set_caps_result(query, caps);
    gst_caps_unref(caps);
    // HANDLED makes the query succeed with the result set above and keeps it from going further.
    // DROP would report it as failed.
    return GST_PAD_PROBE_HANDLED;
}

/// A GObject signal whose handler runs `fn` on the owner's thread.
struct PostedCall {
    AnchorPtr anchor;
    std::function<void()> fn;
};

// GObject runs notify handlers on the thread that changed the property. Only `fn` is posted,
// without the new value, so it has to read the property itself and may then see a later state than
// the one that triggered it.
void onPostedNotify(GObject *, GParamSpec *, gpointer data)
{
    auto *call = static_cast<PostedCall *>(data);
    call->anchor->post(call->fn);
}

} // namespace

void WebRtcMediaSession::connectPosted(gpointer instance, const char *signal, std::function<void()> fn)
{
    // The closure owns the PostedCall: the lambda deletes it when the handler is disconnected or
    // the instance is destroyed.
    g_signal_connect_data(instance, signal, G_CALLBACK(onPostedNotify), new PostedCall{m_anchor, std::move(fn)},
                          [](gpointer p, GClosure *) { delete static_cast<PostedCall *>(p); }, GConnectFlags(0));
}

// Prepares the timers, then builds the pipeline. When that fails the object stays usable as a
// session in state failed; the state is set directly, as nobody can be connected to stateChanged
// yet.
WebRtcMediaSession::WebRtcMediaSession(const MediaEngineOptions &engine,
                                       const corvane::sip::MediaSessionOptions &options)
    : m_engine(engine), m_options(options), m_anchor(std::make_shared<CallbackAnchor>(this))
{
    m_gatheringTimer.setSingleShot(true);
    connect(&m_gatheringTimer, &QTimer::timeout, this, [this] {
        // The member is emptied before the call, so the callback can store a successor or close
        // the session without being run a second time. The time-out thus continues the negotiation
        // with what has been gathered so far.
        if (auto gathered = std::exchange(m_gathered, nullptr))
            gathered();
    });
    m_sendCapsTimer.setSingleShot(true);
    connect(&m_sendCapsTimer, &QTimer::timeout, this, [this] {
        if (auto next = std::exchange(m_afterSendCaps, nullptr))
            next();
    });
    m_dtmfTimer.setSingleShot(true);
    connect(&m_dtmfTimer, &QTimer::timeout, this, &WebRtcMediaSession::sendNextDtmf);

    QString error;
    if (!ensureGstreamer() || !build(&error)) {
        qWarning() << "Media: cannot create the call's media:" << error;
        if (m_pipeline) {
            // build() can fail after creating the pipeline. An element must be in the NULL state
            // before its last reference is dropped.
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
        }
        // These were borrowed from the pipeline and would dangle now. The references the session
        // owns itself, such as the mux pad and the transceiver, are left for close().
        m_webrtc = m_volume = m_valve = m_payloader = m_dtmfSource = nullptr;
        m_state = State::failed;
    }
}

WebRtcMediaSession::~WebRtcMediaSession()
{
    close();
}

// Sets up everything but the capture and encoding chain, which startSending() adds once the Opus
// payload type is known. On failure it returns false with what it made still in the members, for
// the constructor and close() to release.
bool WebRtcMediaSession::build(QString *error)
{
    const int n = ++g_sessionCounter;
    const bool devices = m_engine.source == AudioSource::device && m_engine.output == AudioOutput::device;
    if (devices && echoCancellationAvailable(m_engine)) {
        m_echoProbe = QStringLiteral("echoprobe-%1").arg(n);
        m_echoProbeElement = gst_element_factory_make("webrtcechoprobe", m_echoProbe.toUtf8().constData());
        // Turns the floating reference into one the session owns until close(). If the element
        // cannot be made, the name is cleared so that neither capture nor playback refers to a
        // probe that does not exist.
        if (m_echoProbeElement)
            gst_object_ref_sink(m_echoProbeElement);
        else
            m_echoProbe.clear();
    }
    // The channel is where one end writes audio and the capture bin reads it: the received audio
    // for echo, the file player for a file. For other sources it stays empty, which makes
    // startSending() look for an input device.
    if (m_engine.source == AudioSource::echo)
        m_channel = QStringLiteral("call-%1-echo").arg(n);
    else if (m_engine.source == AudioSource::file)
        m_channel = QStringLiteral("call-%1-file").arg(n);

    m_pipeline = gst_pipeline_new(QStringLiteral("call-%1").arg(n).toUtf8().constData());
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    m_dtmfSource = gst_element_factory_make("rtpdtmfsrc", nullptr);
    GstElement *mux = gst_element_factory_make("rtpdtmfmux", nullptr);
    // The Opus, volume, valve and queue elements are first needed in later steps. Checking for
    // them here makes a missing plugin fail the session at once and not in the middle of a
    // negotiation.
    bool complete = m_webrtc && m_dtmfSource && mux
        && haveElements({"opusenc", "rtpopuspay", "rtpopusdepay", "opusdec", "volume", "valve", "queue"});
    if (!complete) {
        // No bin has taken these elements yet, so they still carry floating references. Sinking
        // and then releasing each one frees it.
        for (GstElement *e : {m_webrtc, m_dtmfSource, mux}) {
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        }
        m_webrtc = m_dtmfSource = nullptr;
        *error = QStringLiteral("GStreamer WebRTC, Opus or RTP elements are missing");
        return false;
    }

    // The property is unsigned: a configured latency of -20 becomes 0 instead of wrapping to a
    // huge value.
    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                 guint(std::max(0, m_engine.jitterBufferLatencyMs)), nullptr);
    g_object_set(m_dtmfSource, "pt", guint(kOfferedDtmfPt), "clock-rate", guint(48000), nullptr);
    // From here the pipeline owns the elements; the members are plain pointers that are valid only
    // as long as it lives.
    gst_bin_add_many(GST_BIN(m_pipeline), m_webrtc, m_dtmfSource, mux, nullptr);

    // Requested now but linked only in startSending(), so the session keeps the reference until
    // close(). DTMF goes to the priority pad, which lets the mux hold back audio while an event is
    // being sent.
    m_muxAudioPad = gst_element_request_pad_simple(mux, "sink_%u");
    GstPad *muxDtmf = gst_element_request_pad_simple(mux, "priority_sink_%u");
    GstPad *dtmfOut = gst_element_get_static_pad(m_dtmfSource, "src");
    const bool muxLinked = m_muxAudioPad && gst_pad_link(dtmfOut, muxDtmf) == GST_PAD_LINK_OK;
    gst_object_unref(dtmfOut);
    gst_object_unref(muxDtmf);

    GstPad *muxOut = gst_element_get_static_pad(mux, "src");
    auto sendCaps = std::make_shared<SendCapsContext>();
    sendCaps->anchor = m_anchor;
    sendCaps->opusPt = m_opusPt;
    sendCaps->onOpusCaps = [this](int pt) { onSentOpusCaps(pt); };
    m_sendCaps = sendCaps;
    // Points into the context, which m_sendCaps keeps alive for as long as the session exists.
    m_sendOpusPt = &sendCaps->opusPt;
    // Both probes are in place before the mux is linked to webrtcbin, so it cannot get
    // telephone-event caps first.
    gst_pad_add_probe(muxOut, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, watchSendCaps,
                      new std::shared_ptr<SendCapsContext>(sendCaps), freeSendCapsContext);
    // webrtcbin's query reaches this source pad from below, travelling upstream. The payloader
    // asks in the other direction, which is why startSending() installs the same probe for
    // downstream queries.
    gst_pad_add_probe(muxOut, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, answerCapsQueryWithOpus,
                      new std::shared_ptr<SendCapsContext>(sendCaps), freeSendCapsContext);
    GstPad *webrtcSink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    const bool sinkLinked = muxLinked && webrtcSink && gst_pad_link(muxOut, webrtcSink) == GST_PAD_LINK_OK;
    gst_object_unref(muxOut);
    // webrtcbin creates the transceiver along with the requested sink pad. g_object_get() returns
    // a reference that close() releases.
    if (webrtcSink) {
        g_object_get(webrtcSink, "transceiver", &m_transceiver, nullptr);
        gst_object_unref(webrtcSink);
    }
    if (!sinkLinked || !m_transceiver) {
        *error = QStringLiteral("The send pipeline cannot be linked");
        return false;
    }
    // Must follow the two steps above: it writes through m_sendOpusPt and m_transceiver without
    // checking them.
    setOpusPayloadType(m_opusPt);

    auto receive = std::make_shared<ReceiveContext>();
    receive->anchor = m_anchor;
    receive->options = m_engine;
    receive->output.echoProbe = m_echoProbe;
    receive->output.echoProbeElement = m_echoProbeElement;
    // With the echo source, received audio is written to the channel that capture reads, and so
    // goes back to the caller instead of to a speaker.
    if (m_engine.source == AudioSource::echo)
        receive->output.channel = m_channel;
    else
        receive->output.device = findCallOutput(m_engine);
    receive->onRemoteStream = [this] {
        if (!m_closed)
            Q_EMIT remoteStreamAdded();
    };
    receive->onDtmf = [this](QChar tone, int ms) {
        if (!m_closed)
            Q_EMIT dtmfReceived(tone, ms);
    };
    connectReceivePath(m_webrtc, receive);

    connectPosted(m_webrtc, "notify::ice-gathering-state", [this] { onGatheringStateChanged(); });
    connectPosted(m_webrtc, "notify::connection-state", [this] { onConnectionStateChanged(); });
    configureIce();
    forwardBusMessages(m_pipeline, m_anchor, [this](GstMessage *message) { onBusMessage(message); });

    // Started last, when the signal and bus handlers are connected, so no early state change is
    // missed. Only an immediate failure shows here; later ones arrive as bus messages.
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("The call's media pipeline cannot start");
        return false;
    }
    return true;
}

bool WebRtcMediaSession::startSending(int opusPt)
{
    // The chain is added at most once per session; the payload type passed by later calls is
    // ignored here.
    if (m_sending)
        return true;
    m_sending = true;
    setOpusPayloadType(opusPt);
    QString error;
    if (m_engine.source == AudioSource::file) {
        // The player is a pipeline of its own that feeds m_channel. Its failure does not stop the
        // code below: the capture is built all the same and the call stays up.
        m_filePlayer = makeFilePlayer(m_engine.audioFile, m_channel, &error);
        if (m_filePlayer) {
            forwardBusMessages(m_filePlayer, m_anchor, [this](GstMessage *message) { onFilePlayerMessage(message); });
            if (gst_element_set_state(m_filePlayer, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
                qWarning().noquote() << "Media: cannot play" << m_engine.audioFile;
                m_filePlayerFailed = true;
            }
        } else {
            qWarning().noquote() << "Media: cannot play" << m_engine.audioFile << "-" << error;
        }
    }
    GstDevice *input = m_channel.isEmpty() ? findCallInput(m_engine) : nullptr;
    GstElement *capture = makeCaptureBin(m_engine, AudioEndpoint{input, m_channel, m_echoProbe}, &error);
    if (input)
        gst_object_unref(input);
    GstElement *volume = gst_element_factory_make("volume", nullptr);
    GstElement *valve = gst_element_factory_make("valve", nullptr);
    GstElement *queue = gst_element_factory_make("queue", nullptr);
    GstElement *encoder = gst_element_factory_make("opusenc", nullptr);
    GstElement *payloader = gst_element_factory_make("rtpopuspay", nullptr);
    if (!capture || !volume || !valve || !queue || !encoder || !payloader) {
        for (GstElement *e : {capture, volume, valve, queue, encoder, payloader}) {
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        }
        qWarning().noquote() << "Media: no audio will be sent:" << (error.isEmpty() ? QStringLiteral("elements are missing") : error);
        return false;
    }
    // The elements exist only from this point on, so the mute state and payload type the session
    // already holds are applied to them now.
    m_volume = volume;
    m_valve = valve;
    m_payloader = payloader;
    g_object_set(m_volume, "mute", m_muted, nullptr);
    g_object_set(m_payloader, "pt", guint(m_opusPt), nullptr);
    updateSending();
    // Audio that piles up before the connection is ready is stale by then. The
    // queue sits on raw audio: what it drops never becomes RTP, so the far end
    // sees no sequence gaps (no "lost" packets at call start).
    g_object_set(queue, "leaky", 2 /* downstream */, "max-size-time", guint64(60 * GST_MSECOND),
                 "max-size-buffers", 0u, "max-size-bytes", 0u, nullptr);

    GstPad *payOut = gst_element_get_static_pad(payloader, "src");
    // The payloader takes its payload type from the caps webrtcbin would
    // offer; answer that query with the negotiated Opus payload type.
    gst_pad_add_probe(payOut, GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM, answerCapsQueryWithOpus,
                      new std::shared_ptr<SendCapsContext>(std::static_pointer_cast<SendCapsContext>(m_sendCaps)),
                      freeSendCapsContext);
    // The elements must be in the pipeline before the pads are linked, as linked pads need a
    // common parent bin.
    bool linked = addChain(GST_BIN(m_pipeline), {capture, volume, valve, queue, encoder, payloader})
        && gst_pad_link(payOut, m_muxAudioPad) == GST_PAD_LINK_OK;
    gst_object_unref(payOut);
    if (linked) {
        // Goes from the payloader back to the capture, so the source starts last and does not push
        // into elements that are not yet running. With &= each element is synced even after one
        // has failed.
        for (GstElement *e : {payloader, encoder, queue, valve, volume, capture})
            linked &= gst_element_sync_state_with_parent(e) != FALSE;
    }
    if (!linked)
        qWarning() << "Media: the capture cannot start; no audio will be sent";
    return linked;
}

void WebRtcMediaSession::onFilePlayerMessage(GstMessage *message)
{
    if (m_closed || !m_filePlayer)
        return;
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        // Play the file again from the start.
        gst_element_seek_simple(m_filePlayer, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH), 0);
        break;
    case GST_MESSAGE_ERROR:
        // The call goes on with silence.
        if (!m_filePlayerFailed)
            qWarning().noquote() << "Media: cannot play" << m_engine.audioFile << "-" << errorText(message);
        // Also set by startSending() when the player does not start, so the error message that
        // follows does not warn again. The stopped player is kept and released in close().
        m_filePlayerFailed = true;
        gst_element_set_state(m_filePlayer, GST_STATE_NULL);
        break;
    default:
        break;
    }
}

void WebRtcMediaSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

// Keeps three places in step: the member, the value the caps probe answers with, and the
// transceiver's codec preference. The payloader gets its number in startSending().
void WebRtcMediaSession::setOpusPayloadType(int pt)
{
    m_opusPt = pt;
    m_sendOpusPt->store(pt);
    GstCaps *caps = opusCaps(pt);
    g_object_set(m_transceiver, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
}

// Posted by the notify signal, so two quick changes may both read the later state; setState()
// ignores the repetition.
void WebRtcMediaSession::onConnectionStateChanged()
{
    if (m_closed)
        return;
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(m_webrtc, "connection-state", &state, nullptr);
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
    // A disconnected peer connection can recover by itself, so it counts as connecting and not as
    // failed. sendDtmf() refuses tones until it is connected again.
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        setState(State::connecting);
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        setState(State::connected);
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        setState(State::failed);
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        setState(State::closed);
        break;
    }
}

void WebRtcMediaSession::onBusMessage(GstMessage *message)
{
    if (m_closed)
        return;
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type != GST_MESSAGE_ERROR && type != GST_MESSAGE_WARNING)
        return;
    const QString source = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
    qWarning().noquote() << "Media:" << (type == GST_MESSAGE_ERROR ? "error from" : "warning from") << source
                         << "-" << errorText(message);
    if (type != GST_MESSAGE_ERROR)
        return;
    // A failing speaker or microphone leaves the call up; a failing
    // transport does not.
    for (GstObject *o = GST_MESSAGE_SRC(message); o; o = GST_OBJECT_PARENT(o)) {
        // Errors usually come from an element nested inside webrtcbin, so its ancestors are
        // compared as well. An error from the capture chain climbs to the pipeline without a match
        // and leaves the state alone.
        if (GST_ELEMENT_CAST(o) == m_webrtc) {
            setState(State::failed);
            break;
        }
    }
}

// Can be called repeatedly; the destructor calls it too. Callbacks are cut off first, because
// streaming threads can go on posting until the pipeline has stopped.
void WebRtcMediaSession::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_anchor->clear();
    m_gatheringTimer.stop();
    // Dropped without being run, so a negotiation that is still waiting never reports back.
    m_gathered = nullptr;
    m_sendCapsTimer.stop();
    m_afterSendCaps = nullptr;
    m_dtmfTimer.stop();
    m_dtmfQueue.clear();
    if (m_pipeline) {
        // Going to NULL stops the streaming threads before it returns, so the probes no longer run
        // when the objects below are released.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        m_webrtc = m_volume = m_valve = m_payloader = m_dtmfSource = nullptr;
    }
    if (m_filePlayer) {
        gst_element_set_state(m_filePlayer, GST_STATE_NULL);
        gst_object_unref(m_filePlayer);
        m_filePlayer = nullptr;
    }
    if (m_echoProbeElement) {
        gst_object_unref(m_echoProbeElement);
        m_echoProbeElement = nullptr;
    }
    if (m_muxAudioPad) {
        gst_object_unref(m_muxAudioPad);
        m_muxAudioPad = nullptr;
    }
    if (m_transceiver) {
        gst_object_unref(m_transceiver);
        m_transceiver = nullptr;
    }
    if (m_state != State::closed) {
        m_state = State::closed;
        // state() reports closed at once, but the signal waits for the event loop so that slots do
        // not run inside the caller's close(). If the session is destroyed first, Qt discards the
        // queued call and no signal is sent.
        QMetaObject::invokeMethod(this, [this] { Q_EMIT stateChanged(State::closed); }, Qt::QueuedConnection);
    }
}

} // namespace corvane::media::detail
