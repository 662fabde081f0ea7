/*
 * Derives the workspace's layout from the current route: the path gives the section, and path and
 * parameters together give the selected ids. From these follow the identity of the detail pane,
 * the width of the list and what an empty pane says. The remaining functions are text rules for
 * matching, initials and times, some of them used by WorkspaceRows. Nothing here keeps state, so
 * equal input gives equal results.
 */
#include "features/workspace/domain/WorkspaceRules.h"

#include "features/auth/data/AuthModels.h"
#include "features/calls/data/CallRecord.h"
#include "features/messaging/domain/Conversation.h"

#include <QLocale>
#include <QRegularExpression>

namespace corvane {

QString toString(WorkspaceSection section) {
    // Without a default label the compiler can warn when a new section is not handled. The text
    // also becomes part of detailPaneIdentity.
    switch (section) {
    case WorkspaceSection::phone: return QStringLiteral("phone");
    case WorkspaceSection::messages: return QStringLiteral("messages");
    case WorkspaceSection::contacts: return QStringLiteral("contacts");
    case WorkspaceSection::recents: return QStringLiteral("recents");
    case WorkspaceSection::voicemail: return QStringLiteral("voicemail");
    case WorkspaceSection::settings: return QStringLiteral("settings");
    }
    return {};
}

namespace WorkspaceRules {

namespace {

std::optional<qint64> decimal(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    // The pattern comes first because toLongLong also accepts signs and surrounding spaces. Digits
    // too many for 64 bits pass the pattern but fail the conversion, and so give no id.
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<qint64> selectedId(const QString &path, const QVariantMap &params, const QString &param,
                                 const QString &word) {
    // A route parameter wins when it is a decimal number; otherwise the path is tried, even if the
    // parameter is present.
    if (const auto it = params.constFind(param); it != params.cend()) {
        if (const auto id = decimal(it->toString()))
            return id;
    }
    // The digits must fill the path segment: with the word "contacts", "/contacts/12/edit" gives
    // 12 and "/contacts/12a" gives nothing. The word goes into the pattern unescaped and so has to
    // be plain text.
    const QRegularExpression pattern(QStringLiteral("/") + word + QStringLiteral("/(\\d+)(?:/|$)"));
    const QRegularExpressionMatch match = pattern.match(path);
    return match.hasMatch() ? decimal(match.captured(1)) : std::nullopt;
}

} // namespace

WorkspaceSection sectionOf(const QString &path) {
    // No prefix is the start of another, so their order does not matter. Whatever matches none of
    // them, the empty path included, falls to the phone section.
    static const std::pair<QLatin1String, WorkspaceSection> prefixes[] = {
        {QLatin1String("/messages"), WorkspaceSection::messages},
        {QLatin1String("/contacts"), WorkspaceSection::contacts},
        {QLatin1String("/recents"), WorkspaceSection::recents},
        {QLatin1String("/voicemail"), WorkspaceSection::voicemail},
        {QLatin1String("/settings"), WorkspaceSection::settings},
    };
    for (const auto &[prefix, section] : prefixes) {
        if (path.startsWith(prefix))
            return section;
    }
    return WorkspaceSection::phone;
}

WorkspaceSelection selectionOf(const QString &path, const QVariantMap &params) {
    // Filled by position, so the order must follow the members of WorkspaceSelection. The last
    // argument is the path segment before the id, which is not always the section's name:
    // "/recents/call/7" is found by "call".
    return WorkspaceSelection{
        selectedId(path, params, QStringLiteral("conversationId"), QStringLiteral("timeline")),
        selectedId(path, params, QStringLiteral("contactId"), QStringLiteral("contacts")),
        selectedId(path, params, QStringLiteral("callId"), QStringLiteral("call")),
        selectedId(path, params, QStringLiteral("voicemailId"), QStringLiteral("voicemail")),
    };
}

QString detailPaneIdentity(WorkspaceSection section, const WorkspaceSelection &selection) {
    QString id = QStringLiteral("root");
    // The first id that is set wins, in this order. Contact 12 in the contacts section gives
    // "detail_contacts_12"; with nothing selected it is "detail_contacts_root".
    for (const auto &candidate : {selection.conversationId, selection.contactId, selection.callId, selection.voicemailId}) {
        if (candidate) {
            id = QString::number(*candidate);
            break;
        }
    }
    return QStringLiteral("detail_") + toString(section) + QLatin1Char('_') + id;
}

int listPaneWidth(WorkspaceSection section, qreal workspaceWidth) {
    if (section == WorkspaceSection::phone)
        return 340;
    // The limit belongs to the wider pane: a workspace of 1200 gets 380, one of 1199 gets 320.
    return workspaceWidth >= 1200 ? 380 : 320;
}

bool detailShowsRouterScreen(WorkspaceSection section, const QString &path) {
    switch (section) {
    case WorkspaceSection::settings: return true;
    case WorkspaceSection::messages:
        // "/messages/new" and "/messages/timeline/5" are shown by the router; plain "/messages" is
        // not.
        return path.contains(QLatin1String("/timeline/")) || path.endsWith(QLatin1String("/new"));
    default: return false;
    }
}

std::optional<WorkspaceEmptyState> emptyState(WorkspaceSection section) {
    switch (section) {
    case WorkspaceSection::messages:
        return WorkspaceEmptyState{QStringLiteral("Select a conversation"),
                                   QStringLiteral("Pick a thread from the list to view your messages.")};
    case WorkspaceSection::contacts:
        return WorkspaceEmptyState{QStringLiteral("Select a contact"),
                                   QStringLiteral("Contact details and recent activity will appear here.")};
    case WorkspaceSection::recents:
        return WorkspaceEmptyState{QStringLiteral("Select a call"),
                                   QStringLiteral("Call details and recording transcript will appear here.")};
    case WorkspaceSection::voicemail:
        return WorkspaceEmptyState{QStringLiteral("Select a voicemail"),
                                   QStringLiteral("Voicemail playback and automatic transcript appear here.")};
    // Listed without a text rather than left to a default, so that a new section has to be
    // considered here.
    case WorkspaceSection::phone:
    case WorkspaceSection::settings: break;
    }
    return std::nullopt;
}

QString tenantName(const std::optional<User> &user) {
    // The fallback covers both no user and a user without a tenant; an empty tenant name is
    // returned as it is.
    if (user && user->tenant)
        return user->tenant->name;
    return QStringLiteral("Halvern");
}

QString initials(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QStringList words = trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "support" gives "S" and "sales team west" gives "ST": words after the second are ignored.
    if (words.size() < 2)
        return trimmed.left(1).toUpper();
    return (words.at(0).left(1) + words.at(1).left(1)).toUpper();
}

bool conversationMatches(const Conversation &conversation, const QString &query) {
    // A blank query is no filter and keeps the conversation.
    if (query.trimmed().isEmpty())
        return true;
    const QString needle = query.toLower();
    // The number is compared as typed, punctuation included, unlike the digit comparison of the
    // global search.
    return conversation.displayName().toLower().contains(needle) || conversation.externalNumber.contains(needle);
}

bool callMatches(const CallRecord &record, const QString &query) {
    // An empty query needs no test of its own, since every string contains the empty one.
    return CallRecordX::displayName(record).toLower().contains(query.toLower())
        || CallRecordX::effectivePhoneNumber(record).contains(query);
}

QString callDetailTime(const CallRecord &record) {
    // The creation time serves only when the record has no start time. If the chosen time is
    // invalid, the text is empty.
    const std::optional<QDateTime> time = record.startTime ? record.startTime : record.createdAt;
    if (!time || !time->isValid())
        return QString();
    // Shown in local time with English month names and a 12-hour clock, so 14:05 reads "2:05 PM".
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(time->toLocalTime(), QStringLiteral("MMM d, yyyy h:mm AP"));
}

} // namespace WorkspaceRules

} // namespace corvane
