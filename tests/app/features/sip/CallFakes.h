#pragma once
// Scripted collaborators of the call controller: the server's call-control
// calls and an audio player that can keep an asset loading until told.

#include "core/audio/AudioPlayer.h"
#include "core/error/AppException.h"
#include "features/sip/data/CallControlApi.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QList>
#include <QObject>
#include <QStringList>

#include <deque>
#include <optional>
#include <variant>

namespace corvane::test {

class FakeCallControlApi : public CallControlApi {
public:
    FakeCallControlApi() : CallControlApi(nullptr) {}

    /// Answers of getActiveCallUuid in order: a uuid, none, or a failure
    /// (an AppException with the text); none once the script is used up.
    struct Failure {
        QString text;
    };
    std::deque<std::variant<std::optional<QString>, Failure>> uuidAnswers;
    int uuidLookups = 0;
    QList<std::pair<QString, QString>> answered;  ///< (call id, device id)
    QList<std::pair<QString, QualityMetrics>> quality;

    QCoro::Task<std::optional<QString>> getActiveCallUuid() override {
        ++uuidLookups;
        if (uuidAnswers.empty())
            co_return std::nullopt;
        auto next = uuidAnswers.front();
        uuidAnswers.pop_front();
        if (auto *failure = std::get_if<Failure>(&next))
            throw AppException(failure->text);
        co_return std::get<std::optional<QString>>(next);
    }
    QCoro::Task<> reportCallAnswered(QString callUuid, QString deviceId) override {
        answered.append({callUuid, deviceId});
        co_return;
    }
    QCoro::Task<> reportCallQuality(QString callUuid, QualityMetrics metrics) override {
        quality.append({callUuid, metrics});
        co_return;
    }
};

/// Opens the asset loads a ScriptedPlayer holds back.
class AssetGate : public QObject {
    Q_OBJECT
public:
    bool holding = false;
    int waiting = 0;
    void open() {
        holding = false;
        Q_EMIT opened();
    }
Q_SIGNALS:
    void opened();
};

/// Records what it is asked ("stop", "asset:<path>", "loop:1", "play",
/// "release"); plays nothing. Each step takes an event-loop turn, as a real
/// player's do; with the gate holding, setAsset waits until the gate opens.
class ScriptedPlayer : public AudioPlayer {
    Q_OBJECT
public:
    explicit ScriptedPlayer(AssetGate *gate = nullptr) : m_gate(gate) {}

    QStringList calls;
    QStringList outputDevices;  ///< every setOutputDevice, in order
    bool playing = false;
    std::optional<QString> assetError;

    QCoro::Task<> setAsset(QString assetPath) override {
        calls << QStringLiteral("asset:") + assetPath;
        co_await turn();
        if (m_gate && m_gate->holding) {
            ++m_gate->waiting;
            co_await qCoro(m_gate, &AssetGate::opened);
            --m_gate->waiting;
        }
        if (assetError)
            throw AppException(*assetError);
    }
    QCoro::Task<> setLooping(bool looping) override {
        calls << QStringLiteral("loop:%1").arg(int(looping));
        co_await turn();
    }
    QCoro::Task<> play() override {
        calls << QStringLiteral("play");
        co_await turn();
        playing = true;
    }
    QCoro::Task<> stop() override {
        calls << QStringLiteral("stop");
        playing = false;
        co_await turn();
    }
    bool isPlaying() const override { return playing; }
    void setOutputDevice(const QString &deviceId) override { outputDevices << deviceId; }
    void release() override {
        calls << QStringLiteral("release");
        playing = false;
    }

private:
    static QCoro::Task<> turn() { co_await QCoro::sleepFor(std::chrono::milliseconds(1)); }
    AssetGate *m_gate;
};

} // namespace corvane::test
