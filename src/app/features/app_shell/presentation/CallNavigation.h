#pragma once
// Where the signed-in frame sends the user as calls come and go. Pure
// decisions over the telephony state, so they can be tested as tables; the
// frame runs the resulting steps after the current frame, each against the
// location at that moment.

#include <QString>
#include <QStringList>

#include <optional>

namespace corvane {

/// What navigation needs of a call session.
struct CallSessionView {
    QString id;
    bool inbound = false;
    QString status;  ///< "ringing", "active", "held", "transferring", "ended", ...
    bool operator==(const CallSessionView &) const = default;
};

/// What navigation needs of the telephony state.
struct CallStateView {
    std::optional<CallSessionView> currentSession;
    bool isAnswering = false;
    bool hasActiveCall = false;
    bool operator==(const CallStateView &) const = default;
};

/// One deferred navigation: go to `target` unless the location at run time is
/// one of `unlessAt`; optionally drop keyboard focus first.
struct NavigationStep {
    QString target;
    QStringList unlessAt;
    QStringList onlyFrom;  ///< when set, run only from one of these locations
    bool unfocus = false;
    bool operator==(const NavigationStep &) const = default;

    bool appliesAt(const QString &location) const {
        if (!onlyFrom.isEmpty() && !onlyFrom.contains(location))
            return false;
        return !unlessAt.contains(location);
    }
};

/// Steps for one change of the telephony state (prev is none for the first).
QList<NavigationStep> callStateNavigation(const std::optional<CallStateView> &prev, const CallStateView &next);

/// The check for a call already in progress (after sign-in, on resume).
std::optional<NavigationStep> existingCallNavigation(const CallStateView &state);

} // namespace corvane
