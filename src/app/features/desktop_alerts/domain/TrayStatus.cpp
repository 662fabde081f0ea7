/*
 * Derives the tray's text, tooltip, badge and dot colour from the three fields of TrayStatus.
 * Nothing is stored, so the results follow the current values and language.
 */
#include "features/desktop_alerts/domain/TrayStatus.h"

#include <QCoreApplication>

namespace corvane {

namespace {
QString tr(const char *text) { return QCoreApplication::translate("TrayStatus", text); }
} // namespace

QString TrayStatus::registrationText() const {
    switch (registration) {
    case SipConnectionStatus::registered: return tr("Registered");
    case SipConnectionStatus::connecting:
    case SipConnectionStatus::connected: return tr("Connecting…");
    case SipConnectionStatus::error: return tr("Connection error");
    // Leaves the switch for the shared fallback below; without a default label, compilers can warn
    // about an unhandled new status.
    case SipConnectionStatus::disconnected: break;
    }
    return tr("Offline");
}

QString TrayStatus::toolTip() const {
    // Registered, do not disturb and 3 unread messages give four lines; a count of zero or less
    // adds none.
    QStringList lines{QStringLiteral("Corvane Softphone"), registrationText()};
    if (doNotDisturb)
        lines << tr("Do not disturb");
    if (unreadMessages == 1)
        lines << tr("1 unread message");
    else if (unreadMessages > 1)
        lines << tr("%1 unread messages").arg(unreadMessages);
    return lines.join(QLatin1Char('\n'));
}

QString TrayStatus::badgeText() const {
    if (unreadMessages <= 0)
        return {};
    // 99 is shown as "99", 100 as "99+".
    return unreadMessages > 99 ? QStringLiteral("99+") : QString::number(unreadMessages);
}

QColor TrayStatus::statusColor() const {
    // Tested first, so a registered client on do not disturb shows red, the same red as a
    // connection error.
    if (doNotDisturb)
        return QColor(0xE5, 0x39, 0x35);
    switch (registration) {
    case SipConnectionStatus::registered: return QColor(0x43, 0xA0, 0x47);
    case SipConnectionStatus::connecting:
    case SipConnectionStatus::connected: return QColor(0xFB, 0x8C, 0x00);
    case SipConnectionStatus::error: return QColor(0xE5, 0x39, 0x35);
    case SipConnectionStatus::disconnected: break;
    }
    return QColor(0x9E, 0x9E, 0x9E);
}

} // namespace corvane
