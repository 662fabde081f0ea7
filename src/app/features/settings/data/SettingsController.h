#pragma once
// The state behind the settings screens: the server-side preferences and the
// signed-in sessions. No operation throws: failures show only in the boolean
// results and the loading flags.

#include "core/platform/Container.h"
#include "core/platform/QObjectPtr.h"
#include "core/platform/StateNotifier.h"
#include "features/settings/data/SettingsApi.h"
#include "features/settings/data/SettingsModels.h"

#include <QCoroTask>
#include <QMap>

namespace corvane {

struct SettingsState {
    bool isLoading = false;
    std::optional<UserPreferences> preferences;  ///< none until loaded; readers use the defaults
    QList<Session> sessions;
    bool isLoadingSessions = false;

    bool operator==(const SettingsState &) const = default;
};

/// The outcome of a profile save: success, or failure with the server's
/// reason for each refused field (the "errors" of a 422; empty otherwise).
struct ProfileSaveResult {
    bool ok = false;
    QMap<QString, QString> fieldErrors;
};

class SettingsController : public StateNotifier<SettingsState> {
    Q_OBJECT
public:
    explicit SettingsController(std::shared_ptr<SettingsApi> api, QObject *parent = nullptr);

    QCoro::Task<> loadPreferences();
    QCoro::Task<> loadSessions();
    /// Sends the change, then reads the merged preferences back.
    QCoro::Task<bool> updatePreferences(QJsonObject changes);
    QCoro::Task<bool> updateProfile(QString email, QString firstName, QString lastName, QString phone);
    /// As updateProfile, keeping the server's field errors of a refusal.
    QCoro::Task<ProfileSaveResult> saveProfile(QString email, QString firstName, QString lastName, QString phone);
    QCoro::Task<bool> updatePassword(QString current, QString password, QString confirmation);
    QCoro::Task<bool> revokeSession(qint64 id);

private:
    void setLoading(bool loading);

    std::shared_ptr<SettingsApi> m_api;
};

inline const Provider<SettingsController> settingsProvider{
    QStringLiteral("settingsProvider"),
    [](Ref &ref) { return makeQObject<SettingsController>(ref.watch(settingsApiProvider)); }, PerUser{8}};

/// Whether the user's presence is do-not-disturb: loading, a value or an error.
class DndNotifier : public StateNotifier<AsyncValue<bool>> {
    Q_OBJECT
public:
    explicit DndNotifier(std::shared_ptr<SettingsApi> api, QObject *parent = nullptr);

    /// Switches do-not-disturb on the server, then reads the value again
    /// (loading until it is back). Raises the failure (NetworkException) of
    /// the switch; the value then stays as it was.
    QCoro::Task<> setDnd(bool enabled);

private:
    QCoro::Task<> build();

    std::shared_ptr<SettingsApi> m_api;
};

inline const Provider<DndNotifier> dndStateProvider{
    QStringLiteral("dndStateProvider"), [](Ref &ref) { return makeQObject<DndNotifier>(ref.read(settingsApiProvider)); }, PerUser{9}};

} // namespace corvane
