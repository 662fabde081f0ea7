#pragma once
// What the voicemail views show and offer, as plain functions of the list
// state: the list's view, the empty texts, when to ask for the next page, a
// tile's menu, the marks and deletes still on their way to the server, and
// the player's clock and speed texts.

#include "features/voicemail/domain/VoicemailsNotifier.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace corvane::VoicemailListRules {

enum class ListView { spinner, error, empty, rows };
QString toString(ListView view);

/// Spinner while the first page loads into an empty list, then the error,
/// then the empty view; rows otherwise. `shownCount` is what the list shows
/// after the pending changes.
ListView chooseListView(const VoicemailsState &state, int shownCount);

struct EmptyTexts {
    QString title;
    QString text;
};
EmptyTexts emptyTexts(VoicemailFilter filter);

/// Within this many pixels of the list's end the next page is asked for.
constexpr double loadMoreDistance = 200.0;

/// Whether a list scrolled to `contentY` (of `contentHeight`, seen through a
/// viewport `viewportHeight` high) should ask for the next page.
bool shouldLoadMore(const VoicemailsState &state, double contentY, double viewportHeight, double contentHeight);

enum class TileAction { callBack, markAsRead, markAsUnread, remove };
QString toString(TileAction action);
std::optional<TileAction> tileActionFromString(const QString &text);

/// A tile's menu entries, in order: "Call back" for a voicemail with a
/// number, "Mark as read" or "Mark as unread", and "Delete".
QList<TileAction> menuActions(const Voicemail &voicemail);
QString menuLabel(TileAction action);

/// Marks and deletes sent to the server and not yet answered. The list shows
/// them at once; when the server refuses, the entry goes and the row shows
/// the state again.
struct PendingChanges {
    QHash<qint64, bool> readMarks;  ///< id -> the read mark asked for
    QSet<qint64> deletes;

    bool isEmpty() const { return readMarks.isEmpty() && deletes.isEmpty(); }
};

struct ShownList {
    QList<Voicemail> voicemails;
    int unreadCount = 0;
};

/// The list and unread count as shown: pending deletes left out, pending
/// marks applied, and the count moved by what they change (never below 0).
ShownList applyPending(const VoicemailsState &state, const PendingChanges &pending);

/// "mm:ss" from milliseconds; minutes are not capped at 59 (3 725 s gives
/// "62:05"); negative values count as 0.
QString clockText(qint64 milliseconds);

/// The speeds of the speed menu, slowest first.
QList<double> playbackSpeeds();
/// The speed button's text: at least one digit after the point ("1.0x",
/// "0.75x", "2.0x").
QString speedButtonText(double speed);
/// A menu entry's text: "0.5x", "0.75x", "1x", "1.25x", "1.5x", "2x".
QString speedMenuText(double speed);

/// The slider's value: position over duration, 0 while the duration is
/// below 1 ms; never outside 0..1.
double sliderValue(qint64 positionMs, qint64 durationMs);
/// Where a slider value seeks to: value times duration, rounded to whole
/// milliseconds and kept within 0..duration.
qint64 seekTarget(double value, qint64 durationMs);

} // namespace corvane::VoicemailListRules
