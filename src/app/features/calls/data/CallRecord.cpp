#include "features/calls/data/CallRecord.h"

#include "core/utils/Clock.h"
#include "core/utils/JsonNumbers.h"
#include "core/utils/JsonReader.h"

#include <QHashFunctions>

namespace corvane {

CallRecord CallRecord::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("call record"));
    CallRecord c;
    c.id = r.requiredInt(QStringLiteral("id"));
    c.fusionpbxUuid = r.optionalString(QStringLiteral("fusionpbx_uuid"));
    c.callUuid = r.optionalString(QStringLiteral("call_uuid"));
    c.bridgeUuid = r.optionalString(QStringLiteral("bridge_uuid"));
    c.callerId = r.optionalString(QStringLiteral("caller_id"));
    c.callerName = r.optionalString(QStringLiteral("caller_name"));
    c.destination = r.optionalString(QStringLiteral("destination"));
    c.destinationName = r.optionalString(QStringLiteral("destination_name"));
    c.remoteNumber = r.optionalString(QStringLiteral("remote_number"));
    c.remoteName = r.optionalString(QStringLiteral("remote_name"));
    c.phoneNumber = r.optionalString(QStringLiteral("phone_number"));
    c.formattedNumber = r.optionalString(QStringLiteral("formatted_number"));
    c.callerIdNumber = r.optionalString(QStringLiteral("caller_id_number"));
    c.destinationNumber = r.optionalString(QStringLiteral("destination_number"));
    c.contactName = r.optionalString(QStringLiteral("contact_name"));
    c.direction = r.requiredString(QStringLiteral("direction"));
    c.status = r.optionalString(QStringLiteral("status"));
    c.disposition = r.optionalString(QStringLiteral("disposition"));
    c.hangupCause = r.optionalString(QStringLiteral("hangup_cause"));
    c.startTime = r.optionalDateTime(QStringLiteral("start_time"));
    c.answerTime = r.optionalDateTime(QStringLiteral("answer_time"));
    c.endTime = r.optionalDateTime(QStringLiteral("end_time"));
    c.createdAt = r.optionalDateTime(QStringLiteral("created_at"));
    c.relativeTime = r.optionalString(QStringLiteral("relative_time"));
    c.duration = r.optionalInt(QStringLiteral("duration"));
    c.billsec = r.optionalInt(QStringLiteral("billsec"));
    c.durationFormatted = r.optionalString(QStringLiteral("duration_formatted"));
    c.formattedDurationStr = r.optionalString(QStringLiteral("formatted_duration"));
    c.hasRecording = r.optionalBool(QStringLiteral("has_recording")).value_or(false);
    c.recordingId = r.optionalInt(QStringLiteral("recording_id"));
    c.recordingUrl = r.optionalString(QStringLiteral("recording_url"));
    c.notes = r.optionalString(QStringLiteral("notes"));
    c.metadata = r.optionalObject(QStringLiteral("metadata"));
    c.extension = r.optionalObject(QStringLiteral("extension"));
    c.contact = r.optionalObject(QStringLiteral("contact"));
    return c;
}

QJsonObject CallRecord::toJson() const {
    JsonWriter w;
    w.put(QStringLiteral("id"), QJsonValue(id))
        .put(QStringLiteral("fusionpbx_uuid"), fusionpbxUuid)
        .put(QStringLiteral("call_uuid"), callUuid)
        .put(QStringLiteral("bridge_uuid"), bridgeUuid)
        .put(QStringLiteral("caller_id"), callerId)
        .put(QStringLiteral("caller_name"), callerName)
        .put(QStringLiteral("destination"), destination)
        .put(QStringLiteral("destination_name"), destinationName)
        .put(QStringLiteral("remote_number"), remoteNumber)
        .put(QStringLiteral("remote_name"), remoteName)
        .put(QStringLiteral("phone_number"), phoneNumber)
        .put(QStringLiteral("formatted_number"), formattedNumber)
        .put(QStringLiteral("caller_id_number"), callerIdNumber)
        .put(QStringLiteral("destination_number"), destinationNumber)
        .put(QStringLiteral("contact_name"), contactName)
        .put(QStringLiteral("direction"), QJsonValue(direction))
        .put(QStringLiteral("status"), status)
        .put(QStringLiteral("disposition"), disposition)
        .put(QStringLiteral("hangup_cause"), hangupCause)
        .put(QStringLiteral("start_time"), startTime)
        .put(QStringLiteral("answer_time"), answerTime)
        .put(QStringLiteral("end_time"), endTime)
        .put(QStringLiteral("created_at"), createdAt)
        .put(QStringLiteral("relative_time"), relativeTime)
        .put(QStringLiteral("duration"), duration)
        .put(QStringLiteral("billsec"), billsec)
        .put(QStringLiteral("duration_formatted"), durationFormatted)
        .put(QStringLiteral("formatted_duration"), formattedDurationStr)
        .put(QStringLiteral("has_recording"), QJsonValue(hasRecording))
        .put(QStringLiteral("recording_id"), recordingId)
        .put(QStringLiteral("recording_url"), recordingUrl)
        .put(QStringLiteral("notes"), notes)
        .put(QStringLiteral("metadata"), metadata)
        .put(QStringLiteral("extension"), extension)
        .put(QStringLiteral("contact"), contact);
    return w.object();
}

size_t qHash(const CallRecord &record, size_t seed) {
    // Equal records have equal identities and directions; that is enough for
    // a hash that agrees with operator==.
    return qHashMulti(seed, record.id, record.direction, record.callUuid.value_or(QString()),
                      record.startTime ? record.startTime->toMSecsSinceEpoch() : 0);
}

namespace CallRecordX {

namespace {
bool nonEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }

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
    const std::optional<QString> &second = isInbound(record) ? record.callerId : record.destination;
    const std::optional<QString> &third = isInbound(record) ? record.callerIdNumber : record.destinationNumber;
    for (const auto *candidate : {&record.remoteNumber, &second, &third, &record.phoneNumber}) {
        if (*candidate)
            return **candidate;
    }
    return {};
}

QString displayName(const CallRecord &record) {
    if (const auto fullName = contactText(record, QStringLiteral("full_name")); nonEmpty(fullName))
        return *fullName;
    if (const auto name = contactText(record, QStringLiteral("name")); nonEmpty(name))
        return *name;
    if (nonEmpty(record.remoteName))
        return *record.remoteName;
    const std::optional<QString> &partyName = isInbound(record) ? record.callerName : record.destinationName;
    if (nonEmpty(partyName))
        return *partyName;
    if (nonEmpty(record.contactName))
        return *record.contactName;
    if (record.formattedNumber)
        return *record.formattedNumber;
    return effectivePhoneNumber(record);
}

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
    const std::optional<QDateTime> &at = record.startTime ? record.startTime : record.createdAt;
    if (!at)
        return {};
    return timeAgoText(*at, now);
}

std::optional<qint64> contactId(const CallRecord &record) {
    if (!record.contact)
        return std::nullopt;
    const QJsonValue id = record.contact->value(QStringLiteral("id"));
    if (!id.isDouble())
        return std::nullopt;
    return truncatedInt(id.toDouble());
}

} // namespace CallRecordX

PaginatedCallsResponse PaginatedCallsResponse::fromJson(const QJsonValue &body, int requestedPage, int perPage) {
    if (!body.isObject())
        throw JsonReadError(QStringLiteral("recent calls: expected an object"));
    const JsonReader r(body.toObject(), QStringLiteral("recent calls"));
    PaginatedCallsResponse page;
    page.calls = r.records<CallRecord>(QStringLiteral("data"), &CallRecord::fromJson);
    const JsonReader meta(r.optionalObject(QStringLiteral("meta")).value_or(QJsonObject()), QStringLiteral("meta"));
    page.hasMore = meta.optionalBool(QStringLiteral("has_more")).value_or(page.calls.size() >= perPage);
    page.currentPage = int(meta.optionalInt(QStringLiteral("current_page")).value_or(requestedPage));
    page.total = int(meta.optionalInt(QStringLiteral("total")).value_or(0));
    return page;
}

} // namespace corvane
