#include "WebRtcMediaSession.h"

#include "AudioElements.h"
#include "SdpRewriter.h"
#include "StatsMapper.h"

#include <QDebug>
#include <QUrl>

#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#include <agent.h>

#include <atomic>

namespace corvane::media::detail {

using corvane::sip::MediaDirection;
using corvane::sip::SdpCallback;
using corvane::sip::SdpResult;

namespace {

constexpr int kOfferedDtmfPt = 101;
constexpr int kMinDtmfToneMs = 250;  // rtpdtmfsrc never sends shorter tones
constexpr int kMinDtmfGapMs = 100;   // ... nor shorter gaps
constexpr int kMaxDtmfToneMs = 6000;

std::atomic<int> g_sessionCounter{0};

int dtmfEventFor(QChar tone)
{
    const char c = tone.toUpper().toLatin1();
    if (c >= '0' && c <= '9')
        return c - '0';
    switch (c) {
    case '*': return 10;
    case '#': return 11;
    case 'A': return 12;
    case 'B': return 13;
    case 'C': return 14;
    case 'D': return 15;
    default: return -1;
    }
}

QChar toneFor(int event)
{
    static const char tones[] = "0123456789*#ABCD";
    return event >= 0 && event < 16 ? QChar(QLatin1Char(tones[event])) : QChar();
}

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

/// RFC 4733 event detector on the telephone-event pad. Runs on one streaming
/// thread only; reports each event once, when it ends (or is superseded).
struct DtmfDetector {
    std::shared_ptr<ReceiveContext> context;
    int clockRate = 48000;
    bool valid = false;
    bool reported = false;
    quint32 timestamp = 0;
    int event = -1;
    int duration = 0;

    void report()
    {
        reported = true;
        const QChar tone = toneFor(event);
        if (tone.isNull())
            return;
        const int ms = int(qint64(duration) * 1000 / clockRate);
        auto onDtmf = context->onDtmf;
        context->anchor->post([onDtmf, tone, ms] { onDtmf(tone, ms); });
    }

    void packet(const guint8 *data, gsize size)
    {
        if (size < 12 || (data[0] >> 6) != 2)
            return;
        gsize offset = 12 + gsize(data[0] & 0x0f) * 4;
        if (data[0] & 0x10) {
            if (size < offset + 4)
                return;
            offset += 4 + gsize((data[offset + 2] << 8) | data[offset + 3]) * 4;
        }
        gsize end = size;
        if (data[0] & 0x20) {
            if (data[size - 1] > size)
                return;
            end -= data[size - 1];
        }
        if (end < offset + 4)
            return;
        const guint8 *payload = data + offset;
        const quint32 ts = (quint32(data[4]) << 24) | (quint32(data[5]) << 16) | (quint32(data[6]) << 8) | data[7];
        const int ev = payload[0];
        const bool isEnd = payload[1] & 0x80;
        const int dur = (payload[2] << 8) | payload[3];
        if (!valid || ts != timestamp) {
            if (valid && !reported)
                report();
            valid = true;
            reported = false;
            timestamp = ts;
            event = ev;
            duration = dur;
        } else {
            duration = std::max(duration, dur);
        }
        if (isEnd && !reported)
            report();
    }

    static GstPadProbeReturn probe(GstPad *, GstPadProbeInfo *info, gpointer data)
    {
        auto *self = static_cast<DtmfDetector *>(data);
        if (GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info)) {
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                self->packet(map.data, map.size);
                gst_buffer_unmap(buffer, &map);
            }
        }
        return GST_PAD_PROBE_OK;
    }
};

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
        auto *detector = new DtmfDetector{context, clockRateOf(pad)};
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, DtmfDetector::probe, detector,
                          [](gpointer p) { delete static_cast<DtmfDetector *>(p); });
        linked = linkToNewChain(pipeline, pad, {makeFakeSink()});
    }
    if (!linked && !gst_pad_is_linked(pad)) {
        // Anything else (or a chain that failed) is consumed and dropped.
        linkToNewChain(pipeline, pad, {makeFakeSink()});
    }
    gst_object_unref(pipeline);
}

GstCaps *opusCaps(int pt)
{
    return gst_caps_new_simple("application/x-rtp", "media", G_TYPE_STRING, "audio", "encoding-name",
                               G_TYPE_STRING, "OPUS", "clock-rate", G_TYPE_INT, 48000, "encoding-params",
                               G_TYPE_STRING, "2", "payload", G_TYPE_INT, pt, nullptr);
}

/// What the probes on the mux output share with the session.
struct SendCapsContext {
    AnchorPtr anchor;
    std::atomic<int> opusPt{111};
    std::function<void(int)> onOpusCaps;  // posted with the payload type that reached webrtcbin
};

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
    if (enc && g_ascii_strcasecmp(enc, "TELEPHONE-EVENT") == 0)
        return GST_PAD_PROBE_DROP;
    int pt = -1;
    if (enc && g_ascii_strcasecmp(enc, "OPUS") == 0 && gst_structure_get_int(s, "payload", &pt)) {
        auto &context = *static_cast<std::shared_ptr<SendCapsContext> *>(data);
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
    GstCaps *caps = opusCaps((*static_cast<std::shared_ptr<SendCapsContext> *>(data))->opusPt.load());
    GstCaps *filter = nullptr;
    gst_query_parse_caps(query, &filter);
    if (filter) {
        GstCaps *both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
        gst_caps_unref(caps);
        caps = both;
    }
    gst_query_set_caps_result(query, caps);
    gst_caps_unref(caps);
    return GST_PAD_PROBE_HANDLED;
}

/// "stun:host[:port]" -> "stun://host:port"; "turn:host[:port][?transport=x]"
/// with credentials -> "turn://user:pass@host:port[?transport=x]". Empty when
/// the url is not understood.
QString iceServerUri(const corvane::sip::IceServer &server, bool *isTurn)
{
    const QString url = server.url.trimmed();
    const int colon = url.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return {};
    const QString scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    if (rest.startsWith(QLatin1String("//")))
        rest = rest.mid(2);
    QString query;
    if (const int q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q);
        rest = rest.left(q);
    }
    if (rest.isEmpty() || rest.contains(QLatin1Char('@')) || rest.contains(QLatin1Char('/')))
        return {};
    const bool turn = scheme == QLatin1String("turn") || scheme == QLatin1String("turns");
    if (!turn && scheme != QLatin1String("stun"))
        return {};
    const bool hasPort = rest.startsWith(QLatin1Char('[')) ? rest.contains(QLatin1String("]:"))
                                                           : rest.contains(QLatin1Char(':'));
    if (!hasPort)
        rest += scheme == QLatin1String("turns") ? QStringLiteral(":5349") : QStringLiteral(":3478");
    *isTurn = turn;
    if (!turn)
        return QStringLiteral("stun://") + rest;
    if (server.username.isEmpty())
        return {};
    const QString user = QString::fromLatin1(QUrl::toPercentEncoding(server.username));
    const QString pass = QString::fromLatin1(QUrl::toPercentEncoding(server.credential));
    return scheme + QStringLiteral("://") + user + QLatin1Char(':') + pass + QLatin1Char('@') + rest + query;
}

/// A GObject signal whose handler runs `fn` on the owner's thread.
struct PostedCall {
    AnchorPtr anchor;
    std::function<void()> fn;
};

void onPostedNotify(GObject *, GParamSpec *, gpointer data)
{
    auto *call = static_cast<PostedCall *>(data);
    call->anchor->post(call->fn);
}

struct SelectedPairCall {
    AnchorPtr anchor;
    std::function<void(const QString &, const QString &)> fn;
};

QString candidateText(NiceCandidate *candidate)
{
    if (!candidate)
        return {};
    gchar address[NICE_ADDRESS_STRING_LEN] = {};
    nice_address_to_string(&candidate->addr, address);
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(address)).arg(nice_address_get_port(&candidate->addr));
}

void onSelectedPair(NiceAgent *, guint, guint component, NiceCandidate *local, NiceCandidate *remote, gpointer data)
{
    if (component != 1)
        return;
    auto *call = static_cast<SelectedPairCall *>(data);
    const QString l = candidateText(local);
    const QString r = candidateText(remote);
    auto fn = call->fn;
    call->anchor->post([fn, l, r] { fn(l, r); });
}

struct PromiseContext {
    AnchorPtr anchor;
    std::function<void(const std::shared_ptr<GstStructure> &, const QString &)> handler;
};

void onPromiseChanged(GstPromise *promise, gpointer data)
{
    auto *context = static_cast<PromiseContext *>(data);
    const GstPromiseResult result = gst_promise_wait(promise);
    std::shared_ptr<GstStructure> reply;
    QString error;
    if (result != GST_PROMISE_RESULT_REPLIED) {
        error = QStringLiteral("The media engine dropped the request");
    } else if (const GstStructure *s = gst_promise_get_reply(promise)) {
        if (gst_structure_has_field(s, "error")) {
            GError *gerror = nullptr;
            gst_structure_get(s, "error", G_TYPE_ERROR, &gerror, nullptr);
            error = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("unknown error");
            g_clear_error(&gerror);
        } else {
            reply.reset(gst_structure_copy(s), gst_structure_free);
        }
    }
    auto handler = context->handler;
    context->anchor->post([handler, reply, error] { handler(reply, error); });
}

} // namespace

void WebRtcMediaSession::connectPosted(gpointer instance, const char *signal, std::function<void()> fn)
{
    g_signal_connect_data(instance, signal, G_CALLBACK(onPostedNotify), new PostedCall{m_anchor, std::move(fn)},
                          [](gpointer p, GClosure *) { delete static_cast<PostedCall *>(p); }, GConnectFlags(0));
}

WebRtcMediaSession::WebRtcMediaSession(const MediaEngineOptions &engine,
                                       const corvane::sip::MediaSessionOptions &options)
    : m_engine(engine), m_options(options), m_anchor(std::make_shared<CallbackAnchor>(this))
{
    m_gatheringTimer.setSingleShot(true);
    connect(&m_gatheringTimer, &QTimer::timeout, this, [this] {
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
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
            m_pipeline = nullptr;
        }
        m_webrtc = m_volume = m_valve = m_payloader = m_dtmfSource = nullptr;
        m_state = State::Failed;
    }
}

WebRtcMediaSession::~WebRtcMediaSession()
{
    close();
}

bool WebRtcMediaSession::build(QString *error)
{
    const int n = ++g_sessionCounter;
    const bool devices = m_engine.source == AudioSource::Device && m_engine.output == AudioOutput::Device;
    if (devices && echoCancellationAvailable(m_engine)) {
        m_echoProbe = QStringLiteral("echoprobe-%1").arg(n);
        m_echoProbeElement = gst_element_factory_make("webrtcechoprobe", m_echoProbe.toUtf8().constData());
        if (m_echoProbeElement)
            gst_object_ref_sink(m_echoProbeElement);
        else
            m_echoProbe.clear();
    }
    if (m_engine.source == AudioSource::Echo)
        m_channel = QStringLiteral("call-%1-echo").arg(n);
    else if (m_engine.source == AudioSource::File)
        m_channel = QStringLiteral("call-%1-file").arg(n);

    m_pipeline = gst_pipeline_new(QStringLiteral("call-%1").arg(n).toUtf8().constData());
    m_webrtc = gst_element_factory_make("webrtcbin", nullptr);
    m_dtmfSource = gst_element_factory_make("rtpdtmfsrc", nullptr);
    GstElement *mux = gst_element_factory_make("rtpdtmfmux", nullptr);
    bool complete = m_webrtc && m_dtmfSource && mux
        && haveElements({"opusenc", "rtpopuspay", "rtpopusdepay", "opusdec", "volume", "valve", "queue"});
    if (!complete) {
        for (GstElement *e : {m_webrtc, m_dtmfSource, mux}) {
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        }
        m_webrtc = m_dtmfSource = nullptr;
        *error = QStringLiteral("GStreamer WebRTC, Opus or RTP elements are missing");
        return false;
    }

    g_object_set(m_webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency",
                 guint(std::max(0, m_engine.jitterBufferLatencyMs)), nullptr);
    g_object_set(m_dtmfSource, "pt", guint(kOfferedDtmfPt), "clock-rate", guint(48000), nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline), m_webrtc, m_dtmfSource, mux, nullptr);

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
    m_sendOpusPt = &sendCaps->opusPt;
    gst_pad_add_probe(muxOut, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, watchSendCaps,
                      new std::shared_ptr<SendCapsContext>(sendCaps), freeSendCapsContext);
    gst_pad_add_probe(muxOut, GST_PAD_PROBE_TYPE_QUERY_UPSTREAM, answerCapsQueryWithOpus,
                      new std::shared_ptr<SendCapsContext>(sendCaps), freeSendCapsContext);
    GstPad *webrtcSink = gst_element_request_pad_simple(m_webrtc, "sink_%u");
    const bool sinkLinked = muxLinked && webrtcSink && gst_pad_link(muxOut, webrtcSink) == GST_PAD_LINK_OK;
    gst_object_unref(muxOut);
    if (webrtcSink) {
        g_object_get(webrtcSink, "transceiver", &m_transceiver, nullptr);
        gst_object_unref(webrtcSink);
    }
    if (!sinkLinked || !m_transceiver) {
        *error = QStringLiteral("The send pipeline cannot be linked");
        return false;
    }
    setOpusPayloadType(m_opusPt);

    auto receive = std::make_shared<ReceiveContext>();
    receive->anchor = m_anchor;
    receive->options = m_engine;
    receive->output.echoProbe = m_echoProbe;
    receive->output.echoProbeElement = m_echoProbeElement;
    if (m_engine.source == AudioSource::Echo)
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
    g_signal_connect_data(m_webrtc, "pad-added", G_CALLBACK(onPadAdded),
                          new std::shared_ptr<ReceiveContext>(receive),
                          [](gpointer p, GClosure *) { delete static_cast<std::shared_ptr<ReceiveContext> *>(p); },
                          GConnectFlags(0));

    connectPosted(m_webrtc, "notify::ice-gathering-state", [this] { onGatheringStateChanged(); });
    connectPosted(m_webrtc, "notify::connection-state", [this] { onConnectionStateChanged(); });
    configureIce();
    forwardBusMessages(m_pipeline, m_anchor, [this](GstMessage *message) { onBusMessage(message); });

    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = QStringLiteral("The call's media pipeline cannot start");
        return false;
    }
    return true;
}

bool WebRtcMediaSession::startSending(int opusPt)
{
    if (m_sending)
        return true;
    m_sending = true;
    setOpusPayloadType(opusPt);
    QString error;
    if (m_engine.source == AudioSource::File) {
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
    bool linked = addChain(GST_BIN(m_pipeline), {capture, volume, valve, queue, encoder, payloader})
        && gst_pad_link(payOut, m_muxAudioPad) == GST_PAD_LINK_OK;
    gst_object_unref(payOut);
    if (linked) {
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
        m_filePlayerFailed = true;
        gst_element_set_state(m_filePlayer, GST_STATE_NULL);
        break;
    default:
        break;
    }
}

void WebRtcMediaSession::configureIce()
{
    GstWebRTCICE *ice = nullptr;
    g_object_get(m_webrtc, "ice-agent", &ice, nullptr);
    if (!ice)
        return;
    GObjectClass *iceClass = G_OBJECT_GET_CLASS(ice);
    NiceAgent *agent = nullptr;
    if (g_object_class_find_property(iceClass, "agent"))
        g_object_get(ice, "agent", &agent, nullptr);

    if (!m_engine.iceAddresses.isEmpty()) {
        if (g_object_class_find_property(iceClass, "ice-tcp"))
            g_object_set(ice, "ice-tcp", FALSE, nullptr);
        if (!agent)
            qWarning() << "Media: the ICE agent cannot be limited to" << m_engine.iceAddresses;
        for (const QString &address : std::as_const(m_engine.iceAddresses)) {
            NiceAddress addr;
            nice_address_init(&addr);
            if (agent && nice_address_set_from_string(&addr, address.toUtf8().constData()))
                nice_agent_add_local_address(agent, &addr);
            else
                qWarning() << "Media: ignoring ICE address" << address;
        }
    }
    if (agent) {
        // No UPnP port mapping: browsers do without it, and libnice would hold
        // every gathering back by its 200 ms discovery time-out (and multicast
        // an SSDP search on the local network for each call).
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp"))
            g_object_set(agent, "upnp", FALSE, nullptr);
        g_signal_connect_data(agent, "new-selected-pair-full", G_CALLBACK(onSelectedPair),
                              new SelectedPairCall{m_anchor, [this](const QString &l, const QString &r) {
                                                       m_selectedLocal = l;
                                                       m_selectedRemote = r;
                                                   }},
                              [](gpointer p, GClosure *) { delete static_cast<SelectedPairCall *>(p); },
                              GConnectFlags(0));
        g_object_unref(agent);
    }

    bool haveStun = false;
    for (const corvane::sip::IceServer &server : std::as_const(m_options.iceServers)) {
        bool turn = false;
        const QString uri = iceServerUri(server, &turn);
        if (uri.isEmpty()) {
            qWarning() << "Media: ignoring ICE server" << server.url;
            continue;
        }
        if (turn) {
            gboolean added = FALSE;
            g_signal_emit_by_name(m_webrtc, "add-turn-server", uri.toUtf8().constData(), &added);
            if (!added)
                qWarning() << "Media: TURN server not accepted:" << server.url;
        } else if (!haveStun) {
            // webrtcbin uses one STUN server.
            g_object_set(m_webrtc, "stun-server", uri.toUtf8().constData(), nullptr);
            haveStun = true;
        }
    }
    gst_object_unref(ice);
}

void WebRtcMediaSession::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void WebRtcMediaSession::fail(const SdpCallback &done, const QString &error)
{
    QMetaObject::invokeMethod(this, [done, error] { done(SdpResult{false, {}, error}); }, Qt::QueuedConnection);
}

bool WebRtcMediaSession::beginNegotiation(const SdpCallback &done)
{
    if (m_closed || !m_webrtc) {
        fail(done, m_closed ? QStringLiteral("The media session is closed")
                            : QStringLiteral("The media session could not be created"));
        return false;
    }
    if (m_negotiating) {
        fail(done, QStringLiteral("Another offer/answer exchange is in progress"));
        return false;
    }
    m_negotiating = true;
    // Signals, like callbacks, never come from inside the requesting call.
    QMetaObject::invokeMethod(this, [this] {
        if (!m_closed && m_state == State::New)
            setState(State::Connecting);
    }, Qt::QueuedConnection);
    return true;
}

void WebRtcMediaSession::callWithPromise(const char *signal, gpointer argument, ReplyHandler handler)
{
    GstPromise *promise = gst_promise_new_with_change_func(
        onPromiseChanged, new PromiseContext{m_anchor, std::move(handler)},
        [](gpointer p) { delete static_cast<PromiseContext *>(p); });
    g_signal_emit_by_name(m_webrtc, signal, argument, promise);
    gst_promise_unref(promise);
}

void WebRtcMediaSession::setDescription(const char *signal, int type, const QString &sdp, ReplyHandler handler)
{
    GstSDPMessage *message = nullptr;
    const QByteArray text = sdp.toUtf8();
    if (gst_sdp_message_new_from_text(text.constData(), &message) != GST_SDP_OK || !message) {
        if (message)
            gst_sdp_message_free(message);
        handler(nullptr, QStringLiteral("The session description cannot be parsed"));
        return;
    }
    GstWebRTCSessionDescription *description =
        gst_webrtc_session_description_new(GstWebRTCSDPType(type), message);
    callWithPromise(signal, description, std::move(handler));
    gst_webrtc_session_description_free(description);
}

QString WebRtcMediaSession::localDescriptionText() const
{
    GstWebRTCSessionDescription *description = nullptr;
    g_object_get(m_webrtc, "local-description", &description, nullptr);
    if (!description)
        return {};
    gchar *text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    return sdp;
}

void WebRtcMediaSession::setLocalAndGather(LocalKind kind, const QString &sdp, std::function<void()> gathered,
                                           const SdpCallback &done)
{
    const int type = kind == LocalKind::Offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
    setDescription("set-local-description", type, sdp,
                   [this, gathered = std::move(gathered), done](const Reply &, const QString &error) {
                       if (m_closed)
                           return;
                       if (!error.isEmpty()) {
                           m_negotiating = false;
                           done(SdpResult{false, {}, error});
                           return;
                       }
                       GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
                       g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
                       if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
                           gathered();
                           return;
                       }
                       // Non-trickle: the SDP leaves with whatever was gathered
                       // when gathering completes or the time-out passes.
                       m_gathered = gathered;
                       m_gatheringTimer.start(std::max(0, m_options.iceGatheringTimeoutMs));
                   });
}

void WebRtcMediaSession::onGatheringStateChanged()
{
    if (m_closed || !m_gathered)
        return;
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(m_webrtc, "ice-gathering-state", &state, nullptr);
    if (state == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
        m_gatheringTimer.stop();
        std::exchange(m_gathered, nullptr)();
    }
}

QString WebRtcMediaSession::wireCopy(const QString &local, MediaDirection direction)
{
    QString text = sdp::withDirection(local, direction);
    const QStringList found = sdp::candidates(text);
    if (!found.isEmpty()) {
        if (m_candidates.isEmpty())
            m_candidates = found;
    } else {
        // Re-offers and re-answers come without candidates.
        text = sdp::withCandidates(text, m_candidates);
    }
    return sdp::withDefaultCandidate(text);
}

void WebRtcMediaSession::setOpusPayloadType(int pt)
{
    m_opusPt = pt;
    m_sendOpusPt->store(pt);
    GstCaps *caps = opusCaps(pt);
    g_object_set(m_transceiver, "codec-preferences", caps, nullptr);
    gst_caps_unref(caps);
}

void WebRtcMediaSession::setDtmfPayloadType(int pt)
{
    m_dtmfPt = pt;
    if (pt >= 0)
        g_object_set(m_dtmfSource, "pt", guint(pt), nullptr);
}

void WebRtcMediaSession::updateSending()
{
    const bool send = sdp::sends(m_localDirection) && sdp::receives(m_remoteDirection);
    if (m_valve)
        g_object_set(m_valve, "drop", !send, nullptr);
}

void WebRtcMediaSession::createOffer(MediaDirection direction, SdpCallback done)
{
    if (!beginNegotiation(done))
        return;
    startSending(m_opusPt);
    callWithPromise("create-offer", nullptr, [this, direction, done](const Reply &reply, const QString &error) {
        if (m_closed)
            return;
        GstWebRTCSessionDescription *offer = nullptr;
        if (reply)
            gst_structure_get(reply.get(), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
        if (!offer) {
            m_negotiating = false;
            done(SdpResult{false, {}, error.isEmpty() ? QStringLiteral("No offer was created") : error});
            return;
        }
        gchar *text = gst_sdp_message_as_text(offer->sdp);
        QString sdpText = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(offer);
        sdpText = sdp::withTelephoneEvent(sdpText, m_dtmfPt >= 0 ? m_dtmfPt : kOfferedDtmfPt);
        setLocalAndGather(LocalKind::Offer, sdpText, [this, direction, done] {
            m_negotiating = false;
            m_localDirection = direction;
            const QString wire = wireCopy(localDescriptionText(), direction);
            done(SdpResult{true, wire, {}});
        }, done);
    });
}

void WebRtcMediaSession::setRemoteAnswer(const QString &remoteAnswer, SdpCallback done)
{
    if (!beginNegotiation(done))
        return;
    const MediaDirection remote = sdp::direction(remoteAnswer);
    const int dtmfPt = sdp::payloadType(remoteAnswer, QStringLiteral("telephone-event"), 48000);
    const QString role = sdp::setupRole(remoteAnswer);
    const QString forWebrtc = sdp::withDirection(remoteAnswer, MediaDirection::SendRecv);
    setDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_ANSWER, forWebrtc,
                   [this, remote, dtmfPt, role, done](const Reply &, const QString &error) {
                       if (m_closed)
                           return;
                       m_negotiating = false;
                       if (!error.isEmpty()) {
                           done(SdpResult{false, {}, error});
                           return;
                       }
                       m_remoteDirection = remote;
                       setDtmfPayloadType(dtmfPt);
                       if (m_dtlsRole.isEmpty() && (role == QLatin1String("active") || role == QLatin1String("passive")))
                           m_dtlsRole = role == QLatin1String("active") ? QStringLiteral("passive") : QStringLiteral("active");
                       updateSending();
                       done(SdpResult{true, {}, {}});
                   });
}

void WebRtcMediaSession::createAnswer(const QString &remoteOffer, MediaDirection direction, SdpCallback done)
{
    if (!beginNegotiation(done))
        return;
    const int opusPt = sdp::payloadType(remoteOffer, QStringLiteral("opus"), 48000);
    if (opusPt < 0) {
        m_negotiating = false;
        fail(done, QStringLiteral("The offer has no Opus audio"));
        return;
    }
    const MediaDirection offered = sdp::direction(remoteOffer);
    const int dtmfPt = sdp::payloadType(remoteOffer, QStringLiteral("telephone-event"), 48000);
    const bool offerIsActpass = sdp::setupRole(remoteOffer) == QLatin1String("actpass");
    // webrtcbin answers recvonly unless our payload type matches the offer's.
    setDtmfPayloadType(dtmfPt);
    const QString forWebrtc = sdp::withDirection(remoteOffer, MediaDirection::SendRecv);
    if (!m_sending) {
        // webrtcbin answers from the caps it received, and answers recvonly
        // unless their payload type is the offer's: send with the offer's
        // payload type from the start and wait until its caps reached
        // webrtcbin (or, without a working capture, a short while).
        startSending(opusPt);
        m_afterSendCaps = [this, forWebrtc, direction, offered, dtmfPt, offerIsActpass, done] {
            answerOffer(forWebrtc, direction, offered, dtmfPt, offerIsActpass, done);
        };
        m_sendCapsTimer.start(1000);
        return;
    }
    if (opusPt != m_opusPt)
        qWarning() << "Media: the peer changed the Opus payload type from" << m_opusPt << "to" << opusPt;
    answerOffer(forWebrtc, direction, offered, dtmfPt, offerIsActpass, done);
}

void WebRtcMediaSession::onSentOpusCaps(int pt)
{
    if (m_closed || pt != m_opusPt || !m_afterSendCaps)
        return;
    m_sendCapsTimer.stop();
    std::exchange(m_afterSendCaps, nullptr)();
}

void WebRtcMediaSession::answerOffer(const QString &forWebrtc, MediaDirection direction, MediaDirection offered,
                                     int dtmfPt, bool offerIsActpass, const SdpCallback &done)
{
    setDescription("set-remote-description", GST_WEBRTC_SDP_TYPE_OFFER, forWebrtc,
                   [this, direction, offered, dtmfPt, offerIsActpass, done](const Reply &, const QString &error) {
        if (m_closed)
            return;
        if (!error.isEmpty()) {
            m_negotiating = false;
            done(SdpResult{false, {}, error});
            return;
        }
        callWithPromise("create-answer", nullptr,
                        [this, direction, offered, dtmfPt, offerIsActpass, done](const Reply &reply, const QString &error) {
            if (m_closed)
                return;
            GstWebRTCSessionDescription *answer = nullptr;
            if (reply)
                gst_structure_get(reply.get(), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
            if (!answer) {
                m_negotiating = false;
                done(SdpResult{false, {}, error.isEmpty() ? QStringLiteral("No answer was created") : error});
                return;
            }
            gchar *text = gst_sdp_message_as_text(answer->sdp);
            QString sdpText = QString::fromUtf8(text);
            g_free(text);
            gst_webrtc_session_description_free(answer);
            if (dtmfPt >= 0)
                sdpText = sdp::withTelephoneEvent(sdpText, dtmfPt);
            setLocalAndGather(LocalKind::Answer, sdpText, [this, direction, offered, offerIsActpass, done] {
                m_negotiating = false;
                const MediaDirection answered = sdp::answerDirection(direction, offered);
                m_localDirection = answered;
                m_remoteDirection = offered;
                QString wire = wireCopy(localDescriptionText(), answered);
                // webrtcbin answers every actpass offer with "active"; a
                // re-offer must not flip the role the connection runs with.
                if (m_dtlsRole.isEmpty())
                    m_dtlsRole = sdp::setupRole(wire);
                else if (offerIsActpass)
                    wire = sdp::withSetupRole(wire, m_dtlsRole);
                updateSending();
                done(SdpResult{true, wire, {}});
            }, done);
        });
    });
}

void WebRtcMediaSession::setMuted(bool muted)
{
    m_muted = muted;
    if (m_volume)
        g_object_set(m_volume, "mute", muted, nullptr);
}

bool WebRtcMediaSession::sendDtmf(const QString &tones, int durationMs, int interToneGapMs)
{
    if (m_closed || m_state != State::Connected || m_dtmfPt < 0 || tones.isEmpty())
        return false;
    QList<DtmfTone> queued;
    for (QChar c : tones) {
        const int event = dtmfEventFor(c);
        if (event < 0)
            return false;
        queued.append(DtmfTone{event, std::clamp(durationMs, kMinDtmfToneMs, kMaxDtmfToneMs),
                               std::max(interToneGapMs, kMinDtmfGapMs)});
    }
    m_dtmfQueue += queued;
    if (!m_dtmfToneOn && !m_dtmfTimer.isActive())
        sendNextDtmf();
    return true;
}

void WebRtcMediaSession::sendNextDtmf()
{
    if (m_closed)
        return;
    GstPad *pad = gst_element_get_static_pad(m_dtmfSource, "src");
    // rtpdtmfsrc takes its events on its src pad; an element-level event is refused.
    auto send = [pad](int event, bool start) {
        GstStructure *s = gst_structure_new("dtmf-event", "type", G_TYPE_INT, 1, "number", G_TYPE_INT, event,
                                            "volume", G_TYPE_INT, 10, "start", G_TYPE_BOOLEAN, start, nullptr);
        if (!gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s)))
            qWarning() << "Media: a DTMF event was refused";
    };
    if (m_dtmfToneOn) {
        send(0, false);
        m_dtmfToneOn = false;
        m_dtmfTimer.start(m_dtmfGapMs);
    } else if (!m_dtmfQueue.isEmpty()) {
        const DtmfTone tone = m_dtmfQueue.takeFirst();
        send(tone.event, true);
        m_dtmfToneOn = true;
        m_dtmfGapMs = tone.gapMs;
        m_dtmfTimer.start(tone.durationMs);
    }
    gst_object_unref(pad);
}

void WebRtcMediaSession::getStats(corvane::sip::StatsCallback done)
{
    if (m_closed || !m_webrtc) {
        QMetaObject::invokeMethod(this, [done] { done({}); }, Qt::QueuedConnection);
        return;
    }
    callWithPromise("get-stats", nullptr, [this, done](const Reply &reply, const QString &error) {
        if (!error.isEmpty())
            qWarning() << "Media: statistics failed:" << error;
        QList<corvane::sip::StatsReport> reports = mapStats(reply.get());
        if (!m_selectedLocal.isEmpty()) {
            // webrtcbin's own pair report names the candidates the wrong way
            // round; the addresses here come from the ICE agent's selection.
            QString selectedId;
            for (const corvane::sip::StatsReport &r : std::as_const(reports)) {
                if (r.type == QLatin1String("transport"))
                    selectedId = r.values.value(QStringLiteral("selectedCandidatePairId")).toString();
            }
            const QStringList l = m_selectedLocal.split(QLatin1Char(' '));
            const QStringList r = m_selectedRemote.split(QLatin1Char(' '));
            const QVariantMap selected = {{QStringLiteral("selected"), true},
                                          {QStringLiteral("nominated"), true},
                                          {QStringLiteral("state"), QStringLiteral("succeeded")},
                                          {QStringLiteral("localAddress"), l.value(0)},
                                          {QStringLiteral("localPort"), l.value(1).toInt()},
                                          {QStringLiteral("remoteAddress"), r.value(0)},
                                          {QStringLiteral("remotePort"), r.value(1).toInt()}};
            bool merged = false;
            for (corvane::sip::StatsReport &report : reports) {
                if (report.type == QLatin1String("candidate-pair") && (report.id == selectedId || selectedId.isEmpty())) {
                    report.values.insert(selected);
                    merged = true;
                    break;
                }
            }
            if (!merged) {
                corvane::sip::StatsReport pair;
                pair.id = QStringLiteral("selected-candidate-pair");
                pair.type = QStringLiteral("candidate-pair");
                pair.values = selected;
                pair.values.insert(QStringLiteral("id"), pair.id);
                pair.values.insert(QStringLiteral("type"), pair.type);
                reports.append(pair);
            }
        }
        done(reports);
    });
}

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
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        setState(State::Connecting);
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        setState(State::Connected);
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        setState(State::Failed);
        break;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        setState(State::Closed);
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
        if (GST_ELEMENT_CAST(o) == m_webrtc) {
            setState(State::Failed);
            break;
        }
    }
}

void WebRtcMediaSession::close()
{
    if (m_closed)
        return;
    m_closed = true;
    m_anchor->clear();
    m_gatheringTimer.stop();
    m_gathered = nullptr;
    m_sendCapsTimer.stop();
    m_afterSendCaps = nullptr;
    m_dtmfTimer.stop();
    m_dtmfQueue.clear();
    if (m_pipeline) {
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
    if (m_state != State::Closed) {
        m_state = State::Closed;
        QMetaObject::invokeMethod(this, [this] { Q_EMIT stateChanged(State::Closed); }, Qt::QueuedConnection);
    }
}

} // namespace corvane::media::detail
