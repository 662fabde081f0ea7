/*
 * Plain value types nested from the whole response down to one ICE entry, each with the same set
 * of JSON conversions, member-wise equality and a hash. A new member joins operator== by itself,
 * but the JSON code and qHash in the source file list members by hand and have to be extended with
 * it.
 */
#pragma once
// The telephony configuration of the signed-in user: SIP credentials, the
// SIP-over-WebSocket address, ICE servers and media preferences. Values are
// created only by the JSON readers; each writes itself back under the same keys.

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

struct SipSettings {
    QString username;  ///< SIP user part and authorisation user
    QString password;  ///< digest password; never logged
    QString domain;
    // Absent and empty are different values for equality.
    std::optional<QString> server;
    // This default and the transport's are stated again in the source file's field table; change
    // both together.
    qint64 port = 5060;
    QString transport = QStringLiteral("udp");

    static SipSettings fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SipSettings &) const = default;
};

struct WebsocketSettings {
    QString url;

    static WebsocketSettings fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const WebsocketSettings &) const = default;
};

struct IceServerEntry {
    // Can be empty: a "urls" that is neither a string nor an array is read as no address.
    QStringList urls;
    std::optional<QString> username;
    std::optional<QString> credential;

    static IceServerEntry fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const IceServerEntry &) const = default;
};

struct IceSettings {
    // Kept in the order received, which counts for equality and the hash.
    QList<IceServerEntry> servers;

    static IceSettings fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const IceSettings &) const = default;
};

struct MediaSettings {
    QStringList codecs;

    static MediaSettings fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const MediaSettings &) const = default;
};

struct SipConfigData {
    SipSettings sip;
    WebsocketSettings websocket;
    IceSettings ice;
    // The one optional section. An absent one is not equal to one with an empty codec list.
    std::optional<MediaSettings> media;

    static SipConfigData fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const SipConfigData &) const = default;
};

struct TelephonyConfigResponse {
    QString message;
    SipConfigData sipConfig;

    static TelephonyConfigResponse fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    bool operator==(const TelephonyConfigResponse &) const = default;
};

// These stand in the namespace of their types so that QHash and QSet find them by
// argument-dependent lookup.
size_t qHash(const SipSettings &value, size_t seed = 0) noexcept;
size_t qHash(const WebsocketSettings &value, size_t seed = 0) noexcept;
size_t qHash(const IceServerEntry &value, size_t seed = 0) noexcept;
size_t qHash(const IceSettings &value, size_t seed = 0) noexcept;
size_t qHash(const MediaSettings &value, size_t seed = 0) noexcept;
size_t qHash(const SipConfigData &value, size_t seed = 0) noexcept;
size_t qHash(const TelephonyConfigResponse &value, size_t seed = 0) noexcept;

} // namespace corvane
