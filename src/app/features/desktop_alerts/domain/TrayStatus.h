#pragma once
// What the tray icon tells: the registration state and the unread count.

#include "features/sip/domain/SipEnums.h"

#include <QColor>
#include <QString>

namespace corvane {

struct TrayStatus {
    SipConnectionStatus registration = SipConnectionStatus::disconnected;
    qint64 unreadMessages = 0;
    bool doNotDisturb = false;

    bool operator==(const TrayStatus &) const = default;

    /// "Registered", "Connecting…", "Offline", "Connection error".
    QString registrationText() const;
    /// The tooltip: the application's name, the state and the unread count.
    QString toolTip() const;
    /// The badge text: empty for none, "99+" above 99.
    QString badgeText() const;
    /// The colour of the status dot.
    QColor statusColor() const;
};

} // namespace corvane
