/*
 * Converts the telephony configuration from and to JSON. Most records have one field table that
 * drives both directions, so a key is spelled once; records with a single member are read and
 * written by hand. Reading descends from the response to the single ICE entries, and the hashes
 * follow the same nesting, each mixing in the members that equality compares.
 */
#include "features/webrtc_config/data/TelephonyConfig.h"

#include "core/utils/JsonReader.h"

#include <QJsonArray>

namespace corvane {

using ::qHash;

namespace {

/// "urls": one string, or an array of strings; anything else reads as no address.
QStringList readUrls(const QJsonValue &value) {
    if (value.isString())
        return {value.toString()};
    if (!value.isArray())
        return {};
    QStringList out;
    for (const QJsonValue &item : value.toArray()) {
        // One item of another type rejects the whole list: ["a", 5] throws, while a bare 5 gives
        // an empty list.
        if (!item.isString())
            throw JsonReadError(QStringLiteral("IceServerEntry.urls: expected strings"));
        out.append(item.toString());
    }
    return out;
}

size_t hashOptional(const std::optional<QString> &value, size_t seed) {
    // A present value mixes in a 1 before its text and an absent one hashes a 0, so that null and
    // "" take different paths, as operator== tells them apart too.
    return value ? qHashMulti(seed, 1, *value) : qHash(0, seed);
}

const JsonFields<SipSettings> &sipSettingsFields() {
    // Built on the first call and shared by reading and writing, so it does not depend on the
    // start-up order of other sources' statics.
    static const JsonFields<SipSettings> fields{
        json::field(QStringLiteral("username"), &SipSettings::username),
        json::field(QStringLiteral("password"), &SipSettings::password),
        json::field(QStringLiteral("domain"), &SipSettings::domain),
        json::field(QStringLiteral("server"), &SipSettings::server),
        json::field(QStringLiteral("port"), &SipSettings::port, 5060),
        json::field(QStringLiteral("transport"), &SipSettings::transport, QStringLiteral("udp")),
    };
    return fields;
}

const JsonFields<IceServerEntry> &iceServerFields() {
    // "urls" needs its own reader because it comes in two shapes. Writing uses just one: "urls":
    // "a" is written back as ["a"], which reads to an equal entry although the JSON differs.
    static const JsonFields<IceServerEntry> fields{
        json::custom<IceServerEntry>(
            QStringLiteral("urls"),
            [](const JsonReader &r, IceServerEntry &e) { e.urls = readUrls(r.object().value(QStringLiteral("urls"))); },
            [](const IceServerEntry &e) { return QJsonValue(QJsonArray::fromStringList(e.urls)); }),
        json::field(QStringLiteral("username"), &IceServerEntry::username),
        json::field(QStringLiteral("credential"), &IceServerEntry::credential),
    };
    return fields;
}

const JsonFields<SipConfigData> &sipConfigFields() {
    static const JsonFields<SipConfigData> fields{
        json::record(QStringLiteral("sip"), &SipConfigData::sip),
        json::record(QStringLiteral("websocket"), &SipConfigData::websocket),
        json::record(QStringLiteral("ice"), &SipConfigData::ice),
        json::record(QStringLiteral("media"), &SipConfigData::media),
    };
    return fields;
}

const JsonFields<TelephonyConfigResponse> &configResponseFields() {
    static const JsonFields<TelephonyConfigResponse> fields{
        json::field(QStringLiteral("message"), &TelephonyConfigResponse::message),
        json::record(QStringLiteral("sip_config"), &TelephonyConfigResponse::sipConfig),
    };
    return fields;
}

} // namespace

SipSettings SipSettings::fromJson(const QJsonObject &json) {
    return readRecord(json, sipSettingsFields(), QStringLiteral("SipSettings"));
}

QJsonObject SipSettings::toJson() const { return writeRecord(*this, sipSettingsFields()); }

WebsocketSettings WebsocketSettings::fromJson(const QJsonObject &json) {
    // The braces fill the members by position, so a member added before `url` would take its
    // value.
    return {JsonReader(json, QStringLiteral("WebsocketSettings")).requiredString(QStringLiteral("url"))};
}

QJsonObject WebsocketSettings::toJson() const { return {{QStringLiteral("url"), url}}; }

IceServerEntry IceServerEntry::fromJson(const QJsonObject &json) {
    return readRecord(json, iceServerFields(), QStringLiteral("IceServerEntry"));
}

QJsonObject IceServerEntry::toJson() const { return writeRecord(*this, iceServerFields()); }

IceSettings IceSettings::fromJson(const QJsonObject &json) {
    const QJsonValue servers = json.value(QStringLiteral("servers"));
    // A missing or null "servers" is an error, while an empty array passes this check.
    if (!servers.isArray())
        throw JsonReadError(QStringLiteral("IceSettings.servers: expected an array"));
    return {readRecords<IceServerEntry>(servers, &IceServerEntry::fromJson, QStringLiteral("IceSettings.servers"))};
}

QJsonObject IceSettings::toJson() const {
    // With no servers this still writes "servers": [], because fromJson throws when the key is
    // missing.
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
    return readRecord(json, sipConfigFields(), QStringLiteral("SipConfigData"));
}

QJsonObject SipConfigData::toJson() const { return writeRecord(*this, sipConfigFields()); }

TelephonyConfigResponse TelephonyConfigResponse::fromJson(const QJsonObject &json) {
    return readRecord(json, configResponseFields(), QStringLiteral("TelephonyConfigResponse"));
}

QJsonObject TelephonyConfigResponse::toJson() const { return writeRecord(*this, configResponseFields()); }

size_t qHash(const SipSettings &v, size_t seed) noexcept {
    // The hash of the plain members becomes the seed for the optional server, so each member
    // affects the result.
    return hashOptional(v.server, qHashMulti(seed, v.username, v.password, v.domain, v.port, v.transport));
}
size_t qHash(const WebsocketSettings &v, size_t seed) noexcept { return qHash(v.url, seed); }
size_t qHash(const IceServerEntry &v, size_t seed) noexcept {
    // The steps nest: the addresses seed the user name, which seeds the credential. The same text
    // therefore enters at a different step in one field than in the other.
    return hashOptional(v.credential, hashOptional(v.username, qHashRange(v.urls.begin(), v.urls.end(), seed)));
}
// qHashRange depends on the order, in line with list equality: the same servers in another order
// are a different value.
size_t qHash(const IceSettings &v, size_t seed) noexcept { return qHashRange(v.servers.begin(), v.servers.end(), seed); }
size_t qHash(const MediaSettings &v, size_t seed) noexcept { return qHashRange(v.codecs.begin(), v.codecs.end(), seed); }
size_t qHash(const SipConfigData &v, size_t seed) noexcept {
    size_t h = qHashMulti(seed, v.sip, v.websocket, v.ice);
    // The same marking of present and absent as in hashOptional, written out because that helper
    // takes strings only.
    return v.media ? qHashMulti(h, 1, *v.media) : qHash(0, h);
}
size_t qHash(const TelephonyConfigResponse &v, size_t seed) noexcept {
    // The message counts as well: two responses with equal settings but different messages are
    // unequal.
    return qHashMulti(seed, v.message, v.sipConfig);
}

} // namespace corvane
