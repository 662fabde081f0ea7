/*
 * Supplies the current time through a replaceable function and words the distance between two
 * times. The wording takes both times as arguments and reads no clock itself.
 */
#include "core/utils/Clock.h"

namespace corvane {

Clock::Clock() : m_now([] { return QDateTime::currentDateTimeUtc(); }) {}

Clock::Clock(NowFunction now) : m_now(std::move(now)) {}

std::shared_ptr<Clock> Clock::fixed(QDateTime at) {
    return std::make_shared<Clock>([at] { return at; });
}

QDateTime Clock::now() const { return m_now(); }

QString timeAgoText(const QDateTime &then, const QDateTime &now) {
    const qint64 seconds = then.secsTo(now);
    const qint64 days = seconds / 86400;
    const auto ago = [](qint64 count, const char *unit) {
        return QString::number(count) + QLatin1String(unit) + QStringLiteral(" ago");
    };
    // The day limits are strict, so a value on the limit keeps the smaller unit: 365 days give
    // "12mo ago", 7 days "7d ago" and 8 days "1w ago".
    if (days > 365)
        return ago(days / 365, "y");
    if (days > 30)
        return ago(days / 30, "mo");
    if (days > 7)
        return ago(days / 7, "w");
    if (days > 0)
        return ago(days, "d");
    // No whole day has passed here, so hours stay below 24; 7199 seconds give "1h ago".
    if (seconds / 3600 > 0)
        return ago(seconds / 3600, "h");
    if (seconds / 60 > 0)
        return ago(seconds / 60, "m");
    return QStringLiteral("Just now");
}

} // namespace corvane
