// DTMF: RFC 4733 events sent through rtpdtmfsrc and detected on the
// telephone-event pad.
#include "WebRtcMediaSession.h"
#include "WebRtcMediaSessionParts.h"

#include <QDebug>

#include <algorithm>

namespace corvane::media::detail {

namespace {

constexpr int kMinDtmfToneMs = 250;  // rtpdtmfsrc never sends shorter tones
constexpr int kMinDtmfGapMs = 100;   // ... nor shorter gaps
constexpr int kMaxDtmfToneMs = 6000;

// Maps a key to its RFC 4733 event code, taking lower-case a to d as well. Anything else gives -1,
// which makes sendDtmf() refuse the whole string.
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

// The inverse of dtmfEventFor(). Codes from 16 up are not keys and give a null QChar, which
// report() does not pass on.
QChar toneFor(int event)
{
    static const char tones[] = "0123456789*#ABCD";
    return event >= 0 && event < 16 ? QChar(QLatin1Char(tones[event])) : QChar();
}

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
        // Set before the tone is checked, so an event that is no key is also dealt with only once.
        reported = true;
        const QChar tone = toneFor(event);
        if (tone.isNull())
            return;
        // Durations count RTP clock ticks: 12000 ticks at 48000 Hz are 250 ms.
        const int ms = int(qint64(duration) * 1000 / clockRate);
        auto onDtmf = context->onDtmf;
        context->anchor->post([onDtmf, tone, ms] { onDtmf(tone, ms); });
    }

    // Reads one RTP packet. All packets of an event share its start timestamp and carry a growing
    // duration: with timestamp 1000 and durations 960, 1920 and 2400, the last marked as the end,
    // one tone of 50 ms is reported.
    void packet(const guint8 *data, gsize size)
    {
        if (size < 12 || (data[0] >> 6) != 2)
            return;
        // The low four bits count the contributing sources, four bytes each: two of them put the
        // payload at 20.
        gsize offset = 12 + gsize(data[0] & 0x0f) * 4;
        if (data[0] & 0x10) {
            if (size < offset + 4)
                return;
            // The extension has a four-byte header whose second half gives its length in 32-bit
            // words, so a length of 1 skips 8 bytes.
            offset += 4 + gsize((data[offset + 2] << 8) | data[offset + 3]) * 4;
        }
        gsize end = size;
        if (data[0] & 0x20) {
            // The last byte of a padded packet counts the padding, itself included.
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
        // A new timestamp starts a new event. If the previous one never showed an end packet, it
        // is reported now with the longest duration seen.
        if (!valid || ts != timestamp) {
            if (valid && !reported)
                report();
            valid = true;
            reported = false;
            timestamp = ts;
            event = ev;
            duration = dur;
        } else {
            // Packets can arrive out of order; an older one must not shorten the tone.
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

} // namespace

void watchTelephoneEvents(GstPad *pad, const std::shared_ptr<ReceiveContext> &context, int clockRate)
{
    // The probe owns the detector and deletes it when the probe is removed or the pad goes away.
    auto *detector = new DtmfDetector{context, clockRate};
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, DtmfDetector::probe, detector,
                      [](gpointer p) { delete static_cast<DtmfDetector *>(p); });
}

void WebRtcMediaSession::setDtmfPayloadType(int pt)
{
    // A negative number means no telephone events were negotiated: the source keeps its old type
    // and sendDtmf() refuses to send.
    m_dtmfPt = pt;
    if (pt >= 0)
        g_object_set(m_dtmfSource, "pt", guint(pt), nullptr);
}

bool WebRtcMediaSession::sendDtmf(const QString &tones, int durationMs, int interToneGapMs)
{
    if (m_closed || m_state != State::connected || m_dtmfPt < 0 || tones.isEmpty())
        return false;
    // Tones are collected separately first, so "12x" queues nothing at all. The default 100 ms
    // tone and 70 ms gap are raised to 250 and 100 ms.
    QList<DtmfTone> queued;
    for (QChar c : tones) {
        const int event = dtmfEventFor(c);
        if (event < 0)
            return false;
        queued.append(DtmfTone{event, std::clamp(durationMs, kMinDtmfToneMs, kMaxDtmfToneMs),
                               std::max(interToneGapMs, kMinDtmfGapMs)});
    }
    m_dtmfQueue += queued;
    // While a tone or gap is running, its timer picks up the new tones, so they follow with the
    // proper spacing.
    if (!m_dtmfToneOn && !m_dtmfTimer.isActive())
        sendNextDtmf();
    return true;
}

// Alternates between starting and stopping a tone, each time arming the timer for the next step.
// "12" with the defaults starts 1, stops it after 250 ms, and starts 2 after another 100 ms. After
// the last gap the queue is empty and the timer stays idle.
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
        // A stop ends whichever tone is playing, so the event number does not matter.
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

} // namespace corvane::media::detail
