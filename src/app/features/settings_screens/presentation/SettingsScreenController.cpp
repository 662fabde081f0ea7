/*
 * Brings the preferences, do-not-disturb, telephony and user state together for the settings list
 * and starts the changes made on it. State signals from those services are passed on as changed,
 * on which the properties are read again. A switch change lays a pending value over the service's
 * own, sends the change, and removes the pending value when the call ends, so the getter falls
 * back to what the service holds. Serial numbers make sure that an earlier call that ends late
 * does not remove the value of a newer change.
 */
#include "features/settings_screens/presentation/SettingsScreenController.h"

#include "features/settings_screens/domain/SettingsScreenRules.h"

namespace corvane {

namespace {
// The keys must match those in shownPreference. An unknown key gives an empty object, which
// setPreferenceTask takes as nothing to send.
QJsonObject changeFor(const QString &key, bool value) {
    if (key == QLatin1String("auto_answer"))
        return PreferencesChange::autoAnswer(value);
    if (key == QLatin1String("push"))
        return PreferencesChange::push(value);
    if (key == QLatin1String("sound"))
        return PreferencesChange::sound(value);
    if (key == QLatin1String("vibration"))
        return PreferencesChange::vibration(value);
    return {};
}
} // namespace

SettingsScreenController::SettingsScreenController(SettingsScreenServices services, MessageBarController *messages,
                                                   QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_messages(messages) {
    // settings and dnd must be set, as they are used without a check here and in the getters; sip
    // and auth may be null.
    connect(m_services.settings.get(), &StateNotifierBase::stateChanged, this, &SettingsScreenController::changed);
    connect(m_services.dnd.get(), &StateNotifierBase::stateChanged, this, &SettingsScreenController::changed);
    if (m_services.sip)
        connect(m_services.sip, &StateNotifierBase::stateChanged, this, &SettingsScreenController::changed);
    if (m_services.auth) {
        connect(m_services.auth, &StateNotifierBase::stateChanged, this, [this] {
            // The user is read before the signal goes out, because handlers of changed call the
            // getters at once.
            readUser();
            Q_EMIT changed();
        });
    }
    readUser();
}

void SettingsScreenController::readUser() { m_user = m_services.user ? m_services.user() : std::nullopt; }

QString SettingsScreenController::userName() const { return m_user ? m_user->name() : QString(); }
QString SettingsScreenController::userEmail() const { return m_user ? m_user->email : QString(); }

QString SettingsScreenController::extensionNumber() const {
    // No user, no extension and no number all give an empty text.
    if (!m_user || !m_user->extension || !m_user->extension->extensionNumber)
        return {};
    return *m_user->extension->extensionNumber;
}

QString SettingsScreenController::avatarUrl() const {
    return m_user ? avatarAddress(m_user->avatarUrl, m_services.apiBaseUrl) : QString();
}

QString SettingsScreenController::initials() const { return avatarInitials(userName()); }

QString SettingsScreenController::connectionText() const {
    // Without a status callback the connection counts as disconnected; connectionTone and
    // canReconnect use the same fallback, so text, dot and button agree.
    return connectionRow(m_services.sipStatus ? m_services.sipStatus() : SipConnectionStatus::disconnected).text;
}

QString SettingsScreenController::connectionTone() const {
    return connectionRow(m_services.sipStatus ? m_services.sipStatus() : SipConnectionStatus::disconnected).tone;
}

bool SettingsScreenController::canReconnect() const {
    return connectionRow(m_services.sipStatus ? m_services.sipStatus() : SipConnectionStatus::disconnected).canReconnect;
}

bool SettingsScreenController::dndLoading() const {
    const auto &value = m_services.dnd->state();
    // A pending choice is already a value to show, so it hides the loading state.
    return !m_pendingDnd && value.isLoading();
}

bool SettingsScreenController::dndOn() const {
    if (m_pendingDnd)
        return *m_pendingDnd;
    const auto &value = m_services.dnd->state();
    // Only a data state holding true counts as on; loading, failure and a missing value read as
    // off.
    return value.kind == AsyncValue<bool>::Kind::data && value.value.value_or(false);
}

QString SettingsScreenController::ringtone() const {
    const auto &preferences = m_services.settings->state().preferences;
    // Until preferences are loaded, a default UserPreferences supplies the value, as it does for
    // the switches.
    return ringtoneText(preferences.value_or(UserPreferences{}).ringtone);
}

bool SettingsScreenController::shownPreference(const QString &key) const {
    // A pending entry holds the shown value first and the serial of its change second; it wins
    // over the loaded preferences.
    const auto pending = m_pending.constFind(key);
    if (pending != m_pending.constEnd())
        return pending->first;
    const UserPreferences preferences = m_services.settings->state().preferences.value_or(UserPreferences{});
    if (key == QLatin1String("auto_answer"))
        return preferences.autoAnswer;
    if (key == QLatin1String("push"))
        return preferences.push;
    if (key == QLatin1String("sound"))
        return preferences.sound;
    // The property getters pass four fixed keys, so what is left here is "vibration".
    return preferences.vibration;
}

void SettingsScreenController::load() {
    auto task = m_services.settings->loadPreferences();
    Q_UNUSED(task);
}

void SettingsScreenController::reconnect() {
    // Checked again here, so a call that comes after the state has stopped allowing a restart does
    // nothing.
    if (!canReconnect() || !m_services.reconnect)
        return;
    auto task = m_services.reconnect();
    Q_UNUSED(task);
}

void SettingsScreenController::setPreference(const QString &key, bool value) {
    auto task = setPreferenceTask(key, value);
    Q_UNUSED(task);
}

QCoro::Task<> SettingsScreenController::setPreferenceTask(QString key, bool value) {
    const QJsonObject change = changeFor(key, value);
    if (change.isEmpty())
        co_return;
    // Example: push on gets serial 1, then push off gets 2 before the first call ends. The end of
    // call 1 finds 2 in the entry and leaves it; the end of call 2 removes it. The counter is
    // shared by the switches, but the comparison is made per key, so changing sound in between
    // does not disturb push.
    const int serial = ++m_changeSerial;
    m_pending.insert(key, {value, serial});
    Q_EMIT changed();
    QPointer<SettingsScreenController> self(this);
    const auto settings = m_services.settings;
    co_await settings->updatePreferences(change);
    if (!self)
        co_return;
    // Accepted or not, the switch now shows what the server holds; a later
    // change of the same switch keeps its own value.
    const auto pending = m_pending.constFind(key);
    if (pending != m_pending.constEnd() && pending->second == serial) {
        m_pending.remove(key);
        Q_EMIT changed();
    }
}

void SettingsScreenController::setDnd(bool enabled) {
    auto task = setDndTask(enabled);
    Q_UNUSED(task);
}

QCoro::Task<> SettingsScreenController::setDndTask(bool enabled) {
    // There is just one such switch, so comparing with the latest serial is enough: after on (1)
    // and off (2), the end of call 1 leaves the pending "off" in place.
    const int serial = ++m_dndSerial;
    m_pendingDnd = enabled;
    Q_EMIT changed();
    QPointer<SettingsScreenController> self(this);
    const auto dnd = m_services.dnd;
    // Catching the exception lets a refusal reach the same clearing step as a success; otherwise
    // the pending value would stay over the real one.
    try {
        co_await dnd->setDnd(enabled);
    } catch (...) {
        // Refused: the switch goes back to the value the server last gave.
    }
    if (!self || serial != m_dndSerial)
        co_return;
    m_pendingDnd.reset();
    Q_EMIT changed();
}

void SettingsScreenController::changePassword(const QString &current, const QString &password,
                                              const QString &confirmation) {
    auto task = changePasswordTask(current, password, confirmation);
    Q_UNUSED(task);
}

// The texts are taken by value because the coroutine goes on after changePassword has returned,
// when references to its arguments might no longer be valid.
QCoro::Task<bool> SettingsScreenController::changePasswordTask(QString current, QString password,
                                                               QString confirmation) {
    m_changingPassword = true;
    Q_EMIT changed();
    QPointer<SettingsScreenController> self(this);
    // A local shared pointer, so the request does not depend on this object living until the
    // answer.
    const auto settings = m_services.settings;
    const bool ok = co_await settings->updatePassword(current, password, confirmation);
    if (!self)
        co_return ok;
    // Cleared before passwordChangeFinished is emitted, so a handler of that signal already sees
    // the change as ended.
    m_changingPassword = false;
    Q_EMIT changed();
    const QString message =
        ok ? QStringLiteral("Password updated successfully") : QStringLiteral("Failed to update password");
    if (m_messages)
        m_messages->show(message, !ok);
    Q_EMIT passwordChangeFinished(ok, message);
    co_return ok;
}

void SettingsScreenController::signOut() {
    if (m_services.signOut)
        m_services.signOut();
}

void SettingsScreenController::open(const QString &page) {
    // Page names are mapped through this fixed table, so "audio" pushes "/settings/audio" and a
    // name not listed does nothing.
    static const QHash<QString, QString> paths{{QStringLiteral("profile"), QStringLiteral("/settings/profile")},
                                               {QStringLiteral("sessions"), QStringLiteral("/settings/sessions")},
                                               {QStringLiteral("audio"), QStringLiteral("/settings/audio")}};
    const auto path = paths.constFind(page);
    if (path != paths.constEnd() && m_services.navigate)
        m_services.navigate(*path);
}

} // namespace corvane
