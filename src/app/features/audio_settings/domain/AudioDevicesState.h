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
    std::optional<QString> error;  ///< the last failure's text; the next change clears it

    bool operator==(const AudioDevicesState &) const = default;
};

/// The selection after a new device list arrived: the current one while it is
/// still listed (or while the list is empty), otherwise the first device.
std::optional<QString> reconcileSelection(const std::optional<QString> &selected, const QList<AudioDevice> &devices);

} // namespace corvane
