#pragma once
// The real-time channel's settings as the REST API gives them, and the choice
// of the channel-authorisation endpoint.

#include <QJsonObject>
#include <QString>

namespace corvane {

struct BroadcastConfig {
    QString key;   ///< the Pusher application key
    QString host;  ///< the WebSocket server's host name
    int port = 8080;
    QString scheme = QStringLiteral("ws");
    QString authEndpoint;  ///< empty when the server names none
    bool useTLS = false;

    /// Reads the "data" object of the configuration response. "key" and
    /// "host" are required; "port" is read leniently (8080 when unusable).
    static BroadcastConfig fromJson(const QJsonObject &json);
    QString toString() const;
    bool operator==(const BroadcastConfig &) const = default;
};

/// Where private channels are authorised: the configured endpoint, else the
/// API base address followed by the broadcasting auth path. An "http://"
/// endpoint is upgraded to "https://" when it points at a development tunnel
/// or when the API itself is reached over HTTPS.
struct AuthEndpointChoice {
    QString endpoint;
    bool fellBack = false;  ///< the configuration named no endpoint
    bool upgraded = false;  ///< "http://" was replaced by "https://"
};
AuthEndpointChoice chooseAuthEndpoint(const BroadcastConfig &config, const QString &apiBaseUrl);

} // namespace corvane
