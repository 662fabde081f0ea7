/*
 * Holds the decisions of the contacts views as functions without stored state: values go in, and
 * texts, styles, sorted lists, request bodies or URLs come out. Form data makes a round trip:
 * fieldsOf or quickFields fills a FormFields, the user edits it, and buildInput turns it into the
 * body that createInput and updateInput wrap. Absent optional texts become empty strings on the
 * way in, and blank ones become absent again on the way out.
 */
#include "features/contact_screens/domain/ContactRules.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

namespace corvane {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("ContactRules", text); }

// Trims first, so "  Ann " gives "Ann" while a text of spaces only gives no value at all.
std::optional<QString> present(const QString &text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

QString nonEmpty(const std::optional<QString> &text) { return text.value_or(QString()); }
} // namespace

QString toString(ContactsTab tab) {
    switch (tab) {
    case ContactsTab::all: return QStringLiteral("all");
    case ContactsTab::extensions: return QStringLiteral("extensions");
    case ContactsTab::favorites: return QStringLiteral("favorites");
    case ContactsTab::recent: return QStringLiteral("recent");
    }
    return QStringLiteral("all");
}

std::optional<ContactsTab> contactsTabFromString(const QString &text) {
    // Matching goes through toString, so the two directions can't drift apart, and the match is
    // exact and case-sensitive. A new tab must also be added to this list, or its text will not be
    // recognised.
    for (ContactsTab tab : {ContactsTab::all, ContactsTab::extensions, ContactsTab::favorites, ContactsTab::recent}) {
        if (toString(tab) == text)
            return tab;
    }
    return std::nullopt;
}

namespace ContactRules {

PresenceStyle presenceStyle(PresenceStatus status) {
    switch (status) {
    case PresenceStatus::available: return {tr("Available"), QColor::fromRgba(0xFF34C759), QStringLiteral("presence_available")};
    case PresenceStatus::busy: return {tr("Busy"), QColor::fromRgba(0xFFFF3B30), QStringLiteral("presence_busy")};
    case PresenceStatus::away: return {tr("Away"), QColor::fromRgba(0xFFFFCC00), QStringLiteral("presence_away")};
    case PresenceStatus::dnd: return {tr("Do Not Disturb"), QColor::fromRgba(0xFFAF52DE), QStringLiteral("presence_dnd")};
    case PresenceStatus::onCall: return {tr("On a Call"), QColor::fromRgba(0xFF007AFF), QStringLiteral("presence_on_call")};
    // Offline shares the return after the switch with any value outside the enumeration, so an
    // unexpected status still gets a complete style.
    case PresenceStatus::offline: break;
    }
    return {tr("Offline"), QColor::fromRgba(0xFF8E8E93), QStringLiteral("presence_offline")};
}

// The list is taken by value, so removing and sorting leave the caller's list alone. Without a
// signed-in id nobody is removed.
QList<TeamMember> teamList(QList<TeamMember> members, std::optional<qint64> signedInUserId) {
    if (signedInUserId) {
        members.removeIf([id = *signedInUserId](const TeamMember &m) { return m.id == id; });
    }
    // Offline "Ann", available "bob" and busy "Zed" come out as Zed, bob, Ann: the online group
    // goes first, and within it "Z" sorts before "b". Stable sorting keeps members with the same
    // group and name in the order they came in.
    std::stable_sort(members.begin(), members.end(), [](const TeamMember &a, const TeamMember &b) {
        const bool aOnline = a.status != PresenceStatus::offline;
        const bool bOnline = b.status != PresenceStatus::offline;
        if (aOnline != bOnline)
            return aOnline;
        // Plain text order: by UTF-16 code units, upper case before lower case.
        return QString::compare(a.name, b.name, Qt::CaseSensitive) < 0;
    });
    return members;
}

QString onlineHeader(const QList<TeamMember> &members) {
    // Busy, away, do-not-disturb and on-call members count as online too. The total is the size of
    // the list passed in, so the signed-in user is left out only if the caller passes the result
    // of teamList.
    const auto online = std::count_if(members.begin(), members.end(),
                                      [](const TeamMember &m) { return m.status != PresenceStatus::offline; });
    return tr("%1 of %2 online").arg(online).arg(members.size());
}

EmptyTexts emptyTexts(ContactsTab tab, bool searching) {
    switch (tab) {
    case ContactsTab::all:
        return {tr("No contacts"), searching ? tr("No contacts match your search") : tr("Add your first contact"),
                searching ? QStringLiteral("search") : QStringLiteral("person_outline")};
    case ContactsTab::extensions:
        return {tr("No extensions"), tr("No other team members found in your company"), QStringLiteral("dialpad")};
    case ContactsTab::favorites:
        return {tr("No favorites"), tr("Star contacts for quick access"), QStringLiteral("star_outline")};
    case ContactsTab::recent:
        return {tr("No recent contacts"), tr("Contacts you interact with will appear here"), QStringLiteral("history")};
    }
    return {};
}

QString rowSubtitle(const Contact &contact) {
    const QString company = nonEmpty(contact.company);
    return company.isEmpty() ? contact.phoneNumber : company;
}

// Title "Nurse" and company "City Clinic" give "Nurse at City Clinic"; with one of them missing
// the other stands alone without the joining word, and with neither the line is empty.
QString titleLine(const Contact &contact) {
    QStringList parts;
    for (const auto &part : {contact.title, contact.company}) {
        if (!nonEmpty(part).isEmpty())
            parts.append(*part);
    }
    return parts.join(tr(" at "));
}

QString submittedSearch(const QString &typed, SearchSubmit how) {
    switch (how) {
    case SearchSubmit::button: return typed.trimmed();
    case SearchSubmit::enterKey: return typed;
    case SearchSubmit::clear: return QString();
    }
    return QString();
}

// Only a truly empty text means no search. Two spaces submitted with the button are trimmed to
// nothing and give no key, but submitted with Enter they stay a search for two spaces.
std::optional<QString> searchKey(const QString &searchText) {
    return searchText.isEmpty() ? std::nullopt : std::optional<QString>(searchText);
}

FormFields fieldsOf(const Contact &contact) {
    FormFields f;
    f.type = contact.type;
    f.firstName = contact.firstName;
    f.lastName = nonEmpty(contact.lastName);
    f.phoneNumber = contact.phoneNumber;
    f.mobileNumber = nonEmpty(contact.mobileNumber);
    f.email = nonEmpty(contact.email);
    f.company = nonEmpty(contact.company);
    f.title = nonEmpty(contact.title);
    f.address = nonEmpty(contact.address);
    f.notes = nonEmpty(contact.notes);
    f.isFavorite = contact.isFavorite;
    return f;
}

FormFields quickFields(const std::optional<QString> &name, const QString &number) {
    FormFields f;
    f.phoneNumber = number;
    if (!name || name->trimmed().isEmpty())
        return f;
    // The trimmed name isn't empty here, so takeFirst has a piece to take. "Ana Maria Silva" gives
    // "Ana" and "Maria Silva". A double space leaves an empty piece, so "Ana  Silva" gives the
    // last name " Silva", whose leading space buildInput later trims.
    QStringList pieces = name->trimmed().split(QLatin1Char(' '));
    f.firstName = pieces.takeFirst();
    f.lastName = pieces.join(QLatin1Char(' '));
    return f;
}

// Uses the same trimming as buildInput, so a text that passes here can't become empty in the body.
QString requiredError(const QString &text) { return text.trimmed().isEmpty() ? tr("Required") : QString(); }

ContactInput buildInput(const FormFields &fields, bool withDetails) {
    ContactInput input;
    input.type = fields.type;
    input.firstName = fields.firstName.trimmed();
    input.lastName = present(fields.lastName);
    input.phoneNumber = fields.phoneNumber.trimmed();
    input.mobileNumber = present(fields.mobileNumber);
    input.email = present(fields.email);
    input.company = present(fields.company);
    if (withDetails) {
        input.title = present(fields.title);
        input.address = present(fields.address);
        input.notes = present(fields.notes);
    }
    input.isFavorite = fields.isFavorite;
    return input;
}

CreateContactInput createInput(const FormFields &fields, bool withDetails) {
    CreateContactInput input(fields.type);
    // Assigns only the shared base part; whatever CreateContactInput adds keeps the value its
    // constructor gave it.
    static_cast<ContactInput &>(input) = buildInput(fields, withDetails);
    return input;
}

UpdateContactInput updateInput(const FormFields &fields) {
    UpdateContactInput input;
    static_cast<ContactInput &>(input) = buildInput(fields, true);
    return input;
}

QString userMessage(const QString &errorText) {
    // The anchor limits removal to one prefix at the very start: "NetworkException(A):
    // AppException(B): x" becomes "AppException(B): x". The code in brackets may be empty but
    // can't contain a closing bracket. The pattern is static, so it is built once.
    static const QRegularExpression prefix(QStringLiteral("^\\w*Exception\\([^)]*\\): "));
    QString text = errorText;
    text.remove(prefix);
    return text;
}

QUrl mailUrl(const QString &email) {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // setPath takes the text as decoded by default, so a question mark in it is encoded and stays
    // in the path rather than starting a query.
    url.setPath(email.trimmed());
    return url;
}

QUrl mapsUrl(const QString &address) {
    QUrl url(QStringLiteral("https://maps.google.com/maps"));
    // Every reserved character of the address is percent-encoded, so none
    // of it can end the parameter or start another.
    url.setQuery(QStringLiteral("q=") + QString::fromLatin1(QUrl::toPercentEncoding(address)), QUrl::StrictMode);
    return url;
}

} // namespace ContactRules

} // namespace corvane
