#pragma once

#include <QJsonObject>
#include <QVariantMap>

namespace corvane::devpbx {

class ApiContext;

// JSON forms of the stored records, with the keys the client reads.
QJsonObject tenantJson(const QVariantMap &tenant);
QJsonObject extensionJson(const QVariantMap &extension);
// The full user with "tenant" and "extension" nested.
QJsonObject userJson(const ApiContext &ctx, qint64 userId);
QJsonObject contactJson(const ApiContext &ctx, const QVariantMap &contact);
QJsonObject callJson(const ApiContext &ctx, const QVariantMap &call);
QJsonObject phoneNumberJson(const ApiContext &ctx, const QVariantMap &number);
QJsonObject conversationJson(const ApiContext &ctx, const QVariantMap &conversation);
QJsonObject messageJson(const ApiContext &ctx, const QVariantMap &message);
QJsonObject voicemailJson(const ApiContext &ctx, const QVariantMap &voicemail);
QJsonObject teamMemberJson(const QVariantMap &user);

} // namespace corvane::devpbx
