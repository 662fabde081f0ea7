/*
 * Plays sound files through a Qt media player and audio output, which are created together by the
 * first load and deleted by release(). The looping flag and the output device are kept in separate
 * members, so they can be set before a player exists and survive a release. A sound must be loaded
 * before play(), which throws without a player. Loading suspends until the decoder has judged the
 * file, and other calls may run in the meantime.
 */
#include "core/audio/AudioPlayer.h"

#include "core/error/AppException.h"
#include "core/utils/Logging.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <qcorosignal.h>

#include <algorithm>
#include <chrono>

namespace corvane {

namespace {
constexpr auto kLoadTimeout = std::chrono::seconds(5);
}

MediaAudioPlayer::MediaAudioPlayer(std::function<QString(const QString &)> resolve, QObject *parent)
    : AudioPlayer(parent), m_resolve(std::move(resolve)) {}

MediaAudioPlayer::~MediaAudioPlayer() { release(); }

void MediaAudioPlayer::ensurePlayer() {
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    applyOutputDevice();
    m_player->setAudioOutput(m_output);
}

void MediaAudioPlayer::setOutputDevice(const QString &deviceId) {
    if (deviceId == m_outputDeviceId)
        return;
    m_outputDeviceId = deviceId;
    applyOutputDevice();
}

// The media engine names a device by the platform's own id (a PulseAudio
// sink name, a Windows endpoint id), which Qt uses too; its label is the
// fallback.
void MediaAudioPlayer::applyOutputDevice() {
    // Without an output the id is only remembered; ensurePlayer() applies it once one exists.
    if (!m_output)
        return;
    QAudioDevice chosen = QMediaDevices::defaultAudioOutput();
    if (!m_outputDeviceId.isEmpty()) {
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        const auto byId = std::find_if(outputs.cbegin(), outputs.cend(), [this](const QAudioDevice &d) {
            return QString::fromUtf8(d.id()) == m_outputDeviceId;
        });
        const auto byLabel = std::find_if(outputs.cbegin(), outputs.cend(), [this](const QAudioDevice &d) {
            return d.description() == m_outputDeviceId;
        });
        // The id goes first because labels need not be unique: of two outputs both called
        // "Speakers", a label match takes the first in the list.
        if (byId != outputs.cend())
            chosen = *byId;
        else if (byLabel != outputs.cend())
            chosen = *byLabel;
        else
            qCWarning(lcCore).noquote() << QStringLiteral("Sound: output device %1 not found, the default output plays")
                                               .arg(m_outputDeviceId);
    }
    if (m_output->device() != chosen)
        m_output->setDevice(chosen);
}

QCoro::Task<> MediaAudioPlayer::setAsset(QString assetPath) {
    const QString file = m_resolve ? m_resolve(assetPath) : assetPath;
    if (!QFileInfo::exists(file))
        throw AppException(QStringLiteral("Sound asset not found: %1").arg(assetPath));
    ensurePlayer();
    // release() may delete the player while this coroutine is suspended. The local guarded pointer
    // then turns null, even if another load has put a new player into m_player by that time.
    QPointer<QMediaPlayer> player = m_player;
    player->setSource(QUrl::fromLocalFile(file));
    // Wait until the decoder has looked at the file, so a broken asset fails here.
    while (player && player->mediaStatus() == QMediaPlayer::LoadingMedia) {
        // The time limit starts anew with each status change. Running out of it ends the loop
        // without an error of its own, so a slow file passes unless the player is gone or reports
        // a problem below.
        const auto status = co_await qCoro(player.data(), &QMediaPlayer::mediaStatusChanged, kLoadTimeout);
        if (!status)
            break;
    }
    if (!player)
        throw AppException(QStringLiteral("Sound player released while loading %1").arg(assetPath));
    if (player->mediaStatus() == QMediaPlayer::InvalidMedia || player->error() != QMediaPlayer::NoError)
        throw AppException(QStringLiteral("Sound asset %1 cannot be played: %2").arg(assetPath, player->errorString()));
}

QCoro::Task<> MediaAudioPlayer::setLooping(bool looping) {
    m_looping = looping;
    if (m_player)
        m_player->setLoops(looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    co_return;
}

QCoro::Task<> MediaAudioPlayer::play() {
    if (!m_player)
        throw AppException(QStringLiteral("No sound loaded"));
    // setLooping() may have been called before the player existed, so the remembered flag is
    // applied again here.
    m_player->setLoops(m_looping ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    m_player->play();
    co_return;
}

QCoro::Task<> MediaAudioPlayer::stop() {
    if (m_player)
        m_player->stop();
    co_return;
}

bool MediaAudioPlayer::isPlaying() const {
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

void MediaAudioPlayer::release() {
    if (m_player) {
        m_player->stop();
        // Deleting at once clears the guarded members by itself, so a second release() finds
        // nothing to do and the next load builds a fresh pair. The player goes before the output
        // it uses.
        delete m_player.data();
    }
    delete m_output.data();
}

} // namespace corvane
