/*
 * Turns the notifier's state into entries, texts and colours for QML, and passes the user's
 * choices back to the notifier. The getters read the notifier's current state directly. m_shown is
 * a separate copy of the last state seen, which follow() compares with the new one to emit only
 * the signals of the property groups that changed. A property that comes to depend on another
 * state field therefore needs that field in the matching comparison.
 */
#include "features/audio_settings/presentation/AudioSettingsController.h"

#include "features/audio_settings/AudioSettingsProviders.h"
#include "shared/widgets/StatusColors.h"

#include <utility>

namespace corvane {

namespace AudioSettingsRules {

QList<DeviceEntry> deviceEntries(const QList<AudioDevice> &devices) {
    // The placeholder makes the drop-down one entry long while the device list has none, which is
    // why chooseInput() and chooseOutput() check against the device list.
    if (devices.isEmpty())
        return {{noDevicesText, QString(), false}};
    QList<DeviceEntry> entries;
    entries.reserve(devices.size());
    for (const AudioDevice &device : devices)
        entries.append({device.label.isEmpty() ? defaultDeviceText : device.label, device.id, true});
    return entries;
}

// Entries and devices share the same order, so a device's position is also its entry's index.
int selectedIndex(const QList<AudioDevice> &devices, const std::optional<QString> &selectedId) {
    if (!selectedId)
        return -1;
    for (qsizetype i = 0; i < devices.size(); ++i) {
        if (devices[i].id == *selectedId)
            return int(i);
    }
    return -1;
}

QColor micIconColor(double level) { return level > 0.1 ? StatusColors::green() : StatusColors::grey(); }

// The limit itself is still green: 0.8 gives green, 0.81 red.
QColor levelBarColor(double level) { return level > 0.8 ? StatusColors::red() : StatusColors::green(); }

} // namespace AudioSettingsRules

namespace {

// The map keys are the names QML reads, so renaming one breaks the drop-downs.
QVariantList toVariant(const QList<DeviceEntry> &entries) {
    QVariantList list;
    for (const DeviceEntry &entry : entries) {
        list.append(QVariantMap{{QStringLiteral("text"), entry.text},
                                {QStringLiteral("value"), entry.value},
                                {QStringLiteral("enabled"), entry.enabled}});
    }
    return list;
}

} // namespace

AudioSettingsController::AudioSettingsController(Container &container, QObject *parent) : QObject(parent) {
    // Listening keeps the notifier alive for as long as this screen exists.
    m_subscription = container.listen(audioDevicesProvider,
                                      [this](const std::shared_ptr<AudioDevicesNotifier> &n) { follow(n); });
    m_notifier = container.read(audioDevicesProvider);
    // The starting point for the first comparison in follow().
    m_shown = m_notifier->state();
}

void AudioSettingsController::follow(const std::shared_ptr<AudioDevicesNotifier> &notifier) {
    m_notifier = notifier;
    // m_shown is replaced before any signal goes out, so the next call compares with this state.
    const AudioDevicesState previous = std::exchange(m_shown, notifier->state());
    // The drop-downs are rebuilt only when their entries or choice change,
    // not on every move of the level bar.
    if (previous.inputDevices != m_shown.inputDevices || previous.outputDevices != m_shown.outputDevices ||
        previous.selectedInputId != m_shown.selectedInputId || previous.selectedOutputId != m_shown.selectedOutputId)
        Q_EMIT devicesChanged();
    // loadingOnly() depends on both conditions. When the first microphones arrive and loading ends
    // in the same update, both differ but one signal is sent.
    if (previous.isLoading != m_shown.isLoading || previous.inputDevices.isEmpty() != m_shown.inputDevices.isEmpty())
        Q_EMIT loadingChanged();
    if (previous.isTestingMic != m_shown.isTestingMic || previous.isTestingSpeakers != m_shown.isTestingSpeakers ||
        previous.micLevel != m_shown.micLevel)
        Q_EMIT testsChanged();
}

// Members are destroyed in reverse order, so the subscription goes before the notifier pointer
// that its callback writes to.
AudioSettingsController::~AudioSettingsController() = default;

// A refresh with microphones already listed keeps the page visible.
bool AudioSettingsController::loadingOnly() const { return state().isLoading && state().inputDevices.isEmpty(); }

QVariantList AudioSettingsController::inputEntries() const {
    return toVariant(AudioSettingsRules::deviceEntries(state().inputDevices));
}

int AudioSettingsController::inputIndex() const {
    return AudioSettingsRules::selectedIndex(state().inputDevices, state().selectedInputId);
}

QVariantList AudioSettingsController::outputEntries() const {
    return toVariant(AudioSettingsRules::deviceEntries(state().outputDevices));
}

int AudioSettingsController::outputIndex() const {
    return AudioSettingsRules::selectedIndex(state().outputDevices, state().selectedOutputId);
}

QString AudioSettingsController::micTestText() const {
    return state().isTestingMic ? QStringLiteral("Checking input levels...")
                                : QStringLiteral("Verify your microphone is working");
}

QString AudioSettingsController::micButtonText() const {
    return state().isTestingMic ? QStringLiteral("Stop") : QStringLiteral("Test");
}

QString AudioSettingsController::speakerTestText() const {
    return state().isTestingSpeakers ? QStringLiteral("Playing sample sound...")
                                     : QStringLiteral("Confirm you can hear audio");
}

QString AudioSettingsController::speakerButtonText() const {
    return state().isTestingSpeakers ? QStringLiteral("Stop") : QStringLiteral("Test");
}

QString AudioSettingsController::speakerButtonIcon() const {
    return state().isTestingSpeakers ? QStringLiteral("stop") : QStringLiteral("play");
}

// The task is not awaited: the load continues through the event loop and reports its result
// through the state.
void AudioSettingsController::refresh() { m_notifier->loadDevices(); }

void AudioSettingsController::chooseInput(int index) {
    const QList<AudioDevice> &devices = state().inputDevices;
    // With no devices, choosing the placeholder at index 0 fails 0 < 0 and is ignored. The id is
    // passed by value, so the coroutine does not depend on this list staying unchanged.
    if (index >= 0 && index < devices.size())
        m_notifier->setInputDevice(devices[index].id);
}

void AudioSettingsController::chooseOutput(int index) {
    const QList<AudioDevice> &devices = state().outputDevices;
    if (index >= 0 && index < devices.size())
        m_notifier->setOutputDevice(devices[index].id);
}

// While the microphone is still opening, isTestingMic is false, so a press goes to startMicTest(),
// which returns without effect.
void AudioSettingsController::toggleMicTest() {
    if (state().isTestingMic)
        m_notifier->stopMicTest();
    else
        m_notifier->startMicTest();
}

// Unlike the microphone test, this flag is set before the sound is ready, so a second press during
// preparation stops the test.
void AudioSettingsController::toggleSpeakerTest() {
    if (state().isTestingSpeakers)
        m_notifier->stopSpeakerTest();
    else
        m_notifier->startSpeakerTest();
}

} // namespace corvane
