#pragma once
// The rules of the contacts views, kept apart from the views: presence
// labels, colours and icons, the team list's order and header, the empty
// texts of each tab, the contact rows' lines, the form's checks and the
// bodies it sends, and the addresses the detail sheet opens.

#include "features/contacts/data/Contact.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

namespace corvane {

/// The tabs of the contacts views, in their order on screen.
enum class ContactsTab { all, extensions, favorites, recent };

QString toString(ContactsTab tab);
std::optional<ContactsTab> contactsTabFromString(const QString &text);

namespace ContactRules {

struct PresenceStyle {
    QString label;
    QColor color;
    QString icon;  ///< a vector icon name
};
PresenceStyle presenceStyle(PresenceStatus status);

/// The team without the signed-in user: colleagues not offline first, then
/// the offline ones, each group by name as plain text (case-sensitive).
QList<TeamMember> teamList(QList<TeamMember> members, std::optional<qint64> signedInUserId);
/// "3 of 12 online".
QString onlineHeader(const QList<TeamMember> &members);

struct EmptyTexts {
    QString title;
    QString line;
    QString icon;
};
/// The empty view of a tab; "All" differs with a search.
EmptyTexts emptyTexts(ContactsTab tab, bool searching);

/// The line under a contact row's name: the company, else the number.
QString rowSubtitle(const Contact &contact);
/// The non-empty of job title and company joined by " at ".
QString titleLine(const Contact &contact);

/// What the search sheet hands over: "Search" trims, Enter keeps the text as
/// typed, "Clear" empties it.
enum class SearchSubmit { button, enterKey, clear };
QString submittedSearch(const QString &typed, SearchSubmit how);
/// The list query's search: none for the empty text.
std::optional<QString> searchKey(const QString &searchText);

/// The contact form's values as typed.
struct FormFields {
    ContactType type = ContactType::personal;
    QString firstName;
    QString lastName;
    QString phoneNumber;
    QString mobileNumber;
    QString email;
    QString company;
    QString title;
    QString address;
    QString notes;
    bool isFavorite = false;
    bool operator==(const FormFields &) const = default;
};

/// The full form pre-filled for editing a contact.
FormFields fieldsOf(const Contact &contact);
/// The quick form pre-filled from a name and number: the first word of the
/// trimmed name is the first name, the other words the last name.
FormFields quickFields(const std::optional<QString> &name, const QString &number);

/// "Required" when the text is empty after trimming, else "".
QString requiredError(const QString &text);

/// The body of a save: every text trimmed, an empty one absent (sent as null,
/// which clears it on an edit). `withDetails` false (the quick form) leaves
/// out job title, address and notes.
ContactInput buildInput(const FormFields &fields, bool withDetails);
CreateContactInput createInput(const FormFields &fields, bool withDetails);
UpdateContactInput updateInput(const FormFields &fields);

/// What a user reads of a failure's text form: the message without the
/// error's kind and code ("AppException(VALIDATION_ERROR): Taken" reads
/// "Taken"); other texts as they are.
QString userMessage(const QString &errorText);

/// "mailto:" with the address as its path.
QUrl mailUrl(const QString &email);
/// The maps search page with "q" set to the address.
QUrl mapsUrl(const QString &address);

} // namespace ContactRules

} // namespace corvane
