#pragma once
// One entry of the signed-in user's call history, as the server sends it, and
// its derived display properties. Read-only: records are only ever created by
// the JSON reader.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace corvane {

struct CallRecord {
    qint64 id = 0;
    std::optional<QString> fusionpbxUuid;
    std::optional<QString> callUuid;
    std::optional<QString> bridgeUuid;
    std::optional<QString> callerId;
    std::optional<QString> callerName;
    std::optional<QString> destination;
    std::optional<QString> destinationName;
    std::optional<QString> remoteNumber;
    std::optional<QString> remoteName;
    std::optional<QString> phoneNumber;
    std::optional<QString> formattedNumber;
    std::optional<QString> callerIdNumber;
    std::optional<QString> destinationNumber;
    std::optional<QString> contactName;
    QString direction;
    std::optional<QString> status;
    std::optional<QString> disposition;
    std::optional<QString> hangupCause;
    std::optional<QDateTime> startTime;
    std::optional<QDateTime> answerTime;
    std::optional<QDateTime> endTime;
    std::optional<QDateTime> createdAt;
    std::optional<QString> relativeTime;
    std::optional<qint64> duration;
    std::optional<qint64> billsec;
    std::optional<QString> durationFormatted;
    std::optional<QString> formattedDurationStr;
    bool hasRecording = false;
    std::optional<qint64> recordingId;
    std::optional<QString> recordingUrl;
    std::optional<QString> notes;
    std::optional<QJsonObject> metadata;
    std::optional<QJsonObject> extension;
    std::optional<QJsonObject> contact;  ///< the matched contact: "id", "name", "full_name"

    /// Throws JsonReadError when a required key is missing, a value has the
    /// wrong type or a date-time does not parse.
    static CallRecord fromJson(const QJsonObject &json);
    QJsonObject toJson() const;

    bool operator==(const CallRecord &) const = default;
};

size_t qHash(const CallRecord &record, size_t seed = 0);

/// Display properties derived from a record on every read.
namespace CallRecordX {
bool isInbound(const CallRecord &record);
bool isOutbound(const CallRecord &record);
bool isMissed(const CallRecord &record);
/// The other party's number; an empty text counts as present.
QString effectivePhoneNumber(const CallRecord &record);
QString displayName(const CallRecord &record);
/// "1m 15s", "42s", or the empty text for no duration.
QString formattedDuration(const CallRecord &record);
/// Relative to `now` (from the Clock): "3h ago", "Just now", ...
QString timeAgo(const CallRecord &record, const QDateTime &now);
/// The id of the matched contact, when the server matched one.
std::optional<qint64> contactId(const CallRecord &record);
} // namespace CallRecordX

/// One page of the history.
struct PaginatedCallsResponse {
    QList<CallRecord> calls;
    bool hasMore = false;
    int currentPage = 1;
    int total = 0;

    /// Reads a response body; `requestedPage` fills in a missing
    /// "current_page", `perPage` decides "has_more" when the server omits it.
    static PaginatedCallsResponse fromJson(const QJsonValue &body, int requestedPage, int perPage);

    bool operator==(const PaginatedCallsResponse &) const = default;
};

} // namespace corvane
