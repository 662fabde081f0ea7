/*
 * Turns call records, contacts and list state into the texts and choices the call history views
 * show. The functions keep no state: the clock, zone and locale come in as arguments, so a result
 * can be reproduced from its inputs, apart from texts that pass through the installed translation.
 * For titles, a ContactDirectory is built from the contacts, its match for a call's number is
 * handed to a title function, and the server's own contact still takes precedence over it. Labels
 * start from recordTime, and the list rules build on chooseListView.
 */
#include "features/call_history/domain/HistoryRules.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimeZone>

namespace corvane::HistoryRules {

namespace {

QString tr(const char *text) { return QCoreApplication::translate("CallHistory", text); }

// A name counts only when the map also has an "id" key and the name is a JSON string; a null or
// missing name gives nothing, while an empty string is returned as it is.
std::optional<QString> serverContactName(const CallRecord &record) {
    if (!record.contact || !record.contact->contains(QStringLiteral("id")))
        return std::nullopt;
    const QJsonValue name = record.contact->value(QStringLiteral("name"));
    if (!name.isString())
        return std::nullopt;
    return name.toString();
}

/// The locale's short time of day without seconds (some locales' short form
/// carries them): hour and minute only.
QString hourMinute(const QTime &time, const QLocale &locale) {
    // Drops the seconds together with the separator before them: "h:mm:ss AP" becomes "h:mm AP"
    // and "HH.mm.ss" becomes "HH.mm". Trimming afterwards removes a space left at either end.
    static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(seconds);
    return locale.toString(time, format.trimmed());
}

} // namespace

std::optional<QDateTime> recordTime(const CallRecord &record) {
    if (record.startTime)
        return record.startTime;
    return record.createdAt;
}

QString timeLabel(const std::optional<QDateTime> &time, const QDateTime &now, const QLocale &locale) {
    if (!time || !time->isValid())
        return {};
    // Converted to the zone of `now` first, because the date comparisons below hold only when both
    // dates are read in the same zone.
    const QDateTime local = time->toTimeZone(now.timeZone());
    const QDate today = now.date();
    if (local.date() == today)
        return hourMinute(local.time(), locale);
    const QDateTime midnight(today, QTime(0, 0), now.timeZone());
    if (local.date() == midnight.addSecs(-24 * 3600).date())
        return tr("Yesterday");
    // Integer division drops the part day, so this measures elapsed time and not calendar days: 6
    // days 23 hours gives 6 and still shows the weekday, 7 full days give 7 and show the date. A
    // time on a later date than today gives a negative or zero count and so shows the weekday too.
    if (local.secsTo(now) / (24 * 3600) > 6)
        return locale.toString(local.date(), QStringLiteral("MMM d"));
    return locale.toString(local.date(), QStringLiteral("ddd"));
}

QString dateTimeLine(const CallRecord &record, const QTimeZone &zone, const QLocale &locale) {
    const std::optional<QDateTime> time = recordTime(record);
    if (!time || !time->isValid())
        return tr("Unknown time");
    const QDateTime local = time->toTimeZone(zone);
    return locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) + QLatin1Char(' ')
           + hourMinute(local.time(), locale);
}

QString numberKey(const QString &number) {
    QString digits;
    digits.reserve(number.size());
    for (const QChar c : number) {
        if (c.isDigit())
            digits.append(c);
    }
    // An 11-digit "15550100101" loses its leading 1, while a short number such as "1001" is kept
    // whole and so matches only the same short number. Text without digits gives an empty key,
    // which the directory treats as no number.
    return digits.size() > 10 ? digits.right(10) : digits;
}

ContactDirectory::ContactDirectory(const QList<Contact> &contacts) {
    for (const Contact &contact : contacts) {
        const MatchedContact entry{contact.id, contact.computedDisplayName()};
        // The phone number is entered before the mobile number, and an existing key is left alone,
        // so the order of the contact list decides who owns a shared number.
        for (const QString &number : {contact.phoneNumber, contact.mobileNumber.value_or(QString())}) {
            const QString key = numberKey(number);
            // Without the empty-key test, a contact lacking a number would be stored under "" and
            // take up an entry.
            if (!key.isEmpty() && !m_byKey.contains(key))
                m_byKey.insert(key, entry);
        }
    }
}

std::optional<MatchedContact> ContactDirectory::match(const QString &number) const {
    // Lookups must build their key with the same function as the constructor, or differently
    // formatted numbers would stop matching.
    const QString key = numberKey(number);
    if (key.isEmpty())
        return std::nullopt;
    const auto found = m_byKey.constFind(key);
    if (found == m_byKey.cend())
        return std::nullopt;
    return *found;
}

RowTitle compactTitle(const CallRecord &record, const std::optional<MatchedContact> &match) {
    // The server's contact id decides this branch; if its map yields no name, the display name
    // stands in and the row still keeps the badge and the id.
    if (const std::optional<qint64> id = CallRecordX::contactId(record))
        return {serverContactName(record).value_or(CallRecordX::displayName(record)), true, id};
    // A matched contact with an empty name is passed over, so the row falls back to the display
    // name without a badge instead of showing a blank title.
    if (match && !match->name.isEmpty())
        return {match->name, true, match->id};
    return {CallRecordX::displayName(record), false, std::nullopt};
}

RowTitle screenTitle(const CallRecord &record, const std::optional<MatchedContact> &match) {
    if (const std::optional<qint64> id = CallRecordX::contactId(record))
        return {CallRecordX::displayName(record), true, id};
    if (match && !match->name.isEmpty())
        return {match->name, true, match->id};
    return {CallRecordX::displayName(record), false, std::nullopt};
}

QString compactTime(const CallRecord &record, const QDateTime &now, const QLocale &locale) {
    // A relative text that is set wins even when it is empty; `now` and `locale` then play no
    // part.
    if (record.relativeTime)
        return *record.relativeTime;
    return timeLabel(recordTime(record), now, locale);
}

QString directionSummary(const CallRecord &record) {
    // Missed calls are not singled out here: a missed inbound call reads "Incoming".
    QString text = CallRecordX::isInbound(record) ? tr("Incoming") : tr("Outgoing");
    const QString duration = CallRecordX::formattedDuration(record);
    if (!duration.isEmpty())
        text += QStringLiteral(" · ") + duration;
    return text;
}

// With no default case, compilers can warn when a new enumerator lacks its text; the final return
// covers values outside the enum.
QString toString(ListView view) {
    switch (view) {
    case ListView::skeleton:
        return QStringLiteral("skeleton");
    case ListView::error:
        return QStringLiteral("error");
    case ListView::rows:
        return QStringLiteral("rows");
    case ListView::empty:
        return QStringLiteral("empty");
    }
    return {};
}

// Loading and errors take over the view only while no calls are held, so a refresh or a failed
// later page leaves existing rows up. With 20 calls loaded and a filter keeping none, the result
// is `empty`, even if `error` is set.
ListView chooseListView(const RecentCallsState &state, int filteredCount) {
    if (state.isLoading && state.calls.isEmpty())
        return ListView::skeleton;
    if (state.error && state.calls.isEmpty())
        return ListView::error;
    if (filteredCount > 0)
        return ListView::rows;
    return ListView::empty;
}

bool hasLoadMoreRow(const RecentCallsState &state, int filteredCount) {
    // Asking chooseListView ties this row to the view really shown: with more pages on the server
    // but a filter keeping 0 calls, there is no load-more row.
    return state.hasMore && chooseListView(state, filteredCount) == ListView::rows;
}

EmptyTexts screenEmptyTexts(MobileCallFilter filter) {
    switch (filter) {
    case MobileCallFilter::all:
        // The third value is an icon name, not text for the user, so it stays out of translation.
        return {tr("No recent calls"), tr("Your call history will appear here"), QStringLiteral("history")};
    case MobileCallFilter::missed:
        return {tr("No missed calls"), tr("Missed calls will appear here"), QStringLiteral("call_missed")};
    case MobileCallFilter::incoming:
        return {tr("No incoming calls"), tr("Incoming calls will appear here"), QStringLiteral("call_received")};
    case MobileCallFilter::outgoing:
        return {tr("No outgoing calls"), tr("Outgoing calls will appear here"), QStringLiteral("call_made")};
    }
    return {};
}

QString panelEmptyText(CallFilter filter) {
    return filter == CallFilter::missed ? tr("No missed calls") : tr("No calls yet");
}

QString directionKind(const CallRecord &record) {
    // Tested before the direction, since a missed call would otherwise be reported as inbound or
    // outbound. The results are fixed keys, whereas directionLine gives translated text.
    if (CallRecordX::isMissed(record))
        return QStringLiteral("missed");
    return CallRecordX::isInbound(record) ? QStringLiteral("inbound") : QStringLiteral("outbound");
}

QString directionLine(const CallRecord &record) {
    if (CallRecordX::isMissed(record))
        return tr("Missed Call");
    return CallRecordX::isInbound(record) ? tr("Incoming Call") : tr("Outgoing Call");
}

QString avatarLetter(const QString &name) {
    if (name.isEmpty())
        return QStringLiteral("?");
    // A letter outside the basic plane is two code units: keep both.
    const int length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    return name.left(length).toUpper();
}

QString detailNumber(const CallRecord &record) {
    return record.formattedNumber ? *record.formattedNumber : CallRecordX::effectivePhoneNumber(record);
}

// A single space counts as filled in.
QString requiredError(const QString &text) { return text.isEmpty() ? tr("Required") : QString(); }

} // namespace corvane::HistoryRules
