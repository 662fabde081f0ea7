#include "features/webrtc_config/data/TelephonyConfig.h"

#include "core/utils/JsonReader.h"

#include <QJsonArray>

namespace corvane {

using ::qHash;

namespace {

QJsonValue optionalText(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

/// "urls": one string, or an array of strings; anything else reads as no address.
QStringList readUrls(const QJsonValue &value) {
    if (value.isString())
        return {value.toString()};
    if (!value.isArray())
        return {};
    QStringList out;
    for (const QJsonValue &item : value.toArray()) {
        if (!item.isString())
            throw JsonReadError(QStringLiteral("IceServerEntry.urls: expected strings"));
        out.append(item.toString());
    }
    return out;
}

size_t hashOptional(const std::optional<QString> &value, size_t seed) {
    return value ? qHashMulti(seed, 1, *value) : qHash(0, seed);
}

} // namespace

SipSettings SipSettings::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("SipSettings"));
    SipSettings out;
    out.username = r.requiredString(QStringLiteral("username"));
    out.password = r.requiredString(QStringLiteral("password"));
    out.domain = r.requiredString(QStringLiteral("domain"));
    out.server = r.optionalString(QStringLiteral("server"));
    out.port = r.optionalInt(QStringLiteral("port")).value_or(5060);
    out.transport = r.optionalString(QStringLiteral("transport")).value_or(QStringLiteral("udp"));
    return out;
}

QJsonObject SipSettings::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("username"), username);
    o.insert(QStringLiteral("password"), password);
    o.insert(QStringLiteral("domain"), domain);
    o.insert(QStringLiteral("server"), optionalText(server));
    o.insert(QStringLiteral("port"), port);
    o.insert(QStringLiteral("transport"), transport);
    return o;
}

WebsocketSettings WebsocketSettings::fromJson(const QJsonObject &json) {
    return {JsonReader(json, QStringLiteral("WebsocketSettings")).requiredString(QStringLiteral("url"))};
}

QJsonObject WebsocketSettings::toJson() const { return {{QStringLiteral("url"), url}}; }

IceServerEntry IceServerEntry::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("IceServerEntry"));
    IceServerEntry out;
    out.urls = readUrls(json.value(QStringLiteral("urls")));
    out.username = r.optionalString(QStringLiteral("username"));
    out.credential = r.optionalString(QStringLiteral("credential"));
    return out;
}

QJsonObject IceServerEntry::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("urls"), QJsonArray::fromStringList(urls));
    o.insert(QStringLiteral("username"), optionalText(username));
    o.insert(QStringLiteral("credential"), optionalText(credential));
    return o;
}

IceSettings IceSettings::fromJson(const QJsonObject &json) {
    const QJsonValue servers = json.value(QStringLiteral("servers"));
    if (!servers.isArray())
        throw JsonReadError(QStringLiteral("IceSettings.servers: expected an array"));
    return {readRecords<IceServerEntry>(servers, &IceServerEntry::fromJson, QStringLiteral("IceSettings.servers"))};
}

QJsonObject IceSettings::toJson() const {
    QJsonArray list;
    for (const IceServerEntry &entry : servers)
        list.append(entry.toJson());
    return {{QStringLiteral("servers"), list}};
}

MediaSettings MediaSettings::fromJson(const QJsonObject &json) {
    return {JsonReader(json, QStringLiteral("MediaSettings")).stringList(QStringLiteral("codecs"))};
}

QJsonObject MediaSettings::toJson() const {
    return {{QStringLiteral("codecs"), QJsonArray::fromStringList(codecs)}};
}

SipConfigData SipConfigData::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("SipConfigData"));
    SipConfigData out;
    out.sip = SipSettings::fromJson(r.requiredObject(QStringLiteral("sip")));
    out.websocket = WebsocketSettings::fromJson(r.requiredObject(QStringLiteral("websocket")));
    out.ice = IceSettings::fromJson(r.requiredObject(QStringLiteral("ice")));
    out.media = r.optionalRecord<MediaSettings>(QStringLiteral("media"), &MediaSettings::fromJson);
    return out;
}

QJsonObject SipConfigData::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("sip"), sip.toJson());
    o.insert(QStringLiteral("websocket"), websocket.toJson());
    o.insert(QStringLiteral("ice"), ice.toJson());
    o.insert(QStringLiteral("media"), media ? QJsonValue(media->toJson()) : QJsonValue(QJsonValue::Null));
    return o;
}

TelephonyConfigResponse TelephonyConfigResponse::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("TelephonyConfigResponse"));
    TelephonyConfigResponse out;
    out.message = r.requiredString(QStringLiteral("message"));
    out.sipConfig = SipConfigData::fromJson(r.requiredObject(QStringLiteral("sip_config")));
    return out;
}

QJsonObject TelephonyConfigResponse::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("message"), message);
    o.insert(QStringLiteral("sip_config"), sipConfig.toJson());
    return o;
}

size_t qHash(const SipSettings &v, size_t seed) noexcept {
    return hashOptional(v.server, qHashMulti(seed, v.username, v.password, v.domain, v.port, v.transport));
}
size_t qHash(const WebsocketSettings &v, size_t seed) noexcept { return qHash(v.url, seed); }
size_t qHash(const IceServerEntry &v, size_t seed) noexcept {
    return hashOptional(v.credential, hashOptional(v.username, qHashRange(v.urls.begin(), v.urls.end(), seed)));
}
size_t qHash(const IceSettings &v, size_t seed) noexcept { return qHashRange(v.servers.begin(), v.servers.end(), seed); }
size_t qHash(const MediaSettings &v, size_t seed) noexcept { return qHashRange(v.codecs.begin(), v.codecs.end(), seed); }
size_t qHash(const SipConfigData &v, size_t seed) noexcept {
    size_t h = qHashMulti(seed, v.sip, v.websocket, v.ice);
    return v.media ? qHashMulti(h, 1, *v.media) : qHash(0, h);
}
size_t qHash(const TelephonyConfigResponse &v, size_t seed) noexcept {
    return qHashMulti(seed, v.message, v.sipConfig);
}

} // namespace corvane
