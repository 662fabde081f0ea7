/*
 * Maps a telephony status to banner texts, icons and colours and to signal bar heights and
 * colours, through stateless functions that a QML-facing object wraps. Status text set from QML is
 * parsed to the enum, and the banner look is cached with it, while the bar values are worked out
 * from the status and size on each read. One shared change signal makes bindings read them again.
 */
#include "features/sip/presentation/SipStatusStyle.h"

#include "shared/widgets/StatusColors.h"

namespace corvane {

namespace SipStatusIndicators {

SipStatusBannerLook bannerLook(SipConnectionStatus status) {
    switch (status) {
    case SipConnectionStatus::disconnected:
        return {true, QStringLiteral("Disconnected"), QStringLiteral("cloud_off"), StatusColors::grey(),
                QStringLiteral("refresh")};
    case SipConnectionStatus::connecting:
        return {true, QStringLiteral("Connecting..."), QStringLiteral("cloud_sync"), StatusColors::amber(),
                QStringLiteral("spinner")};
    case SipConnectionStatus::connected:
        return {true, QStringLiteral("Connected"), QStringLiteral("cloud_sync"), StatusColors::amber(),
                QStringLiteral("none")};
    case SipConnectionStatus::error:
        return {true, QStringLiteral("Error"), QStringLiteral("cloud_off"), StatusColors::red(),
                QStringLiteral("refresh")};
    // Leaves the switch for the hidden look below, which also catches a value outside the
    // enumerators.
    case SipConnectionStatus::registered:
        break;
    }
    return {false, QString(), QString(), StatusColors::green(), QStringLiteral("none")};
}

SignalQualityLook signalLook(SipConnectionStatus status) {
    switch (status) {
    case SipConnectionStatus::disconnected: return {0, StatusColors::grey()};
    case SipConnectionStatus::connecting: return {1, StatusColors::orange()};
    case SipConnectionStatus::connected: return {2, StatusColors::orange()};
    // No status lights three bars: the count goes from 2 when connected straight to 4 when
    // registered.
    case SipConnectionStatus::registered: return {4, StatusColors::green()};
    case SipConnectionStatus::error: return {0, StatusColors::red()};
    }
    return {0, StatusColors::grey()};
}

// At size 18 the bars are 7.2, 10.8, 14.4 and 18 high.
qreal barHeight(int index, qreal size) { return (0.4 + 0.2 * index) * size; }

QColor barColor(SipConnectionStatus status, int index) {
    const SignalQualityLook look = signalLook(status);
    QColor color = look.color;
    // Indexes start at 0, so with 2 active bars, 0 and 1 keep full colour and 2 and 3 turn faint.
    if (index >= look.activeBars)
        color.setAlphaF(float(faintOpacity));
    return color;
}

std::optional<SipConnectionStatus> statusFromString(const QString &text) {
    // A new status must be added to this list too, or its text is not recognised and setStatus()
    // falls back to disconnected.
    for (SipConnectionStatus status : {SipConnectionStatus::disconnected, SipConnectionStatus::connecting,
                                       SipConnectionStatus::connected, SipConnectionStatus::registered,
                                       SipConnectionStatus::error}) {
        if (toString(status) == text)
            return status;
    }
    return std::nullopt;
}

} // namespace SipStatusIndicators

// Reads m_status while initialising m_banner, so m_status must stay declared first in the class.
SipStatusStyle::SipStatusStyle(QObject *parent)
    : QObject(parent), m_banner(SipStatusIndicators::bannerLook(m_status)) {}

void SipStatusStyle::setStatus(const QString &text) {
    const SipConnectionStatus status =
        SipStatusIndicators::statusFromString(text).value_or(SipConnectionStatus::disconnected);
    if (status == m_status)
        return;
    // Both members change before the signal, since handlers may read the banner and the bars at
    // once.
    m_status = status;
    m_banner = SipStatusIndicators::bannerLook(status);
    Q_EMIT changed();
}

void SipStatusStyle::setSize(qreal size) {
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    Q_EMIT changed();
}

QColor SipStatusStyle::background() const {
    QColor color = m_banner.color;
    color.setAlphaF(float(backgroundOpacity));
    return color;
}

QVariantList SipStatusStyle::barHeights() const {
    QVariantList heights;
    for (int i = 0; i < SipStatusIndicators::barCount; ++i)
        heights.append(SipStatusIndicators::barHeight(i, m_size));
    return heights;
}

QVariantList SipStatusStyle::barColors() const {
    QVariantList colors;
    for (int i = 0; i < SipStatusIndicators::barCount; ++i)
        colors.append(SipStatusIndicators::barColor(m_status, i));
    return colors;
}

} // namespace corvane
