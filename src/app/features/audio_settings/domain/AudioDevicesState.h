#pragma once
// The microphones and speakers the user can choose from, the chosen ones, and
// where the speaker and microphone tests stand.

#include <QList>
#include <QString>

#include <optional>

namespace corvane {

/// One capture or playback device as the media engine lists it.
struct AudioDevice {
    QString id;
    QString label;  ///< may be empty
    QString kind;   ///< "audioinput" or "audiooutput"

    bool operator==(const AudioDevice &) const = default;
};

struct AudioDevicesState {
    QList<AudioDevice> inputDevices;
    QList<AudioDevice> outputDevices;
    std::optional<QString> selectedInputId;
    std::optional<QString> selectedOutputId;
    bool isLoading = false;
    bool isTestingMic = false;
    bool isTestingSpeakers = false;
    double micLevel = 0.0;  ///< 0.0 to 1.0
    std::optional<QString> error;

    /// Fields left unset keep their value, except `error`: a copy that does
    /// not set it clears it.
    struct Changes {
        std::optional<QList<AudioDevice>> inputDevices{};
        std::optional<QList<AudioDevice>> outputDevices{};
        std::optional<QString> selectedInputId{};
        std::optional<QString> selectedOutputId{};
        std::optional<bool> isLoading{};
        std::optional<bool> isTestingMic{};
        std::optional<bool> isTestingSpeakers{};
        std::optional<double> micLevel{};
        std::optional<QString> error{};
    };
    AudioDevicesState copyWith(Changes changes) const;

    bool operator==(const AudioDevicesState &) const = default;
};

/// The selection after a new device list arrived: the current one while it is
/// still listed (or while the list is empty), otherwise the first device.
std::optional<QString> reconcileSelection(const std::optional<QString> &selected, const QList<AudioDevice> &devices);

} // namespace corvane
