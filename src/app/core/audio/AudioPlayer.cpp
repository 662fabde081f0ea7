#include "core/audio/AudioPlayer.h"

#include "core/error/AppException.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <qcorosignal.h>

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
    m_player->setAudioOutput(m_output);
}

QCoro::Task<> MediaAudioPlayer::setAsset(QString assetPath) {
    const QString file = m_resolve ? m_resolve(assetPath) : assetPath;
    if (!QFileInfo::exists(file))
        throw AppException(QStringLiteral("Sound asset not found: %1").arg(assetPath));
    ensurePlayer();
    QPointer<QMediaPlayer> player = m_player;
    player->setSource(QUrl::fromLocalFile(file));
    // Wait until the decoder has looked at the file, so a broken asset fails here.
    while (player && player->mediaStatus() == QMediaPlayer::LoadingMedia) {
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
        delete m_player.data();
    }
    delete m_output.data();
}

} // namespace corvane
