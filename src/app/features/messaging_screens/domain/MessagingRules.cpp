/*
 * Turns message, conversation, contact and file values into the short texts and keywords the views
 * show. Nothing is kept between calls, and the current time and zone come in as arguments, so the
 * same input gives the same result within one language. Moments are converted to the given zone
 * before their date or time is used, except in needsDaySeparator, which compares dates as
 * received. An invalid moment gives an empty text.
 */
#include "features/messaging_screens/domain/MessagingRules.h"

#include "features/messaging/domain/Conversation.h"
#include "features/messaging/domain/SmsContact.h"
#include "features/messaging/domain/TimelineMessage.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <algorithm>

namespace corvane::MessagingRules {

namespace {

// The locale's short time without seconds ("3:07 PM", "15:07").
QString shortTime(const QTime &time, const QLocale &locale) {
    // Only the seconds are cut from the locale's own pattern, so its hour style and AM/PM marker
    // stay: "h:mm:ss AP" becomes "h:mm AP".
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
    return locale.toString(time, format);
}

} // namespace

QString conversationTime(const QDateTime &at, const QDateTime &now, const QTimeZone &zone, const QLocale &locale) {
    if (!at.isValid())
        return {};
    const QDateTime local = at.toTimeZone(zone);
    const QDate today = now.toTimeZone(zone).date();
    if (local.date() == today)
        return shortTime(local.time(), locale);
    if (local.date() == today.addDays(-1))
        return QObject::tr("Yesterday");
    // Whole elapsed days, not calendar days: the division drops the remainder, so 604799 seconds
    // count as 6 and still give the weekday, while 604800 count as 7 and give the date.
    if (at.secsTo(now) / 86400 > 6)
        return locale.toString(local.date(), QStringLiteral("MMM d"));
    return locale.toString(local.date(), QStringLiteral("ddd"));
}

QString unreadBadge(qint64 count) { return count >= 100 ? QStringLiteral("99+") : QString::number(count); }

QString previewText(const Conversation &conversation) {
    if (!conversation.lastMessage)
        return QObject::tr("No messages yet");
    return conversation.lastMessageText().value_or(QObject::tr("Attachment"));
}

// The explicit seed keeps Qt's per-process random seed out, which would otherwise recolour names
// at each start. The remainder is taken while the hash is still unsigned, so the index stays
// within 0 to 5.
int avatarColorIndex(const QString &displayName) { return int(qHash(displayName, 0) % 6); }

QString contactInitials(const QString &name) {
    // Runs of blanks collapse first, so words are never empty: "ana  maria lopez" gives "AM" and
    // "ana" gives "AN".
    const QStringList words = name.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QStringLiteral("?");
    if (words.size() == 1)
        return words.first().left(2).toUpper();
    return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
}

QString recipientNumber(const SmsContactDto &contact) {
    if (contact.phoneNumber)
        return *contact.phoneNumber;
    return contact.mobileNumber.value_or(QString());
}

QString contactSubtitle(const SmsContactDto &contact) {
    if (contact.formattedPhone)
        return *contact.formattedPhone;
    return recipientNumber(contact);
}

QString typedRecipient(const QString &text) { return text.trimmed(); }

bool canStart(const QString &phoneText, bool isCreating) { return !isCreating && !phoneText.isEmpty(); }

bool needsDaySeparator(const std::optional<QDateTime> &previous, const QDateTime &current) {
    if (!previous || !previous->isValid())
        return true;
    return previous->date() != current.date();
}

QString daySeparatorText(const QDateTime &createdAt, const QDate &today, const QTimeZone &zone, const QLocale &locale) {
    if (!createdAt.isValid())
        return {};
    // `today` must be the date in the same zone, or the two comparisons below are a day off around
    // midnight.
    const QDate day = createdAt.toTimeZone(zone).date();
    if (day == today)
        return QObject::tr("TODAY");
    if (day == today.addDays(-1))
        return QObject::tr("YESTERDAY");
    return locale.toString(day, QStringLiteral("MMMM d, yyyy")).toUpper();
}

QString bubbleTime(const QDateTime &createdAt, const QTimeZone &zone, const QLocale &locale) {
    if (!createdAt.isValid())
        return {};
    return shortTime(createdAt.toTimeZone(zone).time(), locale);
}

QString statusMark(const TimelineMessage &message) {
    // The first test that holds decides, so failure outranks read, and read outranks delivered.
    if (message.isInbound())
        return {};
    if (message.isFailed())
        return QStringLiteral("failed");
    if (message.isRead())
        return QStringLiteral("read");
    if (message.isDelivered() || message.isSent())
        return QStringLiteral("delivered");
    return QStringLiteral("pending");
}

bool showsPictures(const TimelineMessage &message) {
    return message.messageType == MessageType::mms && message.hasMedia();
}

QString fileExtension(const QString &path) {
    // Directories go first, so a dot in a folder name is not taken for the file's: "/a.b/README"
    // gives "readme". Without a separator both searches give -1, and the name starts at 0.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

QString fileSizeText(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes >= 1048576)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1048576.0, 0, 'f', 1);
    return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
}

QString thumbnailKind(const QString &path) {
    static const QStringList pictures{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("heic")};
    static const QStringList videos{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("avi")};
    static const QStringList sounds{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("aac")};
    // Already lower-cased, so "A.JPG" matches the lists. An extension in none of them, such as
    // "amr", gets the plain "file" kind.
    const QString ext = fileExtension(path);
    if (pictures.contains(ext))
        return QStringLiteral("image");
    if (ext == QLatin1String("pdf"))
        return QStringLiteral("pdf");
    if (videos.contains(ext))
        return QStringLiteral("video");
    if (sounds.contains(ext))
        return QStringLiteral("audio");
    return QStringLiteral("file");
}

} // namespace corvane::MessagingRules
