/*
 * Maps call history between JSON and CallRecord and derives the texts shown for a call. One field
 * table drives both reading and writing, so the two directions cannot drift apart. The CallRecordX
 * functions are pure: they pick among overlapping optional fields in a fixed order of preference
 * and store nothing back. A page of history is read by passing each entry of "data" through
 * CallRecord::fromJson and filling gaps in "meta" from the request.
 */
#include "features/calls/data/CallRecord.h"

#include "core/utils/Clock.h"
#include "core/utils/JsonNumbers.h"
#include "core/utils/JsonReader.h"

#include <QHashFunctions>

namespace corvane {

namespace {
// Built once on first use and shared by every read and write. A new member of CallRecord needs an
// entry here, or it is neither read nor written. Only has_recording is given an explicit default.
const JsonFields<CallRecord> &callRecordFields() {
    static const JsonFields<CallRecord> fields{
        json::field(QStringLiteral("id"), &CallRecord::id),
        json::field(QStringLiteral("fusionpbx_uuid"), &CallRecord::fusionpbxUuid),
        json::field(QStringLiteral("call_uuid"), &CallRecord::callUuid),
        json::field(QStringLiteral("bridge_uuid"), &CallRecord::bridgeUuid),
        json::field(QStringLiteral("caller_id"), &CallRecord::callerId),
        json::field(QStringLiteral("caller_name"), &CallRecord::callerName),
        json::field(QStringLiteral("destination"), &CallRecord::destination),
        json::field(QStringLiteral("destination_name"), &CallRecord::destinationName),
        json::field(QStringLiteral("remote_number"), &CallRecord::remoteNumber),
        json::field(QStringLiteral("remote_name"), &CallRecord::remoteName),
        json::field(QStringLiteral("phone_number"), &CallRecord::phoneNumber),
        json::field(QStringLiteral("formatted_number"), &CallRecord::formattedNumber),
        json::field(QStringLiteral("caller_id_number"), &CallRecord::callerIdNumber),
        json::field(QStringLiteral("destination_number"), &CallRecord::destinationNumber),
        json::field(QStringLiteral("contact_name"), &CallRecord::contactName),
        json::field(QStringLiteral("direction"), &CallRecord::direction),
        json::field(QStringLiteral("status"), &CallRecord::status),
        json::field(QStringLiteral("disposition"), &CallRecord::disposition),
        json::field(QStringLiteral("hangup_cause"), &CallRecord::hangupCause),
        json::field(QStringLiteral("start_time"), &CallRecord::startTime),
        json::field(QStringLiteral("answer_time"), &CallRecord::answerTime),
        json::field(QStringLiteral("end_time"), &CallRecord::endTime),
        json::field(QStringLiteral("created_at"), &CallRecord::createdAt),
        json::field(QStringLiteral("relative_time"), &CallRecord::relativeTime),
        json::field(QStringLiteral("duration"), &CallRecord::duration),
        json::field(QStringLiteral("billsec"), &CallRecord::billsec),
        json::field(QStringLiteral("duration_formatted"), &CallRecord::durationFormatted),
        json::field(QStringLiteral("formatted_duration"), &CallRecord::formattedDurationStr),
        json::field(QStringLiteral("has_recording"), &CallRecord::hasRecording, false),
        json::field(QStringLiteral("recording_id"), &CallRecord::recordingId),
        json::field(QStringLiteral("recording_url"), &CallRecord::recordingUrl),
        json::field(QStringLiteral("notes"), &CallRecord::notes),
        json::field(QStringLiteral("metadata"), &CallRecord::metadata),
        json::field(QStringLiteral("extension"), &CallRecord::extension),
        json::field(QStringLiteral("contact"), &CallRecord::contact),
    };
    return fields;
}
} // namespace

CallRecord CallRecord::fromJson(const QJsonObject &json) {
    return readRecord(json, callRecordFields(), QStringLiteral("call record"));
}

QJsonObject CallRecord::toJson() const { return writeRecord(*this, callRecordFields()); }

// An absent call_uuid hashes like an empty one and an absent start_time like the epoch. Such
// records may collide, but operator== still tells them apart. Milliseconds since the epoch suit
// equality because QDateTime compares instants, whatever the time zone.
size_t qHash(const CallRecord &record, size_t seed) {
    // Equal records have equal identities and directions; that is enough for
    // a hash that agrees with operator==.
    return qHashMulti(seed, record.id, record.direction, record.callUuid.value_or(QString()),
                      record.startTime ? record.startTime->toMSecsSinceEpoch() : 0);
}

namespace CallRecordX {

namespace {
bool nonEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// Gives no value when there is no contact, the key is missing, or its value is not a string such
// as null. An empty string is returned as it is, and displayName filters it out.
std::optional<QString> contactText(const CallRecord &record, const QString &key) {
    if (!record.contact)
        return std::nullopt;
    const QJsonValue value = record.contact->value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}
} // namespace

bool isInbound(const CallRecord &record) { return record.direction == QLatin1String("inbound"); }

bool isOutbound(const CallRecord &record) { return record.direction == QLatin1String("outbound"); }

// Only inbound calls can be missed. A disposition, when present, decides alone: "answered" with
// status "missed" gives false. The status is a fallback for records without one, and there the
// spelling "no-answer" is accepted too.
bool isMissed(const CallRecord &record) {
    if (!isInbound(record))
        return false;
    if (record.disposition) {
        const QString &d = *record.disposition;
        return d == QLatin1String("no_answer") || d == QLatin1String("missed") || d == QLatin1String("cancelled");
    }
    if (!record.status)
        return false;
    const QString &s = *record.status;
    return s == QLatin1String("missed") || s == QLatin1String("no_answer") || s == QLatin1String("no-answer");
}

QString effectivePhoneNumber(const CallRecord &record) {
    // Both branches are members of the record, so these references bind to them without a copy and
    // their addresses stay valid in the loop below.
    const std::optional<QString> &second = isInbound(record) ? record.callerId : record.destination;
    const std::optional<QString> &third = isInbound(record) ? record.callerIdNumber : record.destinationNumber;
    // The first field that is present wins, even if empty: a remote_number of "" is returned
    // although caller_id may hold a number.
    for (const auto *candidate : {&record.remoteNumber, &second, &third, &record.phoneNumber}) {
        if (*candidate)
            return **candidate;
    }
    return {};
}

// Goes from the matched contact to the names in the record and then to numbers. Empty names are
// skipped, so a blank full_name falls through to name. The formatted number needs only to be
// present to be used.
QString displayName(const CallRecord &record) {
    if (const auto fullName = contactText(record, QStringLiteral("full_name")); nonEmpty(fullName))
        return *fullName;
    if (const auto name = contactText(record, QStringLiteral("name")); nonEmpty(name))
        return *name;
    if (nonEmpty(record.remoteName))
        return *record.remoteName;
    // The other party is the caller on an inbound call and the destination on any other.
    const std::optional<QString> &partyName = isInbound(record) ? record.callerName : record.destinationName;
    if (nonEmpty(partyName))
        return *partyName;
    if (nonEmpty(record.contactName))
        return *record.contactName;
    if (record.formattedNumber)
        return *record.formattedNumber;
    return effectivePhoneNumber(record);
}

// Prefers the server's own texts and computes one only when both are missing or empty. A duration
// of 75 gives 1 and 15, so "1m 15s"; 42 gives "42s". Hours are not split off: 3725 gives "62m 5s".
QString formattedDuration(const CallRecord &record) {
    if (nonEmpty(record.durationFormatted))
        return *record.durationFormatted;
    if (nonEmpty(record.formattedDurationStr))
        return *record.formattedDurationStr;
    if (!record.duration || *record.duration == 0)
        return {};
    const qint64 minutes = *record.duration / 60;
    const qint64 seconds = *record.duration % 60;
    if (minutes == 0)
        return QString::number(seconds) + QLatin1Char('s');
    return QString::number(minutes) + QStringLiteral("m ") + QString::number(seconds) + QLatin1Char('s');
}

QString timeAgo(const CallRecord &record, const QDateTime &now) {
    // The creation time stands in when the start time is absent; with neither, the text is empty.
    const std::optional<QDateTime> &at = record.startTime ? record.startTime : record.createdAt;
    if (!at)
        return {};
    return timeAgoText(*at, now);
}

std::optional<qint64> contactId(const CallRecord &record) {
    if (!record.contact)
        return std::nullopt;
    // JSON numbers are read as doubles, so isDouble is the test for any number. An id sent as a
    // string such as "12" counts as no id.
    const QJsonValue id = record.contact->value(QStringLiteral("id"));
    if (!id.isDouble())
        return std::nullopt;
    return truncatedInt(id.toDouble());
}

} // namespace CallRecordX

// A body that is not an object throws JsonReadError instead of passing for an empty page.
PaginatedCallsResponse PaginatedCallsResponse::fromJson(const QJsonValue &body, int requestedPage, int perPage) {
    if (!body.isObject())
        throw JsonReadError(QStringLiteral("recent calls: expected an object"));
    const JsonReader r(body.toObject(), QStringLiteral("recent calls"));
    PaginatedCallsResponse page;
    page.calls = r.records<CallRecord>(QStringLiteral("data"), &CallRecord::fromJson);
    // A missing "meta" becomes an empty object, so each field below takes its fallback without a
    // separate branch.
    const JsonReader meta(r.optionalObject(QStringLiteral("meta")).value_or(QJsonObject()), QStringLiteral("meta"));
    // Without "has_more", a full page is taken to mean more follow: with perPage 20, 20 records
    // give true and 7 give false. A last page that is exactly full therefore also gives true.
    page.hasMore = meta.optionalBool(QStringLiteral("has_more")).value_or(page.calls.size() >= perPage);
    page.currentPage = int(meta.optionalInt(QStringLiteral("current_page")).value_or(requestedPage));
    // A total of 0 can also mean that the server sent none, so it does not prove that the history
    // is empty.
    page.total = int(meta.optionalInt(QStringLiteral("total")).value_or(0));
    return page;
}

} // namespace corvane
