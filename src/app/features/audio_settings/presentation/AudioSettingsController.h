#pragma once
// What the audio settings screen shows and does: the device drop-downs with
// their entries and selection, the texts of the two test cards and the
// colours of the level meter. It keeps the devices notifier alive while the
// screen exists; when the screen goes, the notifier is released.

#include "core/platform/Container.h"
#include "features/audio_settings/domain/AudioDevicesNotifier.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace corvane {

/// One entry of a device drop-down.
struct DeviceEntry {
    QString text;   ///< the device's label, "Default Device" or "No devices found"
    QString value;  ///< the device id ("" for the empty-list entry)
    bool enabled = true;

    bool operator==(const DeviceEntry &) const = default;
};

namespace AudioSettingsRules {

inline const QString defaultDeviceText = QStringLiteral("Default Device");
inline const QString noDevicesText = QStringLiteral("No devices found");

/// A drop-down's entries: one per device, or the single disabled "No devices
/// found" entry.
QList<DeviceEntry> deviceEntries(const QList<AudioDevice> &devices);
/// The entry shown as chosen: the selected id's position when it is listed, else -1.
int selectedIndex(const QList<AudioDevice> &devices, const std::optional<QString> &selectedId);
/// The sound-wave icon in front of the level bar: green above 0.1, grey otherwise.
QColor micIconColor(double level);
/// The level bar: red above 0.8, green otherwise.
QColor levelBarColor(double level);

} // namespace AudioSettingsRules

class AudioSettingsController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read it from the application object")
    /// Only the progress indicator shows: loading, and no microphone known yet.
    Q_PROPERTY(bool loadingOnly READ loadingOnly NOTIFY loadingChanged)
    /// Microphone drop-down entries: maps with "text", "value" and "enabled".
    Q_PROPERTY(QVariantList inputEntries READ inputEntries NOTIFY devicesChanged)
    /// The microphone entry shown as chosen, -1 for none.
    Q_PROPERTY(int inputIndex READ inputIndex NOTIFY devicesChanged)
    Q_PROPERTY(QVariantList outputEntries READ outputEntries NOTIFY devicesChanged)
    Q_PROPERTY(int outputIndex READ outputIndex NOTIFY devicesChanged)
    Q_PROPERTY(bool testingMic READ testingMic NOTIFY testsChanged)
    Q_PROPERTY(bool testingSpeakers READ testingSpeakers NOTIFY testsChanged)
    /// "Checking input levels..." or "Verify your microphone is working".
    Q_PROPERTY(QString micTestText READ micTestText NOTIFY testsChanged)
    /// "Stop" or "Test".
    Q_PROPERTY(QString micButtonText READ micButtonText NOTIFY testsChanged)
    /// "Playing sample sound..." or "Confirm you can hear audio".
    Q_PROPERTY(QString speakerTestText READ speakerTestText NOTIFY testsChanged)
    /// "Stop" or "Test".
    Q_PROPERTY(QString speakerButtonText READ speakerButtonText NOTIFY testsChanged)
    /// The speaker button's icon: "stop" or "play".
    Q_PROPERTY(QString speakerButtonIcon READ speakerButtonIcon NOTIFY testsChanged)
    /// 0 to 1.
    Q_PROPERTY(double micLevel READ micLevel NOTIFY testsChanged)
    Q_PROPERTY(QColor micIconColor READ micIconColor NOTIFY testsChanged)
    Q_PROPERTY(QColor levelBarColor READ levelBarColor NOTIFY testsChanged)

public:
    explicit AudioSettingsController(Container &container, QObject *parent = nullptr);
    ~AudioSettingsController() override;

    const AudioDevicesState &state() const { return m_notifier->state(); }

    bool loadingOnly() const;
    QVariantList inputEntries() const;
    int inputIndex() const;
    QVariantList outputEntries() const;
    int outputIndex() const;
    bool testingMic() const { return state().isTestingMic; }
    bool testingSpeakers() const { return state().isTestingSpeakers; }
    QString micTestText() const;
    QString micButtonText() const;
    QString speakerTestText() const;
    QString speakerButtonText() const;
    QString speakerButtonIcon() const;
    double micLevel() const { return state().micLevel; }
    QColor micIconColor() const { return AudioSettingsRules::micIconColor(state().micLevel); }
    QColor levelBarColor() const { return AudioSettingsRules::levelBarColor(state().micLevel); }

    /// "Refresh devices".
    Q_INVOKABLE void refresh();
    /// A drop-down entry was chosen; the empty-list entry does nothing.
    Q_INVOKABLE void chooseInput(int index);
    Q_INVOKABLE void chooseOutput(int index);
    /// The test buttons: start when stopped, stop when running.
    Q_INVOKABLE void toggleMicTest();
    Q_INVOKABLE void toggleSpeakerTest();

Q_SIGNALS:
    /// The lists or the selections changed.
    void devicesChanged();
    void loadingChanged();
    /// A test started or stopped, or the level moved.
    void testsChanged();

private:
    /// Tells the views what changed since the last state they saw.
    void follow(const std::shared_ptr<AudioDevicesNotifier> &notifier);

    std::shared_ptr<AudioDevicesNotifier> m_notifier;
    Subscription m_subscription;
    AudioDevicesState m_shown;
};

} // namespace corvane
