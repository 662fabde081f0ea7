#pragma once
// The voicemail box: messages, the paging and count summary of a page, and
// the derived display properties.

#include <QDateTime>
#include <QDebug>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace corvane {

struct Voicemail {
    qint64 id = 0;
    std::optional<QString> callerNumber;
    std::optional<QString> callerName;
    qint64 duration = 0;  ///< seconds
    bool isRead = false;
    std::optional<QString> transcription;
    std::optional<QDateTime> createdAt;

    static Voicemail fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    /// For logs: the id, the read mark and the duration; no caller data.
    QString toString() const;

    bool operator==(const Voicemail &) const = default;
};

size_t qHash(const Voicemail &voicemail, size_t seed = 0);
QDebug operator<<(QDebug debug, const Voicemail &voicemail);

namespace VoicemailX {
/// The caller's name when non-empty, else the number (even when empty), else
/// "Unknown".
QString displayName(const Voicemail &voicemail);
bool hasTranscription(const Voicemail &voicemail);
/// "59s", "1m 0s", "1m 15s".
QString shortDuration(const Voicemail &voicemail);
QString timeAgo(const Voicemail &voicemail, const QDateTime &now);
} // namespace VoicemailX

struct VoicemailsMeta {
    int currentPage = 1;
    int perPage = 20;
    int lastPage = 1;
    int total = 0;
    int unreadCount = 0;

    static VoicemailsMeta fromJson(const QJsonObject &json);
    bool operator==(const VoicemailsMeta &) const = default;
};

struct VoicemailsResponse {
    QList<Voicemail> data;
    VoicemailsMeta meta;

    /// "data" and "meta" are both required.
    static VoicemailsResponse fromJson(const QJsonValue &body);
    bool operator==(const VoicemailsResponse &) const = default;
};

enum class VoicemailFilter { all, unread };

/// The status text the server filters by: "all" or "unread".
QString toString(VoicemailFilter filter);

} // namespace corvane
