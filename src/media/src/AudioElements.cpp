/*
 * Builds the GStreamer pieces that carry a call's audio: a capture bin with a "src" pad, a
 * playback bin with a "sink" pad, and a pipeline that decodes a file into an in-process channel.
 * An AudioEndpoint tells a bin whether to use a channel, a given device or the default, and
 * findCallInput and findCallOutput look up such devices. The builders create their elements first,
 * release them if one is missing, and only then join them with addChain. On failure they return
 * null and fill in the error string when one is given.
 */
#include "AudioElements.h"

#include "DeviceEnumerator.h"
#include "GstSupport.h"

#include <QDebug>

namespace corvane::media::detail {

namespace {

// The new element gets an automatic name and carries a floating reference, which a bin takes over
// in gst_bin_add. When several elements are missing, the error names the last one tried.
GstElement *make(const char *factory, QString *error)
{
    GstElement *e = gst_element_factory_make(factory, nullptr);
    if (!e && error)
        *error = QStringLiteral("GStreamer element %1 is missing").arg(QLatin1String(factory));
    return e;
}

// Exposes an inner element's pad on the bin, so the bin can be linked from outside like a single
// element. The ghost pad holds its own reference to the target, so the one obtained here is given
// back.
void ghost(GstElement *bin, GstElement *element, const char *padName, const char *ghostName)
{
    GstPad *pad = gst_element_get_static_pad(element, padName);
    gst_element_add_pad(bin, gst_ghost_pad_new(ghostName, pad));
    gst_object_unref(pad);
}

// Frees elements that were never added to a bin. Their reference is still floating: ref_sink makes
// it an ordinary one, and the unref then drops it. Null entries are skipped, so a partly created
// set can be passed as it is.
void dropAll(std::initializer_list<GstElement *> elements)
{
    for (GstElement *e : elements) {
        if (e)
            gst_object_unref(gst_object_ref_sink(e));
    }
}

// How much captured audio the sound server may hand over at once. A server
// delivers a microphone in blocks of the source's latency, and some sources
// (virtual ones, for one) only ever deliver long blocks, whatever latency the
// stream asks for; on a busy machine a late read also meets several blocks
// together. With the default 200 ms ring buffer everything past its end is
// lost: such a microphone sent a call almost nothing. The size is an upper
// bound only: a microphone that keeps up is still read in blocks of
// latency-time (10 ms), so the delay stays what it was.
constexpr gint64 kCaptureBufferUs = 3 * G_USEC_PER_SEC;

// Elements without both properties are passed over, as a wrapper like autoaudiosrc is. The value
// goes through varargs into a 64-bit property, so the constant must stay a gint64. It comes to 3 x
// 1,000,000 = 3,000,000 microseconds, room for 300 blocks of 10 ms.
void deepenCaptureBuffer(GstElement *element)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "buffer-time")
        && g_object_class_find_property(G_OBJECT_GET_CLASS(element), "latency-time"))
        g_object_set(element, "buffer-time", kCaptureBufferUs, nullptr);
}

/// autoaudiosrc makes its real source only when it starts.
void onCaptureElementAdded(GstBin *, GstBin *, GstElement *element, gpointer)
{
    deepenCaptureBuffer(element);
}

} // namespace

bool echoCancellationAvailable(const MediaEngineOptions &options)
{
    return !options.testMode && options.echoCancellation
        && haveElements({"webrtcdsp", "webrtcechoprobe"});
}

GstDevice *findCallInput(const MediaEngineOptions &options)
{
    // An empty id skips the device probe altogether, while an id that matches nothing costs a
    // probe and a warning. Both return null, which makeCaptureBin turns into autoaudiosrc for a
    // plain device source.
    if (options.testMode || options.source != AudioSource::device || options.inputDeviceId.isEmpty())
        return nullptr;
    GstDevice *device = findAudioInput(options.inputDeviceId, nullptr);
    if (!device)
        qWarning().noquote() << "Media: input device" << options.inputDeviceId << "not found, the call uses the default input";
    return device;
}

GstDevice *findCallOutput(const MediaEngineOptions &options)
{
    if (options.testMode || options.output != AudioOutput::device || options.outputDeviceId.isEmpty())
        return nullptr;
    GstDevice *device = findAudioOutput(options.outputDeviceId);
    if (!device)
        qWarning().noquote() << "Media: output device" << options.outputDeviceId << "not found, the call uses the default output";
    return device;
}

bool addChain(GstBin *bin, std::initializer_list<GstElement *> chain)
{
    // Elements need a common parent before they can be linked, so each one is added first. For {a,
    // b, c} the links are a to b, then b to c. After a failed link the elements already added
    // belong to the bin and are released with it.
    GstElement *previous = nullptr;
    for (GstElement *e : chain) {
        gst_bin_add(bin, e);
        if (previous && !gst_element_link(previous, e))
            return false;
        previous = e;
    }
    return true;
}

GstElement *makeCaptureBin(const MediaEngineOptions &options, const AudioEndpoint &from, QString *error)
{
    GstElement *source = nullptr;
    const bool tone = options.testMode || options.source == AudioSource::tone;
    // The order of the branches matters. A channel wins even in test mode, which keeps a file or
    // echo source working there; the tone wins over a chosen device, so test mode opens no sound
    // card.
    if (!from.channel.isEmpty()) {
        source = make("interaudiosrc", error);
        if (source)
            g_object_set(source, "channel", from.channel.toUtf8().constData(), nullptr);
    } else if (tone) {
        source = make("audiotestsrc", error);
        // A live source is paced by the clock, as a microphone is; otherwise the tone would be
        // produced as fast as the pipeline accepts it.
        if (source)
            g_object_set(source, "is-live", TRUE, "wave", 0 /* sine */, "freq",
                         options.testToneFrequencyHz, "volume", 0.3, nullptr);
    } else if (from.device) {
        source = gst_device_create_element(from.device, nullptr);
        if (!source && error)
            *error = QStringLiteral("The input device cannot be opened");
    } else {
        source = make("autoaudiosrc", error);
    }
    GstElement *convert = make("audioconvert", error);
    GstElement *resample = make("audioresample", error);
    const bool cancelEcho = !from.echoProbe.isEmpty() && from.channel.isEmpty() && !tone
        && echoCancellationAvailable(options);
    GstElement *dsp = nullptr;
    if (cancelEcho) {
        dsp = make("webrtcdsp", error);
        if (dsp)
            g_object_set(dsp, "probe", from.echoProbe.toUtf8().constData(), nullptr);
    }
    GstElement *convertOut = make("audioconvert", error);
    // A null dsp is a failure only when echo cancellation was wanted, hence the extra test.
    if (!source || !convert || !resample || !convertOut || (cancelEcho && !dsp)) {
        dropAll({source, convert, resample, dsp, convertOut});
        return nullptr;
    }
    GstElement *bin = gst_bin_new(nullptr);
    bool linked = dsp ? addChain(GST_BIN(bin), {source, convert, resample, dsp, convertOut})
                      : addChain(GST_BIN(bin), {source, convert, resample, convertOut});
    if (!linked) {
        gst_object_unref(gst_object_ref_sink(bin));
        if (error)
            *error = QStringLiteral("The capture pipeline cannot be linked");
        return nullptr;
    }
    ghost(bin, convertOut, "src", "src");
    if (!tone && from.channel.isEmpty()) {
        // A source made from a chosen device is set directly. With autoaudiosrc this call does
        // nothing, and the signal below catches the inner source when it is added.
        deepenCaptureBuffer(source);
        g_signal_connect(bin, "deep-element-added", G_CALLBACK(onCaptureElementAdded), nullptr);
    }
    return bin;
}

GstElement *makePlaybackBin(const MediaEngineOptions &options, const AudioEndpoint &to, QString *error)
{
    GstElement *convert = make("audioconvert", error);
    GstElement *resample = make("audioresample", error);
    GstElement *probe = nullptr;
    GstElement *sink = nullptr;
    if (!to.channel.isEmpty()) {
        sink = make("interaudiosink", error);
        if (sink)
            g_object_set(sink, "channel", to.channel.toUtf8().constData(), nullptr);
    } else if (options.testMode || options.output == AudioOutput::discard) {
        sink = make("fakesink", error);
        // With sync off, buffers are dropped on arrival without waiting for their play time. With
        // async off, the state change does not wait for a first buffer, so a silent peer cannot
        // hold up the pipeline.
        if (sink)
            g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    } else {
        if (to.device) {
            sink = gst_device_create_element(to.device, nullptr);
            if (!sink && error)
                *error = QStringLiteral("The output device cannot be opened");
        } else {
            sink = make("autoaudiosink", error);
        }
        // Owned by the caller; the bin takes its own reference.
        if (to.echoProbeElement && !GST_OBJECT_PARENT(to.echoProbeElement))
            probe = to.echoProbeElement;
    }
    // The probe is left out of the release list because the caller still owns it. It was taken
    // only if it had no parent, since an element can sit in one bin at a time.
    if (!convert || !resample || !sink) {
        dropAll({convert, resample, sink});
        return nullptr;
    }
    GstElement *bin = gst_bin_new(nullptr);
    // The probe sits directly before the sink, so it hears the audio after conversion and
    // resampling, close to what is played.
    bool linked = probe ? addChain(GST_BIN(bin), {convert, resample, probe, sink})
                        : addChain(GST_BIN(bin), {convert, resample, sink});
    if (!linked) {
        gst_object_unref(gst_object_ref_sink(bin));
        if (error)
            *error = QStringLiteral("The playback pipeline cannot be linked");
        return nullptr;
    }
    ghost(bin, convert, "sink", "sink");
    return bin;
}

namespace {
void linkDecodedPad(GstElement *, GstPad *pad, gpointer data)
{
    // Runs for each pad the decoder adds. The first pad whose caps begin with "audio/", such as
    // audio/x-raw, gets the converter's only input; video pads and further audio tracks stay
    // unlinked.
    GstElement *convert = GST_ELEMENT(data);
    GstPad *sink = gst_element_get_static_pad(convert, "sink");
    if (!gst_pad_is_linked(sink)) {
        GstCaps *caps = gst_pad_query_caps(pad, nullptr);
        const bool audio = caps && gst_caps_get_size(caps) > 0
            && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
        if (caps)
            gst_caps_unref(caps);
        if (audio)
            gst_pad_link(pad, sink);
    }
    gst_object_unref(sink);
}
} // namespace

GstElement *makeFilePlayer(const QString &path, const QString &channel, QString *error)
{
    GstElement *source = make("filesrc", error);
    GstElement *decode = make("decodebin", error);
    GstElement *convert = make("audioconvert", error);
    GstElement *resample = make("audioresample", error);
    GstElement *sink = make("interaudiosink", error);
    if (!source || !decode || !convert || !resample || !sink) {
        dropAll({source, decode, convert, resample, sink});
        return nullptr;
    }
    g_object_set(source, "location", path.toLocal8Bit().constData(), nullptr);
    g_object_set(sink, "channel", channel.toUtf8().constData(), nullptr);
    GstElement *pipeline = gst_pipeline_new("file-player");
    gst_bin_add_many(GST_BIN(pipeline), source, decode, nullptr);
    // This leaves two separate halves in the pipeline, source to decoder and converter to channel
    // sink, which linkDecodedPad joins later.
    if (!gst_element_link(source, decode) || !addChain(GST_BIN(pipeline), {convert, resample, sink})) {
        gst_object_unref(pipeline);
        if (error)
            *error = QStringLiteral("The file player cannot be linked");
        return nullptr;
    }
    // The decoder's pad appears once the file's type is known.
    g_signal_connect(decode, "pad-added", G_CALLBACK(linkDecodedPad), convert);
    return pipeline;
}

} // namespace corvane::media::detail
