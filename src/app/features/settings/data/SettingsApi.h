#pragma once
// REST calls of the signed-in user's settings: preferences, profile and photo,
// password, sessions and do-not-disturb.

#include "core/CoreProviders.h"

#include <QCoroTask>
#include <QJsonObject>

#include <memory>

namespace corvane {

class SettingsApi {
public:
    explicit SettingsApi(std::shared_ptr<DioClient> dio);

    QCoro::Task<QJsonObject> getPreferences();
    QCoro::Task<QJsonValue> updatePreferences(QJsonObject changes);
    QCoro::Task<QJsonValue> updateProfile(QString email, QString firstName, QString lastName, QString phone);
    /// Sends the file at `filePath` as the multipart part "avatar", named by
    /// the last segment of the path. Raises AppException when the file cannot
    /// be read.
    QCoro::Task<QJsonObject> uploadProfileAvatar(QString filePath);
    QCoro::Task<> updatePassword(QString current, QString password, QString confirmation);
    QCoro::Task<QJsonObject> getSessions();
    QCoro::Task<> revokeSession(qint64 id);
    QCoro::Task<QJsonObject> getPresence();
    QCoro::Task<> enableDnd();
    QCoro::Task<> disableDnd();

private:
    std::shared_ptr<DioClient> m_dio;
};

inline const Provider<SettingsApi> settingsApiProvider{
    QStringLiteral("settingsApiProvider"),
    [](Ref &ref) { return std::make_shared<SettingsApi>(ref.read(dioClientProvider)); }};

} // namespace corvane
