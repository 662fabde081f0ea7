#pragma once
// The profile page: the signed-in user's photo, name, contact details,
// organisation and extension; editing name, e-mail and phone with the
// server's field errors under the fields; replacing the photo.

#include "features/auth/data/AuthModels.h"
#include "features/settings/data/SettingsController.h"
#include "shared/widgets/MessageBarController.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

struct ProfileServices {
    std::shared_ptr<SettingsController> settings;
    /// Sends a photo file; the body of the answer.
    std::function<QCoro::Task<QJsonObject>(QString)> uploadAvatar;
    QPointer<StateNotifierBase> auth;
    std::function<std::optional<User>()> user;
    /// Replaces the signed-in user record (every avatar follows it).
    std::function<void(const User &)> updateUser;
    QString apiBaseUrl;
};

class ProfileController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the settings screens")
    Q_PROPERTY(bool hasUser READ hasUser NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    /// The user's role, "User" when there is none.
    Q_PROPERTY(QString role READ role NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(QString initials READ initials NOTIFY changed)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY changed)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY changed)
    Q_PROPERTY(bool editing READ editing NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool uploading READ uploading NOTIFY changed)
    /// The reason shown under a field, by field ("first_name", "last_name",
    /// "email", "phone"); a field without one is absent.
    Q_PROPERTY(QVariantMap fieldErrors READ fieldErrors NOTIFY changed)
    Q_PROPERTY(bool hasTenant READ hasTenant NOTIFY changed)
    Q_PROPERTY(QString company READ company NOTIFY changed)
    Q_PROPERTY(QString domain READ domain NOTIFY changed)
    Q_PROPERTY(bool hasExtension READ hasExtension NOTIFY changed)
    /// The number, or "-".
    Q_PROPERTY(QString extensionNumber READ extensionNumber NOTIFY changed)
    Q_PROPERTY(bool voicemailEnabled READ voicemailEnabled NOTIFY changed)
    Q_PROPERTY(bool dndEnabled READ dndEnabled NOTIFY changed)

public:
    ProfileController(ProfileServices services, MessageBarController *messages, QObject *parent = nullptr);

    bool hasUser() const { return m_user.has_value(); }
    QString name() const { return m_user ? m_user->name() : QString(); }
    QString role() const;
    QString avatarUrl() const;
    QString initials() const;
    QString firstName() const { return m_firstName; }
    QString lastName() const { return m_lastName; }
    QString email() const { return m_email; }
    QString phone() const { return m_phone; }
    void setFirstName(const QString &value) { setField(m_firstName, value, QStringLiteral("first_name")); }
    void setLastName(const QString &value) { setField(m_lastName, value, QStringLiteral("last_name")); }
    void setEmail(const QString &value) { setField(m_email, value, QStringLiteral("email")); }
    void setPhone(const QString &value) { setField(m_phone, value, QStringLiteral("phone")); }
    bool editing() const { return m_editing; }
    bool saving() const { return m_saving; }
    bool uploading() const { return m_uploading; }
    QVariantMap fieldErrors() const { return m_fieldErrors; }
    bool hasTenant() const { return m_user && m_user->tenant; }
    QString company() const { return hasTenant() ? m_user->tenant->name : QString(); }
    QString domain() const { return hasTenant() ? m_user->tenant->domain.value_or(QString()) : QString(); }
    bool hasExtension() const { return m_user && m_user->extension; }
    QString extensionNumber() const;
    bool voicemailEnabled() const;
    bool dndEnabled() const;

    Q_INVOKABLE void edit();
    /// Checks the fields, then sends them trimmed; stays in edit mode with
    /// the typed values and the reasons when refused.
    Q_INVOKABLE void save();
    /// Checks the chosen file and uploads it as the new photo.
    Q_INVOKABLE void replacePhoto(const QUrl &file);
    /// The file dialog itself failed.
    Q_INVOKABLE void pickFailed(const QString &reason);

    QCoro::Task<bool> saveTask();
    QCoro::Task<bool> replacePhotoTask(QString filePath);

Q_SIGNALS:
    void changed();

private:
    void setField(QString &field, const QString &value, const QString &key);
    void fillFields();
    void show(const QString &text, bool isError);

    ProfileServices m_services;
    QPointer<MessageBarController> m_messages;
    std::optional<User> m_user;
    QString m_firstName, m_lastName, m_email, m_phone;
    bool m_filled = false;
    bool m_editing = false;
    bool m_saving = false;
    bool m_uploading = false;
    QVariantMap m_fieldErrors;
};

} // namespace corvane
