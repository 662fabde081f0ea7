#pragma once
// What the messaging screens show for their records: times, day separators,
// count badges, status marks, previews, initials, recipients, and what a file
// is (its extension, size text and thumbnail kind). Pure functions over
// values; the clock and the time zone are given by the caller.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace corvane {

struct Conversation;
struct SmsContactDto;
struct TimelineMessage;

namespace MessagingRules {

/// A conversation row's time, `at` shown in `zone`: the short hour and minute
/// on `now`'s date, "Yesterday" on the day before, the abbreviated month and
/// day when more than 6 whole days have passed, else the abbreviated weekday.
QString conversationTime(const QDateTime &at, const QDateTime &now, const QTimeZone &zone,
                         const QLocale &locale = QLocale());

/// A count badge: the count, or "99+" from 100 on.
QString unreadBadge(qint64 count);

/// A conversation row's preview: the newest message's text, "📷 Photo" for a
/// picture without text, "Attachment" for another message without text, or
/// "No messages yet" without a newest message.
QString previewText(const Conversation &conversation);

/// Which of the six avatar colours a display name gets.
int avatarColorIndex(const QString &displayName);

/// Initials of a contact's name: the first letters of its first two words, or
/// the first two characters of a single word, upper-cased; "?" for a blank name.
QString contactInitials(const QString &name);

/// The number a contact row starts a conversation with: `phoneNumber`, else
/// `mobileNumber`, else the empty text (the server decides on it).
QString recipientNumber(const SmsContactDto &contact);

/// The line under a contact's name: `formattedPhone`, else `phoneNumber`,
/// else `mobileNumber`, else the empty text.
QString contactSubtitle(const SmsContactDto &contact);

/// A typed recipient: the text without surrounding blanks.
QString typedRecipient(const QString &text);

/// "Start" is enabled while nothing is being created and the field holds any
/// text (blanks too).
bool canStart(const QString &phoneText, bool isCreating);

/// Whether a day separator comes before a message created at `current`: it is
/// the first one, or its year, month or day as received (in the offset the
/// server wrote) differs from the message before it.
bool needsDaySeparator(const std::optional<QDateTime> &previous, const QDateTime &current);

/// A day separator's text, `createdAt` shown in `zone`: "TODAY", "YESTERDAY",
/// else "MARCH 5, 2024" (full month name, upper case).
QString daySeparatorText(const QDateTime &createdAt, const QDate &today, const QTimeZone &zone,
                         const QLocale &locale = QLocale());

/// A bubble's time: short hour and minute of `createdAt` shown in `zone`.
QString bubbleTime(const QDateTime &createdAt, const QTimeZone &zone, const QLocale &locale = QLocale());

/// The status mark of a bubble: "" for inbound messages; for outbound ones
/// "failed", "read" (double tick, highlighted), "delivered" (double tick, for
/// delivered and sent) or "pending" (single tick, any other or no status).
QString statusMark(const TimelineMessage &message);

/// Whether a message shows its attachments as pictures: mms with attachments.
bool showsPictures(const TimelineMessage &message);

/// The lower-cased text after the last "." of the last path segment (split at
/// "/" or "\"); a name without "." gives the whole name.
QString fileExtension(const QString &path);

/// "512 B", "1.5 KB", "12.0 MB".
QString fileSizeText(qint64 bytes);

/// The thumbnail of a pending file: "image" (jpg, jpeg, png, gif, webp, heic),
/// "pdf", "video" (mp4, mov, avi), "audio" (mp3, wav, aac) or "file".
QString thumbnailKind(const QString &path);

} // namespace MessagingRules

} // namespace corvane
