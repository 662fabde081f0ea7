#pragma once
// The settings list: the account card, the connection row with its restart,
// do-not-disturb, auto-answer and the notification switches, the version,
// password change and sign-out. Switches show a change at once and spring
// back when the server refuses it.

#include "features/auth/data/AuthModels.h"
#include "features/settings/data/SettingsController.h"
#include "features/sip/domain/SipEnums.h"
#include "shared/widgets/MessageBarController.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

/// What the settings list works with; the running program fills it from the
/// container, tests with stand-ins.
struct SettingsScreenServices {
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<DndNotifier> dnd;
    /// The telephony state: its change signal, its status and the restart.
    QPointer<StateNotifierBase> sip;
    std::function<SipConnectionStatus()> sipStatus;
    std::function<QCoro::Task<>()> reconnect;
    /// The signed-in user: its change signal and value (none while signed out).
    QPointer<StateNotifierBase> auth;
    std::function<std::optional<User>()> user;
    std::function<void()> signOut;
    /// Pushes a location ("/settings/profile").
    std::function<void(const QString &)> navigate;
    QString apiBaseUrl;
    QString version;
};

class SettingsScreenController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the settings screens")
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY changed)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY changed)
    Q_PROPERTY(QString extensionNumber READ extensionNumber NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString initials READ initials NOTIFY changed)
    /// "Connected", "Connecting...", "Disconnected" or "Error", and its dot's
    /// tone ("green", "amber", "grey", "red").
    Q_PROPERTY(QString connectionText READ connectionText NOTIFY changed)
    Q_PROPERTY(QString connectionTone READ connectionTone NOTIFY changed)
    Q_PROPERTY(bool canReconnect READ canReconnect NOTIFY changed)
    /// Do-not-disturb: loading the first value, or a value (off when it failed).
    Q_PROPERTY(bool dndLoading READ dndLoading NOTIFY changed)
    Q_PROPERTY(bool dndOn READ dndOn NOTIFY changed)
    Q_PROPERTY(QString ringtone READ ringtone NOTIFY changed)
    Q_PROPERTY(bool autoAnswer READ autoAnswer NOTIFY changed)
    Q_PROPERTY(bool push READ push NOTIFY changed)
    Q_PROPERTY(bool sound READ sound NOTIFY changed)
    Q_PROPERTY(bool vibration READ vibration NOTIFY changed)
    Q_PROPERTY(bool changingPassword READ changingPassword NOTIFY changed)
    Q_PROPERTY(QString version READ version CONSTANT)

public:
    SettingsScreenController(SettingsScreenServices services, MessageBarController *messages, QObject *parent = nullptr);

    bool hasUser() const { return m_user.has_value(); }
    QString userName() const;
    QString userEmail() const;
    QString extensionNumber() const;
    QString avatarUrl() const;
    QString initials() const;
    QString connectionText() const;
    QString connectionTone() const;
    bool canReconnect() const;
    bool dndLoading() const;
    bool dndOn() const;
    QString ringtone() const;
    bool autoAnswer() const { return shownPreference(QStringLiteral("auto_answer")); }
    bool push() const { return shownPreference(QStringLiteral("push")); }
    bool sound() const { return shownPreference(QStringLiteral("sound")); }
    bool vibration() const { return shownPreference(QStringLiteral("vibration")); }
    bool changingPassword() const { return m_changingPassword; }
    QString version() const { return m_services.version; }

    /// Reads the preferences again (each time the screen opens).
    Q_INVOKABLE void load();
    /// Restarts the telephony connection unless it is registered.
    Q_INVOKABLE void reconnect();
    /// "auto_answer", "push", "sound" or "vibration"; shown at once, sent as
    /// one change, and back to the server's value when refused.
    Q_INVOKABLE void setPreference(const QString &key, bool value);
    Q_INVOKABLE void setDnd(bool enabled);
    /// Sends the three texts as typed; passwordChangeFinished tells the result.
    Q_INVOKABLE void changePassword(const QString &current, const QString &password, const QString &confirmation);
    Q_INVOKABLE void signOut();
    /// "profile", "sessions" or "audio".
    Q_INVOKABLE void open(const QString &page);

    /// The running operations, for tests that wait for them.
    QCoro::Task<> setPreferenceTask(QString key, bool value);
    QCoro::Task<> setDndTask(bool enabled);
    QCoro::Task<bool> changePasswordTask(QString current, QString password, QString confirmation);

Q_SIGNALS:
    void changed();
    /// The password change ended; `message` is the text to show.
    void passwordChangeFinished(bool ok, const QString &message);

private:
    bool shownPreference(const QString &key) const;
    void readUser();

    SettingsScreenServices m_services;
    QPointer<MessageBarController> m_messages;
    std::optional<User> m_user;
    /// Switch values shown before the server confirms them, with the number
    /// of the change that set them (a later change replaces an earlier one).
    QHash<QString, std::pair<bool, int>> m_pending;
    int m_changeSerial = 0;
    std::optional<bool> m_pendingDnd;
    int m_dndSerial = 0;
    bool m_changingPassword = false;
};

} // namespace corvane
