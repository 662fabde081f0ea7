#pragma once
// The one source of "now" for texts relative to the current time ("3h ago").
// Production reads the system clock; tests override `clockProvider` with a
// fixed clock so that relative texts are stable.

#include "core/platform/Container.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace corvane {

class Clock {
public:
    using NowFunction = std::function<QDateTime()>;

    /// The system clock.
    Clock();
    explicit Clock(NowFunction now);
    /// A clock that always reads `at` (tests, screenshots).
    static std::shared_ptr<Clock> fixed(QDateTime at);

    QDateTime now() const;

private:
    NowFunction m_now;
};

/// Elapsed time from `then` to `now` as a short text: "2y ago", "1mo ago",
/// "3w ago", "4d ago", "5h ago", "6m ago", or "Just now" under a minute (and
/// for times in the future). Units: 365-day years, 30-day months, 7-day weeks,
/// all divisions truncating.
QString timeAgoText(const QDateTime &then, const QDateTime &now);

inline const Provider<Clock> clockProvider{QStringLiteral("clockProvider"),
                                           [](Ref &) { return std::make_shared<Clock>(); }};

} // namespace corvane
