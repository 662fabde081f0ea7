#pragma once

#include "corvane/pusher/PusherOptions.h"

#include <QString>

#include <functional>

class QNetworkAccessManager;
class QObject;

namespace corvane::pusher {

// POSTs socket_id and channel_name to the authoriser endpoint and reads "auth"
// from its JSON answer. Only a 200 with a non-empty "auth" text succeeds;
// redirects are not followed. `done` runs only while `context` lives.
void requestChannelAuthorisation(QNetworkAccessManager *network, const PusherOptions &options,
                                 const QString &channel, const QString &socketId, const AuthHeaders &headers,
                                 const QObject *context, std::function<void(const ChannelAuthorisationResult &)> done);

} // namespace corvane::pusher
