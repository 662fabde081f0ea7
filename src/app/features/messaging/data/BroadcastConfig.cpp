/*
 * Turns the JSON settings of the real-time channel into a BroadcastConfig and picks the address
 * that authorises private channels. fromJson() fills in defaults for what the server leaves out,
 * apart from the key and host. chooseAuthEndpoint() then combines such a configuration with the
 * API base address, and its result also tells which adjustments were made.
 */
#include "features/messaging/data/BroadcastConfig.h"

#include "core/network/ApiEndpoints.h"
#include "core/utils/JsonReader.h"

#include <QJsonDocument>
#include <QStringList>

#include <cmath>

namespace corvane {

namespace {

// The JSON value as text: texts unchanged, numbers in decimal, null as "null".
QString textForm(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::String: return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers take the integer route because the general form keeps only six significant
        // digits: 1234567 would become "1.23457e+06". Below 9.0e15 a double still holds each whole
        // number exactly.
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 9.0e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d);
    }
    case QJsonValue::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined: break;
    }
    return {};
}

// Takes a whole number directly and tries anything else as decimal text. So 6001 and "6001" both
// give 6001, while 6001.5, null or an absent value fail the parse and give 8080.
int readPort(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) <= 2147483647.0)
            return static_cast<int>(d);
    }
    bool ok = false;
    const int parsed = textForm(value).toInt(&ok, 10);
    return ok ? parsed : 8080;
}

// Development tunnels hand out "http://" addresses that only work over TLS.
const QStringList kTunnelSuffixes{QStringLiteral(".ngrok-free.app"), QStringLiteral(".ngrok.app"),
                                  QStringLiteral(".ngrok.io"), QStringLiteral(".ngrok-free.dev")};

} // namespace

BroadcastConfig BroadcastConfig::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("BroadcastConfig"));
    BroadcastConfig c;
    c.key = r.requiredString(QStringLiteral("key"));
    c.host = r.requiredString(QStringLiteral("host"));
    c.port = readPort(json.value(QStringLiteral("port")));
    c.scheme = r.optionalString(QStringLiteral("scheme")).value_or(QStringLiteral("ws"));
    c.authEndpoint = r.optionalString(QStringLiteral("auth_endpoint")).value_or(QString());
    const QJsonValue encrypted = json.value(QStringLiteral("encrypted"));
    // Only a JSON true counts for "encrypted"; the text "true" does not. A secure scheme turns TLS
    // on even when "encrypted" is false.
    c.useTLS = (encrypted.isBool() && encrypted.toBool()) || c.scheme == QStringLiteral("https")
               || c.scheme == QStringLiteral("wss");
    return c;
}

QString BroadcastConfig::toString() const {
    return QStringLiteral("BroadcastConfig(key: %1, host: %2, port: %3, scheme: %4, authEndpoint: %5, useTLS: %6)")
        .arg(key, host)
        .arg(port)
        .arg(scheme, authEndpoint, useTLS ? QStringLiteral("true") : QStringLiteral("false"));
}

AuthEndpointChoice chooseAuthEndpoint(const BroadcastConfig &config, const QString &apiBaseUrl) {
    AuthEndpointChoice choice;
    choice.endpoint = config.authEndpoint;
    if (choice.endpoint.isEmpty()) {
        QString base = apiBaseUrl;
        // Strips all trailing slashes, so a base address ending in none, one or two gives the same
        // endpoint.
        while (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        choice.endpoint = base + ApiEndpoints::broadcastingAuth;
        choice.fellBack = true;
    }
    const QString http = QStringLiteral("http://");
    // The fallback endpoint passes through this step too, so fellBack and upgraded can both be
    // set. An endpoint with any other scheme stays as it is.
    if (choice.endpoint.startsWith(http)) {
        // Searches the whole address rather than its end, since a port or path may follow the host
        // name.
        const bool tunnel = std::any_of(kTunnelSuffixes.begin(), kTunnelSuffixes.end(),
                                        [&](const QString &suffix) { return choice.endpoint.contains(suffix); });
        if (tunnel || apiBaseUrl.startsWith(QStringLiteral("https://"))) {
            choice.endpoint.replace(0, http.size(), QStringLiteral("https://"));
            choice.upgraded = true;
        }
    }
    return choice;
}

} // namespace corvane
