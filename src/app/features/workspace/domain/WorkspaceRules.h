#pragma once
// What the signed-in desktop window shows for a location: the section, the
// selected items, the panes' widths and identity, the empty states; and the
// texts of the rail and top bar. Views bind to these; nothing here touches Qt
// Quick.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace corvane {

struct CallRecord;
struct Conversation;
struct User;

enum class WorkspaceSection { phone, messages, contacts, recents, voicemail, settings };

/// "phone", "messages", ... as the section appears in pane identities.
QString toString(WorkspaceSection section);

/// The ids a location selects; each is absent unless the location names it.
struct WorkspaceSelection {
    std::optional<qint64> conversationId;
    std::optional<qint64> contactId;
    std::optional<qint64> callId;
    std::optional<qint64> voicemailId;
    bool operator==(const WorkspaceSelection &) const = default;
};

/// The empty state of a detail pane: its title and explanatory line.
struct WorkspaceEmptyState {
    QString title;
    QString text;
    bool operator==(const WorkspaceEmptyState &) const = default;
};

namespace WorkspaceRules {

/// The section of a location path (first match of its prefix), phone otherwise.
WorkspaceSection sectionOf(const QString &path);

/// The selected ids: the route parameter ("conversationId", "contactId",
/// "callId", "voicemailId") when it is a decimal integer, else the digits
/// after "/timeline/", "/contacts/", "/call/" or "/voicemail/" up to a slash
/// or the end of the path.
WorkspaceSelection selectionOf(const QString &path, const QVariantMap &params);

/// "detail_" + section + "_" + the first selected id of conversation,
/// contact, call, voicemail, or "root". A new identity rebuilds the pane.
QString detailPaneIdentity(WorkspaceSection section, const WorkspaceSelection &selection);

/// The list pane: 340 in the phone section; elsewhere 380 from a workspace
/// 1200 wide, else 320.
int listPaneWidth(WorkspaceSection section, qreal workspaceWidth);

/// Whether the router's own screen fills the detail pane: always in
/// settings; in messages for a timeline or "/messages/new".
bool detailShowsRouterScreen(WorkspaceSection section, const QString &path);

/// The empty detail state of a section with nothing selected (phone and
/// settings have none).
std::optional<WorkspaceEmptyState> emptyState(WorkspaceSection section);

/// The tenant's name of the signed-in user, "Halvern" without one.
QString tenantName(const std::optional<User> &user);

/// Up to two upper-case initials of a name: the first characters of its
/// first two words, or of the name itself when it has one word.
QString initials(const QString &name);

/// Whether a search text keeps a conversation: its display name contains the
/// lower-cased text, or its external number does. A blank text keeps all.
bool conversationMatches(const Conversation &conversation, const QString &query);

/// Whether a search text keeps a call record: its display name contains the
/// lower-cased text, or its number contains the text as typed.
bool callMatches(const CallRecord &record, const QString &query);

/// The call detail's time, start else creation, as "Jan 5, 2025 3:07 PM" in
/// local time; empty when the record has neither.
QString callDetailTime(const CallRecord &record);

} // namespace WorkspaceRules

} // namespace corvane
