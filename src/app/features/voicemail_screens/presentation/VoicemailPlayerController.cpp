/*
 * Downloads one voicemail's recording with an authenticated request and plays it through
 * QMediaPlayer, first from the growing download if that is slow, or from a memory buffer once all
 * bytes are there. start() runs fetch(), openReply() and onHeaders() in turn; incoming bytes fill
 * m_device, and onMediaStatus() decides when loading is over. Every start and failure raises
 * m_generation, so answers to an earlier request are recognised and dropped. Failures meet in
 * fail(), which lets go of all sources through resetSource() and keeps the first reason until the
 * next start(). Play, seek and speed calls act on whichever source is current.
 */
#include "features/voicemail_screens/presentation/VoicemailPlayerController.h"

#include "core/error/ErrorHandler.h"
#include "core/network/DioClient.h"
#include "features/voicemail_screens/data/AudioStreamDevice.h"
#include "features/voicemail_screens/domain/VoicemailListRules.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QNetworkReply>

#include <algorithm>

Q_LOGGING_CATEGORY(lcVoicemailPlayer, "corvane.voicemail")

namespace corvane {

namespace {

// The one player that may play; starting another pauses it.
QPointer<VoicemailPlayerController> &currentlyPlaying() {
    // A QPointer, so the slot empties by itself when the player it names is destroyed.
    static QPointer<VoicemailPlayerController> player;
    return player;
}

bool isAudioType(const QString &contentType) {
    // Parameters and case are dropped first: "Audio/WAV; rate=8000" becomes "audio/wav" and
    // passes. The generic octet-stream type passes as well, while a missing type gives an empty
    // string and does not.
    const QString type = contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
    return type.startsWith(QLatin1String("audio/")) || type == QLatin1String("application/octet-stream");
}

// The first byte of a "Content-Range: bytes first-last/total" header; -1 when
// it cannot be read.
qint64 rangeStart(const QByteArray &header) {
    const QByteArray value = header.trimmed();
    if (!value.startsWith("bytes "))
        return -1;
    bool ok = false;
    const qint64 first = value.mid(6).split('-').value(0).trimmed().toLongLong(&ok);
    return ok ? first : -1;
}

} // namespace

VoicemailPlayerController::VoicemailPlayerController(Voicemail voicemail, Services services, QObject *parent)
    : QObject(parent), m_voicemail(std::move(voicemail)), m_services(std::move(services)) {
    m_answerTimer.setSingleShot(true);
    m_answerTimer.setInterval(answerTimeoutMs);
    m_streamTimer.setSingleShot(true);
    m_streamTimer.setInterval(streamAfterMs);
    connect(&m_streamTimer, &QTimer::timeout, this, &VoicemailPlayerController::useStream);
    connect(&m_answerTimer, &QTimer::timeout, this, [this] {
        // The message is set before abort(), because aborting makes the reply finish and
        // onFinished() fills in the reply's own error text only when m_networkError is still
        // empty.
        if (m_reply && !m_headersSeen) {
            m_networkError = tr("The server did not answer.");
            m_reply->abort();
        }
    });
}

// Raising the generation makes late callbacks stale, and the sources are released while the player
// still exists. The player is then deleted ahead of the output it plays through.
VoicemailPlayerController::~VoicemailPlayerController() {
    ++m_generation;
    resetSource();
    if (m_player)
        delete m_player.data();
    if (m_output)
        delete m_output.data();
}

QString VoicemailPlayerController::errorText() const {
    return m_failure == Failure::none ? QString() : tr("Failed to load audio");
}

QString VoicemailPlayerController::errorDetail() const {
    switch (m_failure) {
    case Failure::none: return {};
    case Failure::notFound: return tr("This recording is no longer on the server.");
    case Failure::unauthorized: return tr("Your session has expired. Sign in again to play this message.");
    case Failure::notAudio: return tr("The server did not send audio for this message.");
    case Failure::noLength: return tr("The server sent the recording without its length.");
    case Failure::truncated: return tr("The recording arrived incomplete.");
    case Failure::empty: return tr("This message has no recorded audio.");
    case Failure::server: return tr("The server answered with error %1.").arg(m_serverStatus);
    case Failure::network:
        return m_networkError.isEmpty() ? tr("Could not reach the server.")
                                        : tr("Could not reach the server: %1").arg(m_networkError);
    case Failure::decode: return tr("This recording cannot be played.");
    }
    return {};
}

qint64 VoicemailPlayerController::position() const {
    if (!m_player)
        return 0;
    const qint64 d = duration();
    // With a known length the position stays within 0 and that length: 8040 of 8000 ms reads as
    // 8000. With an unknown length, reported as 0, only negative values are cut off.
    return d > 0 ? std::clamp<qint64>(m_player->position(), 0, d) : std::max<qint64>(0, m_player->position());
}

qint64 VoicemailPlayerController::duration() const { return m_player ? std::max<qint64>(0, m_player->duration()) : 0; }

double VoicemailPlayerController::sliderValue() const { return VoicemailListRules::sliderValue(position(), duration()); }

QString VoicemailPlayerController::elapsedText() const { return VoicemailListRules::clockText(position()); }

// Until the decoder knows the length, the message's own duration stands in.
QString VoicemailPlayerController::totalText() const {
    const qint64 d = duration();
    // The message's duration is in seconds and the clock text takes milliseconds, so 12 becomes
    // 12000.
    return VoicemailListRules::clockText(d > 0 ? d : m_voicemail.duration * 1000);
}

QString VoicemailPlayerController::speedText() const { return VoicemailListRules::speedButtonText(m_speed); }

QVariantList VoicemailPlayerController::speeds() const {
    QVariantList out;
    for (double s : VoicemailListRules::playbackSpeeds())
        out.append(QVariantMap{{QStringLiteral("label"), VoicemailListRules::speedMenuText(s)}, {QStringLiteral("value"), s}});
    return out;
}

qint64 VoicemailPlayerController::receivedBytes() const { return m_device ? m_device->received() : 0; }

// Serves a first load and a retry alike. The generation goes up before anything is torn down, and
// clearing m_resumed allows this load its own single resume. The chosen speed is left as it is.
// Dropping the task does not stop the coroutine.
void VoicemailPlayerController::start() {
    const quint64 generation = ++m_generation;
    resetSource();
    m_loading = true;
    m_failure = Failure::none;
    m_playing = false;
    m_completed = false;
    m_resumed = false;
    Q_EMIT changed();
    Q_EMIT positionChanged();
    auto task = fetch(generation, false);
    Q_UNUSED(task);
}

QCoro::Task<> VoicemailPlayerController::fetch(quint64 generation, bool resume) {
    // The controller may be destroyed while the coroutine waits, so this pointer must be tested
    // before any member is read again. The exception is carried out of the catch block so that
    // both outcomes pass through that same test.
    QPointer<VoicemailPlayerController> self(this);
    AudioUrlWithAuth audio;
    std::exception_ptr failure;
    try {
        audio = co_await m_services.voicemails->getAudioUrlWithAuth(m_voicemail.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        m_networkError = ErrorHandler::message(failure);
        fail(Failure::network, m_networkError);
        co_return;
    }
    openReply(audio.url, audio.headers, resume);
}

void VoicemailPlayerController::openReply(const QString &url, QList<QPair<QByteArray, QByteArray>> headers, bool resume) {
    // With 500 bytes received this asks for "bytes=500-", meaning from byte 500 to the end. The
    // headers were passed by value, so the added one stays with this request.
    if (resume && m_device)
        headers.append({"Range", "bytes=" + QByteArray::number(m_device->received()) + '-'});
    m_headersSeen = false;
    m_networkError.clear();
    QNetworkReply *reply = m_services.dio->openStream(QUrl(url), headers);
    m_reply = reply;
    // Each handler below captures the generation and its own reply, and ignores signals once
    // either has been replaced.
    const quint64 generation = m_generation;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, resume, generation] {
        if (generation == m_generation && reply == m_reply && !m_headersSeen)
            onHeaders(resume);
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, resume, generation] {
        if (generation != m_generation || reply != m_reply)
            return;
        // Data may be signalled before the headers were judged, so that happens first. If
        // onHeaders() fails it clears m_device, and the bytes are then read and thrown away below.
        if (!m_headersSeen)
            onHeaders(resume);
        if (m_device && m_failure == Failure::none) {
            m_device->append(reply->readAll());
            if (m_device->isComplete())
                downloadComplete();
        } else {
            reply->readAll();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, resume, generation] {
        // Scheduled ahead of the check, so a reply that has been replaced is freed too.
        reply->deleteLater();
        if (generation != m_generation || reply != m_reply)
            return;
        // An answer can finish without any earlier signal having judged it. A valid status code
        // shows that the server did answer; without one, onFinished() reports a network failure.
        if (!m_headersSeen && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            onHeaders(resume);
        if (m_device && m_failure == Failure::none)
            m_device->append(reply->readAll());
        onFinished(resume);
    });
    m_answerTimer.start();
}

void VoicemailPlayerController::onHeaders(bool resume) {
    // Set before the checks, so that the headers of one reply are judged once, however many
    // signals follow.
    m_headersSeen = true;
    m_answerTimer.stop();
    QNetworkReply *reply = m_reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 401 || status == 403)
        return fail(Failure::unauthorized, QStringLiteral("HTTP %1").arg(status));
    if (status == 404)
        return fail(Failure::notFound);
    if (status < 200 || status >= 300) {
        m_serverStatus = status;
        return fail(Failure::server, QStringLiteral("HTTP %1").arg(status));
    }
    // After 500 bytes, only a 206 whose range starts at 500 is accepted; a plain 200 would send
    // the file from its beginning and append it to what is already there. A good answer just
    // returns, since device and player carry on as they were.
    if (resume) {
        // Only the rest of the same file may continue it.
        if (status != 206 || rangeStart(reply->rawHeader("Content-Range")) != m_device->received())
            return fail(Failure::truncated, QStringLiteral("the server did not resume at byte %1").arg(m_device->received()));
        return;
    }
    if (!isAudioType(reply->header(QNetworkRequest::ContentTypeHeader).toString()))
        return fail(Failure::notAudio, reply->header(QNetworkRequest::ContentTypeHeader).toString());
    // The length sizes the device and is what later tells a complete download from one that broke
    // off, so a recording without it is refused.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (!length.isValid())
        return fail(Failure::noLength);
    if (length.toLongLong() <= 0)
        return fail(Failure::empty);

    // From here m_device collects the bytes. The player has to exist before the timer runs or the
    // download completes, because useStream() and useMemory() use it without a check.
    m_device = new AudioStreamDevice(length.toLongLong(), this);
    ensurePlayer();
    applyOutputDevice();
    // A quick download plays from memory (seekable at once); a slow one
    // starts from the stream.
    m_streamTimer.start();
}

void VoicemailPlayerController::useStream() {
    // The timer does nothing if memory or the stream is already the source, or if the load has
    // failed.
    if (!m_device || m_memory || m_streaming || m_failure != Failure::none)
        return;
    m_streaming = true;
    // The URL is only a hint about the media type; the data comes from the device.
    m_player->setSourceDevice(m_device, QUrl(QStringLiteral("voicemail-%1.wav").arg(m_voicemail.id)));
}

void VoicemailPlayerController::useMemory(qint64 positionMs, bool resume) {
    auto *memory = new QBuffer(this);
    // QBuffer accepts new data only while closed, so this has to come before open().
    memory->setData(m_device->bytes());
    memory->open(QIODevice::ReadOnly);
    // The stream's pipeline goes first (a new source over a running one does
    // not start); what it reports on the way out is not this player's news.
    m_switching = true;
    m_player->stop();
    m_player->setSourceDevice(nullptr);
    m_switching = false;
    // Deleted only after the player has let go of it.
    if (m_memory)
        m_memory->deleteLater();
    m_memory = memory;
    m_streaming = false;
    // A new source can be positioned only once it has loaded, so the target waits in m_swapTo for
    // onMediaStatus(). Replaying calls this with 0 and true: m_swapTo then holds 0, which still
    // counts as set, and playback starts after loading. With 0 and false there is nothing to
    // restore.
    if (positionMs > 0 || resume) {
        m_swapTo = positionMs;
        m_resumeAfterSwap = resume;
    }
    m_player->setSourceDevice(memory, QUrl(QStringLiteral("voicemail-%1.wav").arg(m_voicemail.id)));
}

// Reached at the last byte and again when the reply finishes, so it must bear being called twice.
// With no source yet, memory becomes the source. A running stream keeps playing and is swapped for
// memory only if a seek is waiting.
void VoicemailPlayerController::downloadComplete() {
    m_streamTimer.stop();
    if (!m_device || m_failure != Failure::none)
        return;
    if (!m_streaming && !m_memory) {
        useMemory(0, false);
        return;
    }
    if (m_streaming && m_pendingSeek) {
        const qint64 target = *m_pendingSeek;
        m_pendingSeek.reset();
        // m_playing is copied into the call before useMemory() stops the player, which would clear
        // it.
        useMemory(target, m_playing);
    }
    onMediaStatus();
}

void VoicemailPlayerController::onFinished(bool resume) {
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    m_answerTimer.stop();
    // onHeaders() may have failed just before and cleared m_reply, so this has to return before
    // reply is used.
    if (m_failure != Failure::none)
        return;
    if (!m_headersSeen) {
        if (m_networkError.isEmpty())
            m_networkError = reply->errorString();
        return fail(Failure::network, m_networkError);
    }
    if (!m_device)
        return;
    if (m_device->isComplete()) {
        downloadComplete();
        return;
    }
    // The connection ended early: ask once for the rest, with the token as it
    // is stored now.
    qCInfo(lcVoicemailPlayer).noquote() << QStringLiteral("Voicemail %1: audio stopped at byte %2 of %3 (%4)")
                                               .arg(m_voicemail.id)
                                               .arg(m_device->received())
                                               .arg(m_device->size())
                                               .arg(reply->errorString());
    // One resume per start(): if the second request also ends early, the recording counts as
    // truncated.
    if (resume || m_resumed)
        return fail(Failure::truncated);
    m_resumed = true;
    // The generation is not raised here, because the device and a running stream go on. With 600
    // of 1000 bytes received, the new request starts at byte 600.
    auto task = fetch(m_generation, true);
    Q_UNUSED(task);
}

void VoicemailPlayerController::onMediaStatus() {
    // While sources are being exchanged, m_switching hides the status changes of the one being let
    // go.
    if (!m_player || m_failure != Failure::none || m_switching)
        return;
    qCDebug(lcVoicemailPlayer) << "Voicemail" << m_voicemail.id << "media" << m_player->mediaStatus() << "duration"
                               << m_player->duration();
    // While a swap is pending, the normal handling below is skipped, so nothing the new source
    // reports on its way in counts as loaded or ended.
    if (m_swapTo) {
        // Moving from the stream to memory: go on where the user wanted.
        const auto status = m_player->mediaStatus();
        if (status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) {
            const qint64 target = *m_swapTo;
            // Cleared first, since setPosition() and play() can lead back here through the
            // player's signals.
            m_swapTo.reset();
            m_player->setPosition(target);
            if (m_resumeAfterSwap)
                m_player->play();
            Q_EMIT positionChanged();
        } else if (status == QMediaPlayer::InvalidMedia) {
            fail(Failure::decode, m_player->errorString());
        }
        return;
    }
    switch (m_player->mediaStatus()) {
    case QMediaPlayer::InvalidMedia:
        fail(Failure::decode, m_player->errorString());
        return;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::BufferedMedia:
        // Memory holds the whole file, so no duration means no audio. A stream may simply not know
        // its length yet and passes.
        if (m_memory && m_player->duration() <= 0) {
            fail(Failure::empty);
            return;
        }
        finishLoading();
        return;
    case QMediaPlayer::EndOfMedia:
        if (m_loading) {
            // The end came before anything played: nothing to hear.
            fail(m_player->duration() > 0 ? Failure::decode : Failure::empty);
            return;
        }
        // play() reads this flag to start over instead of continuing at the end.
        m_completed = true;
        Q_EMIT changed();
        Q_EMIT positionChanged();
        return;
    default:
        return;
    }
}

void VoicemailPlayerController::finishLoading() {
    // Several statuses and duration changes lead here; the check lets ready() go out once per
    // start().
    if (!m_loading)
        return;
    m_loading = false;
    Q_EMIT changed();
    Q_EMIT positionChanged();
    Q_EMIT ready();
}

void VoicemailPlayerController::fail(Failure failure, const QString &logDetail) {
    // The first failure stands. m_failure is set before resetSource(), so errors raised while
    // tearing down cannot replace the real cause or emit failed() twice.
    if (m_failure != Failure::none)
        return;
    m_failure = failure;
    qCWarning(lcVoicemailPlayer).noquote()
        << QStringLiteral("Voicemail %1: failed to load audio: %2%3")
               .arg(m_voicemail.id)
               .arg(QString::fromLatin1(QMetaEnum::fromType<Failure>().valueToKey(int(failure))),
                    logDetail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(logDetail));
    // Makes a fetch() that is still waiting for its URL give up when it returns. The QMediaPlayer
    // itself stays for a retry.
    ++m_generation;
    resetSource();
    m_loading = false;
    m_playing = false;
    Q_EMIT changed();
    Q_EMIT positionChanged();
    Q_EMIT failed();
}

void VoicemailPlayerController::resetSource() {
    m_answerTimer.stop();
    m_streamTimer.stop();
    m_streaming = false;
    m_swapTo.reset();
    m_pendingSeek.reset();
    // The player lets go before the device and buffer it reads from are released further down.
    if (m_player) {
        // What the player reports while letting go is no news.
        m_switching = true;
        m_player->stop();
        m_player->setSourceDevice(nullptr);
        m_switching = false;
    }
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        // Disconnected before abort(), which would otherwise run the finished handler and treat
        // this deliberate stop as a lost connection.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (m_device) {
        // Deleted later and not at once, because this can run from inside a signal of the reply or
        // the player that is still using the object.
        m_device->deleteLater();
        m_device = nullptr;
    }
    if (m_memory) {
        m_memory->deleteLater();
        m_memory = nullptr;
    }
    if (currentlyPlaying() == this)
        currentlyPlaying() = nullptr;
}

void VoicemailPlayerController::ensurePlayer() {
    // Made once, at the first usable answer, and reused by later starts. A speed chosen before
    // that is applied on creation.
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    m_player->setPlaybackRate(m_speed);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &VoicemailPlayerController::onMediaStatus);
    connect(m_player, &QMediaPlayer::positionChanged, this, &VoicemailPlayerController::positionChanged);
    // The duration may become known after the media status changed, so the status is judged again
    // with it.
    connect(m_player, &QMediaPlayer::durationChanged, this, [this] {
        Q_EMIT positionChanged();
        onMediaStatus();
    });
    // m_playing follows the player's real state, not the calls to play() and pause(). Going from
    // paused to stopped changes nothing for the button and emits nothing.
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
        const bool playing = state == QMediaPlayer::PlayingState;
        if (playing == m_playing)
            return;
        m_playing = playing;
        Q_EMIT changed();
    });
    // fail() ignores this if a reason is already known. An incomplete file with no request running
    // counts as truncated, anything else as undecodable.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
        if (error == QMediaPlayer::NoError)
            return;
        // A decoder that runs out of a shortened file reports it here too.
        fail(m_device && !m_device->isComplete() && !m_reply ? Failure::truncated : Failure::decode, text);
    });
}

// The audio settings name a device by the platform's id (a PulseAudio sink,
// a Windows endpoint), which Qt uses too; its label is the fallback.
void VoicemailPlayerController::applyOutputDevice() {
    if (!m_output)
        return;
    // Asked anew at each play(), so a changed setting takes effect the next time playback starts.
    // No callback or an empty answer means the system default.
    const QString wanted = m_services.outputDevice ? m_services.outputDevice() : QString();
    QAudioDevice chosen = QMediaDevices::defaultAudioOutput();
    if (!wanted.isEmpty()) {
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        auto found = std::find_if(outputs.cbegin(), outputs.cend(),
                                  [&wanted](const QAudioDevice &d) { return QString::fromUtf8(d.id()) == wanted; });
        if (found == outputs.cend())
            found = std::find_if(outputs.cbegin(), outputs.cend(),
                                 [&wanted](const QAudioDevice &d) { return d.description() == wanted; });
        if (found != outputs.cend())
            chosen = *found;
        else
            qCWarning(lcVoicemailPlayer).noquote()
                << QStringLiteral("Output device %1 not found, the default output plays the voicemail").arg(wanted);
    }
    // Set only on a real change, so an output already on the right device is left alone.
    if (m_output->device() != chosen)
        m_output->setDevice(chosen);
}

void VoicemailPlayerController::togglePlay() {
    if (m_playing)
        pause();
    else
        play();
}

void VoicemailPlayerController::play() {
    if (!m_player || m_loading || m_failure != Failure::none)
        return;
    // The other player is paused before the slot is taken over, so two messages are not heard
    // together.
    if (currentlyPlaying() && currentlyPlaying() != this)
        currentlyPlaying()->pause();
    currentlyPlaying() = this;
    applyOutputDevice();
    if (m_completed) {
        // After the end: from the start (a finished stream is all in memory).
        m_completed = false;
        Q_EMIT changed();
        // A stream cannot go back, so the replay runs from memory; onMediaStatus() starts it once
        // the buffer has loaded, which is why this returns without calling play().
        if (m_streaming && m_device && m_device->isComplete()) {
            useMemory(0, true);
            return;
        }
        m_player->setPosition(0);
    }
    m_player->play();
}

void VoicemailPlayerController::pause() {
    // A paused or stopped player is left untouched, so other controllers may call this at any
    // time.
    if (m_player && m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
}

void VoicemailPlayerController::seekTo(double value) {
    seekToPosition(VoicemailListRules::seekTarget(value, duration()));
}

void VoicemailPlayerController::seekToPosition(qint64 positionMs) {
    if (!m_player || m_failure != Failure::none)
        return;
    const qint64 d = duration();
    // Without a known length there is no range to seek in, and the request is dropped.
    if (d <= 0)
        return;
    // For a 60000 ms message, -500 becomes 0 and 75000 becomes 60000, which the end case below
    // handles.
    const qint64 target = std::clamp<qint64>(positionMs, 0, d);
    if (m_streaming && target < d) {
        // The stream cannot seek: from memory once the rest is there.
        if (m_device && m_device->isComplete())
            useMemory(target, m_playing);
        else
            m_pendingSeek = target;
        Q_EMIT positionChanged();
        return;
    }
    if (target >= d) {
        // Past the end: stop there; the play button starts over.
        m_player->pause();
        m_player->setPosition(d);
        m_completed = true;
        Q_EMIT changed();
        Q_EMIT positionChanged();
        return;
    }
    // Leaving the end clears the flag; otherwise the next play() would jump to 0 and lose the
    // chosen position.
    if (m_completed) {
        m_completed = false;
        Q_EMIT changed();
    }
    m_player->setPosition(target);
    Q_EMIT positionChanged();
}

void VoicemailPlayerController::setSpeed(double speed) {
    const QList<double> allowed = VoicemailListRules::playbackSpeeds();
    // Only the offered speeds are taken, compared with a tolerance because they are doubles;
    // others are ignored. The speed is kept even without a player, for ensurePlayer() to apply.
    if (std::none_of(allowed.cbegin(), allowed.cend(), [speed](double s) { return qFuzzyCompare(s, speed); }))
        return;
    m_speed = speed;
    if (m_player)
        m_player->setPlaybackRate(speed);
    Q_EMIT changed();
}

} // namespace corvane
