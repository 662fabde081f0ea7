#pragma once
// How the two connection indicators look for each telephony status: the
// one-line banner above the dial pads and the four signal bars. They show
// the connection only, not the quality of a call.

#include "features/sip/domain/SipEnums.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace corvane {

/// The banner for one status.
struct SipStatusBannerLook {
    bool visible = false;  ///< registered: the banner takes no space
    QString label;
    QString icon;          ///< icon name: "cloud_off" or "cloud_sync"
    QColor color;
    QString trailing;      ///< "refresh" (a mark only), "spinner" or "none"

    bool operator==(const SipStatusBannerLook &) const = default;
};

/// The signal bars for one status: the first `activeBars` in `color`, the
/// rest in `color` at 20 % opacity.
struct SignalQualityLook {
    int activeBars = 0;
    QColor color;

    bool operator==(const SignalQualityLook &) const = default;
};

namespace SipStatusIndicators {

inline constexpr int barCount = 4;
inline constexpr qreal barWidth = 4;
inline constexpr qreal faintOpacity = 0.2;

SipStatusBannerLook bannerLook(SipConnectionStatus status);
SignalQualityLook signalLook(SipConnectionStatus status);
/// Bar `index` (0 to 3) is (0.4 + 0.2 × index) × size high.
qreal barHeight(int index, qreal size);
/// The colour of bar `index` for a status.
QColor barColor(SipConnectionStatus status, int index);
/// The status named by its text ("registered", ...); none for other texts.
std::optional<SipConnectionStatus> statusFromString(const QString &text);

} // namespace SipStatusIndicators

/// The indicators' looks for QML: set `status` (and `size` for the bars),
/// read the rest.
class SipStatusStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// The status text: "disconnected", "connecting", "connected",
    /// "registered" or "error" (other texts read as "disconnected").
    Q_PROPERTY(QString status READ status WRITE setStatus NOTIFY changed)
    /// Height of the tallest bar's box (the tallest bar is `size` high).
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY changed)

    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    /// The banner's faint background: the status colour, mostly transparent.
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QString trailing READ trailing NOTIFY changed)
    Q_PROPERTY(int activeBars READ activeBars NOTIFY changed)
    Q_PROPERTY(qreal barWidth READ barWidth CONSTANT)
    /// Heights of the four bars, left to right.
    Q_PROPERTY(QVariantList barHeights READ barHeights NOTIFY changed)
    /// Colours of the four bars, left to right.
    Q_PROPERTY(QVariantList barColors READ barColors NOTIFY changed)

public:
    static constexpr qreal backgroundOpacity = 0.12;

    explicit SipStatusStyle(QObject *parent = nullptr);

    QString status() const { return toString(m_status); }
    void setStatus(const QString &status);
    qreal size() const { return m_size; }
    void setSize(qreal size);

    bool bannerVisible() const { return m_banner.visible; }
    QString label() const { return m_banner.label; }
    QString icon() const { return m_banner.icon; }
    QColor color() const { return m_banner.color; }
    QColor background() const;
    QString trailing() const { return m_banner.trailing; }
    int activeBars() const { return SipStatusIndicators::signalLook(m_status).activeBars; }
    qreal barWidth() const { return SipStatusIndicators::barWidth; }
    QVariantList barHeights() const;
    QVariantList barColors() const;

Q_SIGNALS:
    void changed();

private:
    SipConnectionStatus m_status = SipConnectionStatus::disconnected;
    SipStatusBannerLook m_banner;
    qreal m_size = 18;
};

} // namespace corvane
