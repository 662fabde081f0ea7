#pragma once
// The rules of the call history views, free of any view: the time label of a
// row, the title a row shows (the server's contact, else one of our own
// contacts matched by number, else the record's display name), which of the
// list's states shows, the empty texts of each filter, the detail lines and
// the add-contact form's checks.

#include "features/calls/data/CallRecord.h"
#include "features/calls/domain/CallFilter.h"
#include "features/calls/domain/RecentCallsNotifier.h"
#include "features/contacts/data/Contact.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>

#include <optional>

namespace corvane::HistoryRules {

/// The time label of a row, over `now` as the clock reads it; "local" is
/// the time zone `now` is given in. No time gives the empty text; today gives
/// the time of day in `locale`; the day before today's local midnight gives
/// "Yesterday"; more than 6 whole days ago gives month and day ("Jan 5");
/// anything else the abbreviated weekday ("Tue").
QString timeLabel(const std::optional<QDateTime> &time, const QDateTime &now, const QLocale &locale = QLocale());

/// The record's time for labels: its start, else its creation.
std::optional<QDateTime> recordTime(const CallRecord &record);

/// The detail sheet's date-time line: "Unknown time", or date and time of day
/// in `locale` ("Jan 5, 2025 3:07 PM"), in the time zone of `zone`.
QString dateTimeLine(const CallRecord &record, const QTimeZone &zone, const QLocale &locale = QLocale());

/// A contact of ours that a number matched.
struct MatchedContact {
    qint64 id = 0;
    QString name;
    bool operator==(const MatchedContact &) const = default;
};

/// The digits a number is compared by: its digits only, and of a longer
/// number only its last ten (so "+1 (555) 010-0101" and "5550100101" match).
QString numberKey(const QString &number);

/// Our contacts by number key (phone and mobile numbers). The first contact
/// holding a key keeps it.
class ContactDirectory {
public:
    ContactDirectory() = default;
    explicit ContactDirectory(const QList<Contact> &contacts);
    std::optional<MatchedContact> match(const QString &number) const;
    bool isEmpty() const { return m_byKey.isEmpty(); }
    bool operator==(const ContactDirectory &) const = default;

private:
    QHash<QString, MatchedContact> m_byKey;
};

/// What a row shows as its title and whether it carries the "Contact" badge.
struct RowTitle {
    QString title;
    bool isContact = false;
    std::optional<qint64> contactId;
    bool operator==(const RowTitle &) const = default;
};

/// The compact row's title: the server's contact "name" when its map holds
/// both an "id" and a "name"; else, with no server contact, the name of our
/// contact matching the number; else `displayName`. The badge shows for
/// either contact.
RowTitle compactTitle(const CallRecord &record, const std::optional<MatchedContact> &match);

/// The full-screen row's title: `displayName` when the server matched a
/// contact; else the name of our contact matching the number; else
/// `displayName`.
RowTitle screenTitle(const CallRecord &record, const std::optional<MatchedContact> &match);

/// The compact row's time: the server's relative text when it sent one, else
/// the time label.
QString compactTime(const CallRecord &record, const QDateTime &now, const QLocale &locale = QLocale());

/// "Incoming" / "Outgoing", then " · " and the duration when there is one.
QString directionSummary(const CallRecord &record);

/// Which of its views a list shows.
enum class ListView { skeleton, error, rows, empty };
QString toString(ListView view);

/// Skeleton while the first page loads, the error view when nothing is
/// loaded and the last load failed, the rows when the filter keeps any,
/// otherwise the empty view.
ListView chooseListView(const RecentCallsState &state, int filteredCount);

/// Whether the full-screen list ends with the load-more row: only under rows
/// and while the server has more.
bool hasLoadMoreRow(const RecentCallsState &state, int filteredCount);

struct EmptyTexts {
    QString title;
    QString line;
    QString icon;
    bool operator==(const EmptyTexts &) const = default;
};
/// The full screen's empty view for a filter.
EmptyTexts screenEmptyTexts(MobileCallFilter filter);
/// The panel's single empty line for a filter.
QString panelEmptyText(CallFilter filter);

/// The mark of a call: "missed", "inbound" or "outbound".
QString directionKind(const CallRecord &record);
/// The detail sheet's direction line: "Missed Call", "Incoming Call" or
/// "Outgoing Call".
QString directionLine(const CallRecord &record);
/// The avatar's letter: the first character upper-cased, "?" for no name.
QString avatarLetter(const QString &name);
/// The detail sheet's number: `formattedNumber` when present, else the
/// effective number.
QString detailNumber(const CallRecord &record);

/// A starred field of the add-contact form: "Required" when empty (nothing
/// is trimmed), else the empty text.
QString requiredError(const QString &text);

} // namespace corvane::HistoryRules
