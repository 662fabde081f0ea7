/*
 * Keeps a copy of the signed-in user beside the editable texts of the profile form, and carries
 * changes from the form to the server. The copy is read at construction and again on each auth
 * signal; the texts are filled from it once and after that change only through setField. saveTask
 * and replacePhotoTask hand the new record to updateUser instead of writing the copy themselves,
 * so the auth signal is what brings it back here. Both wait for the server in the middle, and
 * after the wait they touch members only if the controller still exists.
 */
#include "features/settings_screens/presentation/ProfileController.h"

#include "core/error/ErrorHandler.h"
#include "features/settings_screens/domain/SettingsScreenRules.h"

#include <QFile>

namespace corvane {

ProfileController::ProfileController(ProfileServices services, MessageBarController *messages, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_messages(messages) {
    m_user = m_services.user ? m_services.user() : std::nullopt;
    fillFields();
    // Role, photo, tenant and extension follow each auth change, while texts already filled keep
    // what the user has typed.
    if (m_services.auth) {
        connect(m_services.auth, &StateNotifierBase::stateChanged, this, [this] {
            m_user = m_services.user ? m_services.user() : std::nullopt;
            fillFields();
            Q_EMIT changed();
        });
    }
}

// The fields are filled once, from the first user known.
void ProfileController::fillFields() {
    // While no user is known the flag stays false, so a later auth change can still fill the
    // fields.
    if (m_filled || !m_user)
        return;
    m_filled = true;
    m_firstName = m_user->firstName.value_or(QString());
    m_lastName = m_user->lastName.value_or(QString());
    m_email = m_user->email;
    m_phone = m_user->phone.value_or(QString());
}

QString ProfileController::role() const {
    if (!m_user || !m_user->role || m_user->role->isEmpty())
        return QStringLiteral("User");
    return *m_user->role;
}

QString ProfileController::avatarUrl() const {
    return m_user ? avatarAddress(m_user->avatarUrl, m_services.apiBaseUrl) : QString();
}

QString ProfileController::initials() const { return avatarInitials(name()); }

QString ProfileController::extensionNumber() const {
    // hasExtension() has to come first: it covers both the user and the extension that the rest of
    // the condition dereferences.
    if (!hasExtension() || !m_user->extension->extensionNumber || m_user->extension->extensionNumber->isEmpty())
        return QStringLiteral("-");
    return *m_user->extension->extensionNumber;
}

bool ProfileController::voicemailEnabled() const {
    return hasExtension() && m_user->extension->voicemailEnabled.value_or(false);
}

bool ProfileController::dndEnabled() const { return hasExtension() && m_user->extension->dndEnabled.value_or(false); }

void ProfileController::setField(QString &field, const QString &value, const QString &key) {
    // An equal value returns before the reason is removed, so only a real edit clears a field's
    // error, and a binding that writes the same text back causes no further signal.
    if (field == value)
        return;
    field = value;
    // A corrected field loses its reason.
    m_fieldErrors.remove(key);
    Q_EMIT changed();
}

void ProfileController::show(const QString &text, bool isError) {
    if (m_messages)
        m_messages->show(text, isError);
}

void ProfileController::edit() {
    if (m_editing || !m_user)
        return;
    m_editing = true;
    Q_EMIT changed();
}

void ProfileController::save() {
    // A QCoro task starts at once and goes on after its handle is dropped, so nothing waits here;
    // the outcome shows through the message bar and changed().
    auto task = saveTask();
    Q_UNUSED(task);
}

QCoro::Task<bool> ProfileController::saveTask() {
    // A second call during a running save ends here, so one edit is not sent twice.
    if (m_saving || !m_editing)
        co_return false;
    const QMap<QString, QString> problems = profileFieldErrors(m_email, m_phone);
    if (!problems.isEmpty()) {
        // The new problems replace the whole set, so a reason left from an earlier attempt does
        // not linger under a field that now passes.
        m_fieldErrors.clear();
        for (auto it = problems.begin(); it != problems.end(); ++it)
            m_fieldErrors.insert(it.key(), it.value());
        Q_EMIT changed();
        co_return false;
    }
    m_saving = true;
    m_fieldErrors.clear();
    Q_EMIT changed();
    // These copies are made before the wait, so the record stored afterwards holds what was sent
    // even if the texts are edited meanwhile.
    const QString email = m_email.trimmed();
    const QString firstName = m_firstName.trimmed();
    const QString lastName = m_lastName.trimmed();
    const QString phone = m_phone.trimmed();
    QPointer<ProfileController> self(this);
    // The local shared pointer keeps the settings controller alive until the answer comes, even
    // when this object is destroyed during the wait.
    const auto settings = m_services.settings;
    const ProfileSaveResult result = co_await settings->saveProfile(email, firstName, lastName, phone);
    if (!self)
        co_return result.ok;
    m_saving = false;
    if (result.ok) {
        m_editing = false;
        // Show the saved details everywhere at once, not only after the next sign-in.
        if (m_user && m_services.updateUser) {
            // Starting from the present record keeps the details the form does not edit. An
            // emptied optional field is stored as none: a phone of two spaces trims to "" and
            // becomes nullopt.
            User saved = *m_user;
            saved.email = email;
            saved.firstName = firstName.isEmpty() ? std::nullopt : std::optional<QString>(firstName);
            saved.lastName = lastName.isEmpty() ? std::nullopt : std::optional<QString>(lastName);
            saved.phone = phone.isEmpty() ? std::nullopt : std::optional<QString>(phone);
            m_services.updateUser(saved);
        }
        show(QStringLiteral("Profile updated successfully"), false);
    } else {
        // m_editing stays true on this path, so the typed texts remain open for correction.
        for (auto it = result.fieldErrors.begin(); it != result.fieldErrors.end(); ++it)
            m_fieldErrors.insert(it.key(), it.value());
        show(QStringLiteral("Failed to update profile"), true);
    }
    Q_EMIT changed();
    co_return result.ok;
}

void ProfileController::replacePhoto(const QUrl &file) {
    if (!file.isValid() || file.isEmpty())
        return;
    auto task = replacePhotoTask(file.isLocalFile() ? file.toLocalFile() : file.toString());
    Q_UNUSED(task);
}

void ProfileController::pickFailed(const QString &reason) {
    m_uploading = false;
    Q_EMIT changed();
    show(QStringLiteral("Failed to pick image: ") + reason, true);
}

QCoro::Task<bool> ProfileController::replacePhotoTask(QString filePath) {
    if (m_uploading)
        co_return false;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        show(QStringLiteral("Failed to upload photo: ") + QStringLiteral("the file cannot be read"), true);
        co_return false;
    }
    const qint64 size = file.size();
    // The check gets at most the first 65536 bytes and the full size separately, so a large file
    // need not be loaded for it.
    const QByteArray head = file.read(64 * 1024);
    file.close();
    if (const auto problem = avatarFileProblem(head, size)) {
        show(*problem, true);
        co_return false;
    }
    m_uploading = true;
    Q_EMIT changed();
    QPointer<ProfileController> self(this);
    // The callable is copied because m_services goes away with this object, which may happen while
    // the upload is still running.
    const auto upload = m_services.uploadAvatar;
    bool ok = false;
    QString failure;
    // Set only when the answer's "data" is an object; the method returns true only if it is set.
    std::optional<User> updated;
    try {
        const QJsonObject body = co_await upload(filePath);
        ok = true;
        const QJsonValue data = body.value(QStringLiteral("data"));
        if (data.isObject())
            updated = User::fromJson(data.toObject());
    } catch (...) {
        failure = ErrorHandler::handle(std::current_exception()).message();
    }
    if (!self)
        co_return ok;
    m_uploading = false;
    if (!ok) {
        show(QStringLiteral("Failed to upload photo: ") + failure, true);
    } else if (updated) {
        if (m_services.updateUser)
            m_services.updateUser(*updated);
        show(QStringLiteral("Profile photo updated"), false);
    }
    Q_EMIT changed();
    co_return ok && updated.has_value();
}

} // namespace corvane
