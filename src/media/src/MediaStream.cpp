/*
 * Runs a microphone capture and reports its loudness and failures as Qt signals. Private::open
 * builds the pipeline, wraps it in a MediaStream with one track and starts it. Bus messages arrive
 * through the anchor on the stream's thread, where they become level updates or errors. Stopping
 * the last live track, disposing the stream and destroying it all end in Private::release, which
 * can therefore run more than once.
 */
#include <corvane/media/MediaStream.h>

#include "AudioElements.h"
#include "MediaStreamPrivate.h"

#include <QDebug>
#include <QUuid>

#include <cmath>

namespace corvane::media {

namespace {
QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

/// -60 dBFS and below -> 0.0, full scale -> 1.0.
double normalisedLevel(double db)
{
    if (!std::isfinite(db))
        return 0.0;
    return std::clamp((db + 60.0) / 60.0, 0.0, 1.0);
}
} // namespace

QString toString(MediaStreamTrack::ReadyState state)
{
    return state == MediaStreamTrack::ReadyState::live ? QStringLiteral("live") : QStringLiteral("ended");
}

MediaStreamTrack::MediaStreamTrack(MediaStream *stream, const QString &label)
    : QObject(stream), m_id(newId()), m_label(label)
{
}

QString MediaStreamTrack::id() const { return m_id; }
QString MediaStreamTrack::kind() const { return QStringLiteral("audio"); }
QString MediaStreamTrack::label() const { return m_label; }
MediaStreamTrack::ReadyState MediaStreamTrack::readyState() const { return m_state; }

void MediaStreamTrack::stop()
{
    // The state changes before the signal, so a slot that calls stop() again returns here and
    // ended() is emitted once per track.
    if (m_state == ReadyState::ended)
        return;
    m_state = ReadyState::ended;
    Q_EMIT ended();
    if (auto *stream = qobject_cast<MediaStream *>(parent()))
        stream->trackStopped();
}

std::unique_ptr<MediaStream> MediaStream::Private::open(const MediaEngineOptions &options, GstDevice *device,
                                                        const QString &label, QString *error)
{
    auto d = std::make_unique<Private>();
    d->id = newId();
    d->label = label;
    // A capture stream always listens to the input (or, in test mode, the tone).
    MediaEngineOptions captureOptions = options;
    captureOptions.source = AudioSource::device;
    GstElement *capture = detail::makeCaptureBin(captureOptions, detail::AudioEndpoint{device, {}, {}}, error);
    GstElement *level = gst_element_factory_make("level", nullptr);
    GstElement *sink = gst_element_factory_make("fakesink", nullptr);
    if (!capture || !level || !sink) {
        // New elements have a floating reference. Sinking it first gives this code a real one, so
        // the unref frees the element.
        for (GstElement *e : {capture, level, sink}) {
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        }
        // A more specific text from makeCaptureBin is kept.
        if (error && error->isEmpty())
            *error = QStringLiteral("GStreamer element level or fakesink is missing");
        return nullptr;
    }
    // The interval is in nanoseconds: 100 ms gives about ten level messages a second.
    g_object_set(level, "interval", guint64(100 * GST_MSECOND), "post-messages", TRUE, nullptr);
    // The sink discards buffers without waiting for their clock time, and does not hold up the
    // pipeline's state change until a first buffer arrives.
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    d->pipeline = gst_pipeline_new("capture");
    if (!detail::addChain(GST_BIN(d->pipeline), {capture, level, sink})) {
        *error = QStringLiteral("The capture pipeline cannot be linked");
        return nullptr;  // ~Private releases the pipeline
    }

    // Private moves into the stream but stays at the same heap address, so the raw pointers
    // captured below remain valid while the stream lives.
    std::unique_ptr<MediaStream> stream(new MediaStream(std::move(d)));
    Private *p = stream->d.get();
    MediaStream *q = stream.get();
    p->tracks.append(new MediaStreamTrack(q, label));
    p->anchor = std::make_shared<detail::CallbackAnchor>(q);
    // Installed before the pipeline starts, so errors raised during start-up are forwarded too.
    detail::forwardBusMessages(p->pipeline, p->anchor, [q, p](GstMessage *message) {
        // Calls queued before the stream was disposed can still be delivered afterwards.
        if (p->disposed)
            return;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
            const GstStructure *s = gst_message_get_structure(message);
            if (!s || !gst_structure_has_name(s, "level"))
                return;
            const GValue *rms = gst_structure_get_value(s, "rms");
            if (!rms || !G_VALUE_HOLDS_BOXED(rms))
                return;
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            GValueArray *channels = static_cast<GValueArray *>(g_value_get_boxed(rms));
            // The loudest channel sets the level: -42 and -30 dB give -30, hence 0.5. With no
            // channels the value stays at minus infinity and the level becomes 0.0.
            double loudest = -INFINITY;
            for (guint i = 0; channels && i < channels->n_values; ++i)
                loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(channels, i)));
            G_GNUC_END_IGNORE_DEPRECATIONS
            p->level = normalisedLevel(loudest);
            Q_EMIT q->levelChanged(p->level);
        } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            const QString text = detail::errorText(message);
            qWarning().noquote() << "Media: capture failed:" << text;
            Q_EMIT q->error(text);
            for (MediaStreamTrack *track : std::as_const(p->tracks))
                track->stop();
        }
    });
    // On failure the local stream is destroyed on return, which also releases the pipeline.
    if (gst_element_set_state(p->pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (error)
            *error = QStringLiteral("The input device cannot be opened");
        return nullptr;
    }
    return stream;
}

MediaStream::Private::~Private()
{
    release();
}

// The anchor is cleared first, so GStreamer's threads post nothing more while the pipeline shuts
// down. An element must reach the NULL state before its last reference goes. Resetting the pointer
// makes a repeated call harmless.
void MediaStream::Private::release()
{
    if (anchor)
        anchor->clear();
    if (pipeline) {
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
    level = 0.0;
}

MediaStream::MediaStream(std::unique_ptr<Private> priv) : d(std::move(priv)) {}

// Unlike dispose(), this does not stop the tracks, so no ended() signal is emitted during
// destruction.
MediaStream::~MediaStream()
{
    d->disposed = true;
    d->release();
}

QString MediaStream::id() const { return d->id; }
QList<MediaStreamTrack *> MediaStream::tracks() const { return d->tracks; }
double MediaStream::level() const { return d->level; }

bool MediaStream::isActive() const
{
    for (MediaStreamTrack *track : d->tracks) {
        if (track->readyState() == MediaStreamTrack::ReadyState::live)
            return true;
    }
    return false;
}

// Releases the capture only when no track is live any more.
void MediaStream::trackStopped()
{
    if (!isActive())
        d->release();
}

void MediaStream::dispose()
{
    if (d->disposed)
        return;
    // Stopping the last live track already releases the pipeline through trackStopped; the release
    // below then finds nothing left to free.
    for (MediaStreamTrack *track : std::as_const(d->tracks))
        track->stop();
    d->disposed = true;
    d->release();
}

} // namespace corvane::media
