#include "features/voicemail_screens/domain/VoicemailListRules.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace corvane::VoicemailListRules {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("VoicemailListRules", text); }
} // namespace

QString toString(ListView view) {
    switch (view) {
    case ListView::spinner: return QStringLiteral("spinner");
    case ListView::error: return QStringLiteral("error");
    case ListView::empty: return QStringLiteral("empty");
    case ListView::rows: return QStringLiteral("rows");
    }
    return QStringLiteral("rows");
}

ListView chooseListView(const VoicemailsState &state, int shownCount) {
    if (state.isLoading && shownCount == 0)
        return ListView::spinner;
    if (state.error && shownCount == 0)
        return ListView::error;
    if (shownCount == 0)
        return ListView::empty;
    return ListView::rows;
}

EmptyTexts emptyTexts(VoicemailFilter filter) {
    if (filter == VoicemailFilter::unread)
        return {tr("No unread voicemails"), tr("All voicemails have been listened to")};
    return {tr("No voicemails yet"), tr("When someone leaves you a voicemail, it will appear here")};
}

bool shouldLoadMore(const VoicemailsState &state, double contentY, double viewportHeight, double contentHeight) {
    if (!state.hasMore || state.isLoadingMore || state.isLoading || state.voicemails.isEmpty())
        return false;
    return contentHeight - (contentY + viewportHeight) <= loadMoreDistance;
}

QString toString(TileAction action) {
    switch (action) {
    case TileAction::callBack: return QStringLiteral("callBack");
    case TileAction::markAsRead: return QStringLiteral("markAsRead");
    case TileAction::markAsUnread: return QStringLiteral("markAsUnread");
    case TileAction::remove: return QStringLiteral("delete");
    }
    return {};
}

std::optional<TileAction> tileActionFromString(const QString &text) {
    for (TileAction action : {TileAction::callBack, TileAction::markAsRead, TileAction::markAsUnread, TileAction::remove}) {
        if (toString(action) == text)
            return action;
    }
    return std::nullopt;
}

QList<TileAction> menuActions(const Voicemail &voicemail) {
    QList<TileAction> actions;
    if (voicemail.callerNumber)
        actions.append(TileAction::callBack);
    actions.append(voicemail.isRead ? TileAction::markAsUnread : TileAction::markAsRead);
    actions.append(TileAction::remove);
    return actions;
}

QString menuLabel(TileAction action) {
    switch (action) {
    case TileAction::callBack: return tr("Call back");
    case TileAction::markAsRead: return tr("Mark as read");
    case TileAction::markAsUnread: return tr("Mark as unread");
    case TileAction::remove: return tr("Delete");
    }
    return {};
}

ShownList applyPending(const VoicemailsState &state, const PendingChanges &pending) {
    ShownList shown;
    int count = state.unreadCount;
    for (const Voicemail &voicemail : state.voicemails) {
        if (pending.deletes.contains(voicemail.id)) {
            if (!voicemail.isRead)
                --count;
            continue;
        }
        Voicemail copy = voicemail;
        const auto mark = pending.readMarks.constFind(voicemail.id);
        if (mark != pending.readMarks.cend() && *mark != voicemail.isRead) {
            copy.isRead = *mark;
            count += *mark ? -1 : 1;
        }
        shown.voicemails.append(copy);
    }
    shown.unreadCount = std::max(0, count);
    return shown;
}

QString clockText(qint64 milliseconds) {
    const qint64 seconds = std::max<qint64>(0, milliseconds) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QList<double> playbackSpeeds() { return {0.5, 0.75, 1.0, 1.25, 1.5, 2.0}; }

QString speedButtonText(double speed) {
    QString text = QString::number(speed, 'g', 6);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text + QLatin1Char('x');
}

QString speedMenuText(double speed) { return QString::number(speed, 'g', 6) + QLatin1Char('x'); }

double sliderValue(qint64 positionMs, qint64 durationMs) {
    if (durationMs < 1)
        return 0.0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

qint64 seekTarget(double value, qint64 durationMs) {
    if (durationMs < 1 || !std::isfinite(value))
        return 0;
    return std::clamp<qint64>(std::llround(value * double(durationMs)), 0, durationMs);
}

} // namespace corvane::VoicemailListRules
