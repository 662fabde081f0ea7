#pragma once
// The rows of the workspace's list panes and of the global search, built from
// the loaded state. One row shape serves every list, so each view binds to
// the same roles whatever the section.

#include <QDateTime>
#include <QList>
#include <QString>

namespace corvane {

struct CallRecord;
struct Contact;
struct Conversation;
struct Voicemail;

/// One row of a list pane or of the search results.
struct WorkspaceRow {
    qint64 id = 0;
    QString title;     ///< the name shown first
    QString subtitle;  ///< the line under it
    QString trailing;  ///< short text at the right ("Mon", "3m ago"), or empty
    QString initials;
    QString icon;      ///< vector icon name, or empty for an initials avatar
    QString location;  ///< where choosing the row goes
    QString group;     ///< search results: "contacts", "calls" or "messages"
    int badge = 0;     ///< unread count shown as a pill; 0 for none
    bool unread = false;
    bool favorite = false;
    bool operator==(const WorkspaceRow &) const = default;
};

namespace WorkspaceRows {

/// Conversations kept by the messages search, newest first as given. The
/// trailing text is the last message's weekday (short name) when there is no
/// unread count.
QList<WorkspaceRow> conversations(const QList<Conversation> &conversations, const QString &query);

/// Contacts as the server returned them for the search.
QList<WorkspaceRow> contacts(const QList<Contact> &contacts);

/// Call records kept by the recents search, in state order.
QList<WorkspaceRow> calls(const QList<CallRecord> &calls, const QString &query, const QDateTime &now);

QList<WorkspaceRow> voicemails(const QList<Voicemail> &voicemails, const QDateTime &now);

/// The global search over what is loaded: contacts (already searched by the
/// server), calls by name or number, conversations by name, number or last
/// message; at most `perGroup` of each, grouped in that order. A blank query
/// gives nothing.
QList<WorkspaceRow> search(const QString &query, const QList<Contact> &contacts, const QList<CallRecord> &calls,
                           const QList<Conversation> &conversations, const QDateTime &now, int perGroup = 5);

/// The sum of unread messages over the messaging numbers is above zero.
bool hasUnreadMessages(const QList<qint64> &unreadCounts);

} // namespace WorkspaceRows

} // namespace corvane
