/*
 * Builds the rows of the list panes and the global search, with the input order kept. The panes
 * for conversations and calls filter through WorkspaceRules; search does its own matching but uses
 * the same row builders, so a hit looks as it does in its pane. The caller passes `now`, so the
 * relative times of one list are measured from the same moment.
 */
#include "features/workspace/domain/WorkspaceRows.h"

#include "features/calls/data/CallRecord.h"
#include "features/contacts/data/Contact.h"
#include "features/messaging/domain/Conversation.h"
#include "features/voicemail/data/Voicemail.h"
#include "features/workspace/domain/WorkspaceRules.h"

#include <QLocale>

namespace corvane::WorkspaceRows {

namespace {

QString weekday(const std::optional<QDateTime> &time) {
    if (!time || !time->isValid())
        return QString();
    // Converted to local time before the day is named: a message from Monday 23:30 UTC reads "Tue"
    // at UTC+2. The names are English whatever the system language.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time->toLocalTime(), QStringLiteral("ddd"));
}

/// Initials are shown only when they hold a letter ("(6" of a bare number is not).
QString lettersOnly(const QString &initials) {
    // One letter keeps the whole text, so "A1" stays "A1".
    for (const QChar ch : initials)
        if (ch.isLetter())
            return initials;
    return QString();
}

WorkspaceRow conversationRow(const Conversation &c) {
    WorkspaceRow row;
    row.id = c.id;
    row.title = c.displayName();
    // A picture without text reads "Photo" (the shared preview text starts
    // with a pictograph that not every desktop font has).
    const bool photoOnly = c.lastMessage && c.lastMessage->type == QLatin1String("mms")
                        && c.lastMessage->content.value_or(QString()).isEmpty();
    // The number stands in only when there is no preview text at all; a text that is present but
    // empty stays empty.
    row.subtitle = photoOnly ? QStringLiteral("Photo") : c.lastMessageText().value_or(c.externalNumber);
    row.initials = lettersOnly(c.displayInitials());
    // A negative count is shown as none: -3 gives badge 0 and a read row.
    row.badge = int(qMax<qint64>(0, c.unreadCount));
    row.unread = c.unreadCount > 0;
    // The last message's own time goes first; the conversation's `lastMessageAt` serves when there
    // is no last message.
    row.trailing = row.badge > 0 ? QString() : weekday(c.lastMessage ? std::optional(c.lastMessage->createdAt) : c.lastMessageAt);
    // WorkspaceRules::selectionOf reads the id back out of this path by the word before it, so the
    // two have to change together. The same holds for the locations of the other row kinds.
    row.location = QStringLiteral("/messages/timeline/%1").arg(c.id);
    row.group = QStringLiteral("messages");
    return row;
}

WorkspaceRow contactRow(const Contact &c) {
    WorkspaceRow row;
    row.id = c.id;
    row.title = c.computedDisplayName();
    row.subtitle = c.phoneNumber;
    // The icon is left empty, which makes the view draw the initials.
    row.initials = lettersOnly(c.computedInitials());
    row.favorite = c.isFavorite;
    row.location = QStringLiteral("/contacts/%1").arg(c.id);
    row.group = QStringLiteral("contacts");
    return row;
}

WorkspaceRow callRow(const CallRecord &r, const QDateTime &now) {
    WorkspaceRow row;
    row.id = r.id;
    row.title = CallRecordX::displayName(r);
    // A call without a name shows its number once.
    const QString number = CallRecordX::effectivePhoneNumber(r);
    row.subtitle = number == row.title ? QString() : number;
    row.trailing = CallRecordX::timeAgo(r, now);
    // The title can be a bare number: "(612) 555-0100" gives the initials "(5", which hold no
    // letter and are dropped.
    row.initials = lettersOnly(WorkspaceRules::initials(row.title));
    // Missed is tested first, so it wins for a record that is both missed and inbound.
    row.icon = CallRecordX::isMissed(r) ? QStringLiteral("call_missed")
             : CallRecordX::isInbound(r) ? QStringLiteral("call_received")
                                         : QStringLiteral("call_made");
    row.unread = CallRecordX::isMissed(r);
    row.location = QStringLiteral("/recents/call/%1").arg(r.id);
    row.group = QStringLiteral("calls");
    return row;
}

} // namespace

QList<WorkspaceRow> conversations(const QList<Conversation> &list, const QString &query) {
    QList<WorkspaceRow> rows;
    for (const Conversation &c : list)
        if (WorkspaceRules::conversationMatches(c, query))
            rows.append(conversationRow(c));
    return rows;
}

QList<WorkspaceRow> contacts(const QList<Contact> &list) {
    QList<WorkspaceRow> rows;
    rows.reserve(list.size());
    for (const Contact &c : list)
        rows.append(contactRow(c));
    return rows;
}

QList<WorkspaceRow> calls(const QList<CallRecord> &list, const QString &query, const QDateTime &now) {
    QList<WorkspaceRow> rows;
    for (const CallRecord &r : list)
        if (WorkspaceRules::callMatches(r, query))
            rows.append(callRow(r, now));
    return rows;
}

QList<WorkspaceRow> voicemails(const QList<Voicemail> &list, const QDateTime &now) {
    QList<WorkspaceRow> rows;
    rows.reserve(list.size());
    // The group stays empty because voicemails are not among the search results.
    for (const Voicemail &v : list) {
        WorkspaceRow row;
        row.id = v.id;
        row.title = VoicemailX::displayName(v);
        row.subtitle = VoicemailX::timeAgo(v, now);
        row.trailing = VoicemailX::shortDuration(v);
        row.icon = v.isRead ? QStringLiteral("voicemail") : QStringLiteral("voicemail_unread");
        row.unread = !v.isRead;
        row.location = QStringLiteral("/voicemail/%1").arg(v.id);
        rows.append(row);
    }
    return rows;
}

QList<WorkspaceRow> search(const QString &query, const QList<Contact> &contactList, const QList<CallRecord> &callList,
                           const QList<Conversation> &conversationList, const QDateTime &now, int perGroup) {
    // Trimmed, so a query of spaces ends at the next test.
    const QString needle = query.trimmed().toLower();
    QList<WorkspaceRow> rows;
    if (needle.isEmpty())
        return rows;
    // A number typed with or without its punctuation finds the same rows.
    QString digits;
    for (const QChar ch : needle)
        if (ch.isDigit())
            digits.append(ch);
    // At least half of the typed characters must be digits. "555-0100" has 7 of 8 and is compared
    // as a number; "room 2" has 1 of 6 and is compared as text only. This also keeps an empty
    // `digits` out of the comparison, which every number would contain.
    const bool numeric = !digits.isEmpty() && digits.size() * 2 >= needle.size();
    const auto numberMatches = [&](const QString &number) {
        if (!numeric)
            return false;
        QString raw;
        for (const QChar ch : number)
            if (ch.isDigit())
                raw.append(ch);
        // A partial match, so a country code does not matter: "555-0100" is found in "+1 (212)
        // 555-0100", which reduces to 12125550100.
        return raw.contains(digits);
    };

    int taken = 0;
    for (const Contact &c : contactList) {
        // Tested before a row is added, so a `perGroup` of 0 gives no rows.
        if (taken == perGroup)
            break;
        rows.append(contactRow(c));
        ++taken;
    }
    // Each group has its own allowance: with 5 per group the result holds at most 15 rows.
    taken = 0;
    for (const CallRecord &r : callList) {
        if (taken == perGroup)
            break;
        if (CallRecordX::displayName(r).toLower().contains(needle) || numberMatches(CallRecordX::effectivePhoneNumber(r))) {
            rows.append(callRow(r, now));
            ++taken;
        }
    }
    taken = 0;
    for (const Conversation &c : conversationList) {
        if (taken == perGroup)
            break;
        // A missing preview counts as empty text, which cannot contain the needle; the name and
        // number can still match.
        const QString text = c.lastMessageText().value_or(QString()).toLower();
        if (c.displayName().toLower().contains(needle) || numberMatches(c.externalNumber) || text.contains(needle)) {
            rows.append(conversationRow(c));
            ++taken;
        }
    }
    return rows;
}

bool hasUnreadMessages(const QList<qint64> &unreadCounts) {
    // Summed in 64 bits, like the counts themselves; an empty list gives false.
    qint64 sum = 0;
    for (qint64 n : unreadCounts)
        sum += n;
    return sum > 0;
}

} // namespace corvane::WorkspaceRows
