/*
 * Owns the media options, the session factory for calls and two renderers, and opens microphone
 * captures on request. Options are merged with the environment once, at construction, and the
 * usable flag set there gates capture, device listing and the speakerphone switch. getUserMedia
 * reduces a constraints map to a device and a label, then leaves the pipeline to
 * MediaStream::Private::open. setCallDevices takes a separate path: it stores the two ids and
 * passes them on to the factory.
 */
#include <corvane/media/MediaEngine.h>

#include <corvane/media/MediaRenderer.h>
#include <corvane/media/MediaStream.h>
#include <corvane/media/WebRtcMediaSessionFactory.h>

#include "DeviceEnumerator.h"
#include "GstSupport.h"
#include "MediaStreamPrivate.h"

#include <QDebug>

namespace corvane::media {

// The environment can only add to the options: the value 1 turns test mode on, but no value turns
// it off, and addresses are appended after the configured ones. With none configured, "a, b,,a"
// yields a and b.
MediaEngineOptions MediaEngineOptions::withEnvironment() const
{
    MediaEngineOptions out = *this;
    if (qEnvironmentVariableIntValue("CORVANE_MEDIA_TEST_MODE") == 1)
        out.testMode = true;
    const QString addresses = qEnvironmentVariable("CORVANE_ICE_ADDRESSES");
    for (const QString &address : addresses.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = address.trimmed();
        if (!trimmed.isEmpty() && !out.iceAddresses.contains(trimmed))
            out.iceAddresses.append(trimmed);
    }
    return out;
}

QString toString(AudioSource source)
{
    switch (source) {
    case AudioSource::device: return QStringLiteral("device");
    case AudioSource::tone: return QStringLiteral("tone");
    case AudioSource::file: return QStringLiteral("file");
    case AudioSource::echo: return QStringLiteral("echo");
    }
    return QStringLiteral("device");
}

QString toString(AudioOutput output)
{
    return output == AudioOutput::device ? QStringLiteral("device") : QStringLiteral("discard");
}

class MediaEngine::Private {
public:
    explicit Private(const MediaEngineOptions &options)
        : options(options.withEnvironment()), factory(this->options)
    {
    }

    // Must stay declared before factory: members are initialised in declaration order, and the
    // factory is built from this merged copy.
    MediaEngineOptions options;
    bool usable = false;
    WebRtcMediaSessionFactory factory;
    MediaRenderer *local = nullptr;
    MediaRenderer *remote = nullptr;
    bool speakerphone = false;
};

MediaEngine::MediaEngine(const MediaEngineOptions &options, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(options))
{
    // The factory started GStreamer and the certificate's creation.
    d->usable = detail::ensureGstreamer();
    d->local = new MediaRenderer(this);
    d->remote = new MediaRenderer(this);
    d->local->initialize();
    d->remote->initialize();
}

// The renderers are child objects, deleted by the QObject base after this body. Releasing them
// here sends a null stream to listeners of a renderer that still has one attached.
MediaEngine::~MediaEngine()
{
    d->local->release();
    d->remote->release();
}

const MediaEngineOptions &MediaEngine::options() const { return d->options; }

corvane::sip::MediaSessionFactory &MediaEngine::sessionFactory() { return d->factory; }

MediaRenderer *MediaEngine::localRenderer() const { return d->local; }
MediaRenderer *MediaEngine::remoteRenderer() const { return d->remote; }

// Returns either a stream with an empty error or a null stream with an error text.
UserMediaResult MediaEngine::getUserMedia(const QVariantMap &constraints)
{
    UserMediaResult result;
    if (!d->usable) {
        result.error = QStringLiteral("The media engine is not available");
        return result;
    }
    if (constraints.value(QStringLiteral("video")).toBool()) {
        result.error = QStringLiteral("Video capture is not supported");
        return result;
    }
    const QVariant audio = constraints.value(QStringLiteral("audio"));
    // A missing value and a plain false both mean no audio; true or a map goes on.
    if (!audio.isValid() || (audio.typeId() == QMetaType::Bool && !audio.toBool())) {
        result.error = QStringLiteral("No audio was requested");
        return result;
    }
    QString id;
    bool exact = false;
    if (audio.typeId() == QMetaType::QVariantMap) {
        const QVariant idValue = audio.toMap().value(QStringLiteral("deviceId"));
        // A deviceId may be a plain id or a map. In a map "exact" wins over "ideal", and a plain
        // id is treated like "ideal", so it may fall back to the default input.
        if (idValue.typeId() == QMetaType::QVariantMap) {
            const QVariantMap idMap = idValue.toMap();
            exact = idMap.contains(QStringLiteral("exact"));
            id = idMap.value(exact ? QStringLiteral("exact") : QStringLiteral("ideal")).toString();
        } else {
            id = idValue.toString();
        }
    }

    GstDevice *device = nullptr;
    QString label;
    // Test mode skips the device lookup, so even an unknown "exact" id does not fail here.
    if (d->options.testMode) {
        label = QStringLiteral("Test tone");
    } else if (!id.isEmpty()) {
        device = detail::findAudioInput(id, &label);
        if (!device && exact) {
            result.error = QStringLiteral("The requested input device was not found");
            return result;
        }
        if (!device)
            qWarning().noquote() << "Media: input device" << id << "not found, using the default input";
    }
    result.stream = MediaStream::Private::open(d->options, device, label, &result.error);
    // The device reference obtained from the lookup is held until open has returned, and is
    // dropped whether or not it succeeded.
    if (device)
        gst_object_unref(device);
    // Callers can rely on the error: text left behind by a successful open is cleared, and a
    // silent failure gets a general message.
    if (result.stream)
        result.error.clear();
    else if (result.error.isEmpty())
        result.error = QStringLiteral("The input device cannot be opened");
    return result;
}

void MediaEngine::setCallDevices(const QString &inputDeviceId, const QString &outputDeviceId)
{
    if (d->options.inputDeviceId == inputDeviceId && d->options.outputDeviceId == outputDeviceId)
        return;
    d->options.inputDeviceId = inputDeviceId;
    d->options.outputDeviceId = outputDeviceId;
    d->factory.setDevices(inputDeviceId, outputDeviceId);
    qInfo().noquote() << "Media: calls use input" << (inputDeviceId.isEmpty() ? QStringLiteral("(default)") : inputDeviceId)
                      << "and output" << (outputDeviceId.isEmpty() ? QStringLiteral("(default)") : outputDeviceId);
}

QList<MediaDeviceInfo> MediaEngine::enumerateDevices()
{
    if (!d->usable)
        return {};
    return detail::enumerateAudioDevices();
}

SpeakerphoneResult MediaEngine::setSpeakerphoneOn(bool on)
{
    if (!d->usable)
        return {false, QStringLiteral("The media engine is not available")};
    // Setting the current value again succeeds but emits nothing.
    if (d->speakerphone != on) {
        d->speakerphone = on;
        Q_EMIT speakerphoneChanged(on);
    }
    return {true, {}};
}

bool MediaEngine::isSpeakerphoneOn() const { return d->speakerphone; }

} // namespace corvane::media
