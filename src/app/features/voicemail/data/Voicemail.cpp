/*
 * Converts voicemail records and paged list replies between JSON and C++ values, and derives the
 * texts shown for a voicemail. One field table serves both reading and writing, so the two
 * directions use the same keys. A list reply is read strictly at its outer level, while the
 * numbers in its page information fall back to defaults.
 */
#include "features/voicemail/data/Voicemail.h"

#include "core/utils/Clock.h"
#include "core/utils/JsonReader.h"

#include <QHashFunctions>

namespace corvane {

namespace {
const JsonFields<Voicemail> &voicemailFields() {
    // Built on the first call and shared by all later ones.
    static const JsonFields<Voicemail> fields{
        json::field(QStringLiteral("id"), &Voicemail::id),
        json::field(QStringLiteral("caller_number"), &Voicemail::callerNumber),
        json::field(QStringLiteral("caller_name"), &Voicemail::callerName),
        json::field(QStringLiteral("duration"), &Voicemail::duration),
        json::field(QStringLiteral("is_read"), &Voicemail::isRead, false),
        json::field(QStringLiteral("transcription"), &Voicemail::transcription),
        json::field(QStringLiteral("created_at"), &Voicemail::createdAt),
    };
    return fields;
}
} // namespace

Voicemail Voicemail::fromJson(const QJsonObject &json) {
    return readRecord(json, voicemailFields(), QStringLiteral("voicemail"));
}

QJsonObject Voicemail::toJson() const { return writeRecord(*this, voicemailFields()); }

QString Voicemail::toString() const {
    return QStringLiteral("Voicemail(id: %1, isRead: %2, duration: %3s)")
        .arg(id)
        .arg(isRead ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(duration);
}

size_t qHash(const Voicemail &voicemail, size_t seed) {
    // Records that differ only in other fields, such as the transcription, share a hash value and
    // are told apart by comparison. Since isRead takes part, marking a voicemail read normally
    // changes its hash.
    return qHashMulti(seed, voicemail.id, voicemail.duration, voicemail.isRead);
}

QDebug operator<<(QDebug debug, const Voicemail &voicemail) {
    // Restores the caller's quoting and spacing settings on return.
    QDebugStateSaver saver(debug);
    debug.noquote() << voicemail.toString();
    return debug;
}

namespace VoicemailX {

QString displayName(const Voicemail &voicemail) {
    // An empty name counts as missing, so the number is tried next.
    if (voicemail.callerName && !voicemail.callerName->isEmpty())
        return *voicemail.callerName;
    if (voicemail.callerNumber)
        return *voicemail.callerNumber;
    return QStringLiteral("Unknown");
}

bool hasTranscription(const Voicemail &voicemail) {
    return voicemail.transcription && !voicemail.transcription->isEmpty();
}

// 45 gives "45s", 125 gives "2m 5s". There is no hour part, so 3725 gives "62m 5s".
QString shortDuration(const Voicemail &voicemail) {
    const qint64 minutes = voicemail.duration / 60;
    const qint64 seconds = voicemail.duration % 60;
    if (minutes == 0)
        return QString::number(seconds) + QLatin1Char('s');
    return QString::number(minutes) + QStringLiteral("m ") + QString::number(seconds) + QLatin1Char('s');
}

// The current time is passed in, so the result depends on the arguments alone. A voicemail without
// a creation time gives an empty text.
QString timeAgo(const Voicemail &voicemail, const QDateTime &now) {
    if (!voicemail.createdAt)
        return {};
    return timeAgoText(*voicemail.createdAt, now);
}

} // namespace VoicemailX

VoicemailsMeta VoicemailsMeta::fromJson(const QJsonObject &json) {
    const JsonReader r(json, QStringLiteral("voicemails meta"));
    VoicemailsMeta m;
    // Without any of these values the result is page 1 of 1 with 20 entries per page and zero
    // totals.
    m.currentPage = int(r.optionalInt(QStringLiteral("current_page")).value_or(1));
    m.perPage = int(r.optionalInt(QStringLiteral("per_page")).value_or(20));
    m.lastPage = int(r.optionalInt(QStringLiteral("last_page")).value_or(1));
    m.total = int(r.optionalInt(QStringLiteral("total")).value_or(0));
    m.unreadCount = int(r.optionalInt(QStringLiteral("unread_count")).value_or(0));
    return m;
}

VoicemailsResponse VoicemailsResponse::fromJson(const QJsonValue &body) {
    if (!body.isObject())
        throw JsonReadError(QStringLiteral("voicemails: expected an object"));
    const JsonReader r(body.toObject(), QStringLiteral("voicemails"));
    // A reply without "data" is treated as an error, not as an empty list.
    if (!r.has(QStringLiteral("data")))
        r.fail(QStringLiteral("data"), QStringLiteral("present"));
    VoicemailsResponse out;
    out.data = r.records<Voicemail>(QStringLiteral("data"), &Voicemail::fromJson);
    out.meta = VoicemailsMeta::fromJson(r.requiredObject(QStringLiteral("meta")));
    return out;
}

QString toString(VoicemailFilter filter) {
    // Every value other than unread becomes "all".
    return filter == VoicemailFilter::unread ? QStringLiteral("unread") : QStringLiteral("all");
}

} // namespace corvane
