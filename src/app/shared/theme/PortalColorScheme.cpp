/*
 * Keeps one cached scheme fed by two D-Bus paths: a read sent from the constructor and the
 * portal's change signal. Both unwrap the variant, map the number with schemeFromPortalValue() and
 * end in apply(), which emits changed() only when the scheme differs.
 */
#include "shared/theme/PortalColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace corvane {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString colorScheme = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
uint unwrap(QVariant value) {
    // A 1 inside two QDBusVariant layers takes two passes to reach. A value that does not convert
    // gives 0, which maps to unknown.
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}
} // namespace

PortalColorScheme::PortalColorScheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the read is sent, so a change made in between is not missed.
    bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Asked without waiting: a desktop without a portal must not hold up the start.
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << appearance << colorScheme;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error, including the 2000 ms timeout, leaves m_scheme as it was.
        if (!reply.isError())
            apply(schemeFromPortalValue(unwrap(reply.value().variant())));
        call->deleteLater();
    });
}

void PortalColorScheme::onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value) {
    if (group == appearance && key == colorScheme)
        apply(schemeFromPortalValue(unwrap(value.variant())));
}

void PortalColorScheme::apply(Scheme scheme) {
    if (scheme == m_scheme)
        return;
    // Stored before the signal, so a slot that calls scheme() gets the new value.
    m_scheme = scheme;
    Q_EMIT changed();
}

} // namespace corvane
