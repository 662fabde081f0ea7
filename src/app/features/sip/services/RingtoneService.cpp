/*
 * Maps each tone to a file, a loop setting and an output, and drives one audio player through
 * stop, device, file, looping and play. Each of these steps except the device choice is awaited,
 * so other requests can run in between. play(), stop() and dispose() all raise the shared counter
 * m_requests, which a suspended play() compares with its own number before it goes on. Player
 * errors end up in the log, not with the caller.
 */
#include "features/sip/services/RingtoneService.h"

#include "core/error/ErrorHandler.h"
#include "core/utils/Logging.h"

#include <QPointer>

namespace corvane {

QString toString(RingtoneType type) {
    switch (type) {
    case RingtoneType::incoming: return QStringLiteral("incoming");
    case RingtoneType::outgoing: return QStringLiteral("outgoing");
    case RingtoneType::busy: return QStringLiteral("busy");
    case RingtoneType::ended: return QStringLiteral("ended");
    case RingtoneType::waiting: return QStringLiteral("waiting");
    }
    // Reached only for a value outside the enumerators.
    return QString();
}

QString ringtoneAsset(RingtoneType type) {
    switch (type) {
    case RingtoneType::incoming: return QStringLiteral("assets/audio/ringtone.mp3");
    case RingtoneType::outgoing: return QStringLiteral("assets/audio/ringback.mp3");
    case RingtoneType::busy: return QStringLiteral("assets/audio/busy.mp3");
    case RingtoneType::ended: return QStringLiteral("assets/audio/ended.mp3");
    case RingtoneType::waiting: return QStringLiteral("assets/audio/waiting.mp3");
    }
    return QString();
}

bool ringtoneLoops(RingtoneType type) {
    // These tones last until something stops them, while busy and ended play once.
    return type == RingtoneType::incoming || type == RingtoneType::outgoing || type == RingtoneType::waiting;
}

bool playsOnCallDevice(RingtoneType type) { return type != RingtoneType::incoming; }

RingtoneService::RingtoneService(std::unique_ptr<AudioPlayer> player, std::function<QString()> callOutputDevice,
                                 QObject *parent)
    : QObject(parent), m_player(std::move(player)), m_callOutputDevice(std::move(callOutputDevice)) {}

RingtoneService::~RingtoneService() = default;

QCoro::Task<> RingtoneService::play(RingtoneType type) {
    const quint64 request = ++m_requests;
    if (!m_player)
        co_return;
    QPointer<RingtoneService> self(this);
    QPointer<AudioPlayer> player(m_player.get());
    // Whether a newer play() or stop() came while this one waited.
    const auto overtaken = [&self, request] { return !self || self->m_requests != request; };
    // If play() took number 1 and a stop() raised the counter to 2 during a wait, the play() sees
    // 2 on resuming and returns without starting a tone.
    QString failure;
    try {
        co_await player->stop();
        if (overtaken() || !player)
            co_return;
        m_currentType = type;
        // The device is asked for on every play, so a changed choice applies from the next tone.
        // An empty name selects the default output.
        player->setOutputDevice(playsOnCallDevice(type) && m_callOutputDevice ? m_callOutputDevice() : QString());
        co_await player->setAsset(ringtoneAsset(type));
        if (overtaken() || !player)
            co_return;
        co_await player->setLooping(ringtoneLoops(type));
        if (overtaken() || !player)
            co_return;
        co_await player->play();
    } catch (...) {
        failure = ErrorHandler::message(std::current_exception());
    }
    if (!failure.isEmpty())
        qCWarning(lcCore).noquote() << QStringLiteral("Ringtone playback failed: ") + failure;
}

QCoro::Task<> RingtoneService::stop() {
    // Raised before anything is awaited, so a play() that is waiting gives up even if stopping the
    // player fails.
    ++m_requests;
    m_currentType.reset();
    if (!m_player)
        co_return;
    QPointer<AudioPlayer> player(m_player.get());
    QString failure;
    try {
        co_await player->stop();
    } catch (...) {
        failure = ErrorHandler::message(std::current_exception());
    }
    if (!failure.isEmpty())
        qCWarning(lcCore).noquote() << QStringLiteral("Ringtone stop failed: ") + failure;
}

void RingtoneService::dispose() {
    // Keeps a suspended play() from using the player after its release.
    ++m_requests;
    m_currentType.reset();
    if (m_player)
        m_player->release();
}

bool RingtoneService::isPlaying() const { return m_player && m_player->isPlaying(); }

} // namespace corvane
