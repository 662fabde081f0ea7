#pragma once
// The rules of the settings, profile, sessions and legal pages that do not
// depend on any screen: texts of the connection row, avatar address and
// initials, how a session's device is named, relative times, the photo and
// profile checks and how a legal document's answer is read.

#include "features/sip/domain/SipEnums.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QMap>
#include <QString>

#include <optional>

namespace corvane {

/// The "SIP Connection" row for a connection status.
struct ConnectionRow {
    QString text;       ///< "Connected", "Connecting...", "Disconnected", "Error"
    QString tone;       ///< "green", "amber", "grey", "red"
    bool canReconnect;  ///< everything but registered offers "Reconnect"
    bool operator==(const ConnectionRow &) const = default;
};
ConnectionRow connectionRow(SipConnectionStatus status);

/// The photo's address: an absolute http(s) address as it is, anything else
/// under the API base address (one trailing "/" of the base removed). Empty
/// when there is no photo.
QString avatarAddress(const std::optional<QString> &avatarUrl, const QString &apiBaseUrl);

/// Two letters for a name: the first letters of its first two pieces (split
/// at single spaces), or the first two letters of a one-piece name;
/// upper-cased. Empty pieces are skipped; an empty name gives "".
QString avatarInitials(const QString &name);

/// The ringtone row's text: "Default" for "default", else the name.
QString ringtoneText(const QString &ringtone);

/// The device of a session, derived from the device name it signed in with.
struct SessionDevice {
    QString platform;  ///< "macOS", "iOS", "Android", "Windows", "Linux", "Web Browser", "Unknown"
    QString icon;      ///< vector icon name
    QString displayName;
    bool operator==(const SessionDevice &) const = default;
};
SessionDevice sessionDevice(const QString &name);

/// "Just now", "5m ago", "3h ago", "2d ago", then the month and day ("Mar 4").
QString sessionTimeText(const QDateTime &then, const QDateTime &now);

/// Largest photo accepted for upload (the server's own limit).
inline constexpr qint64 maxAvatarBytes = 2 * 1024 * 1024;

/// Why a file cannot be the profile photo, or none when it can: it must be a
/// PNG, JPEG, GIF or WebP image by its leading bytes, whole enough to read
/// its size, and at most maxAvatarBytes. `head` is the file's first bytes
/// (at least 64 when the file has them), `size` its full size.
std::optional<QString> avatarFileProblem(const QByteArray &head, qint64 size);

/// Checks the profile fields before they are sent: a non-empty e-mail that
/// looks like one, and a phone of digits with the usual separators. Keys are
/// "email" and "phone"; an empty map means nothing to fix.
QMap<QString, QString> profileFieldErrors(const QString &email, const QString &phone);

/// A legal document as the page shows it, or the error the page shows.
struct LegalContent {
    QJsonArray sections;
    QString updatedAt;
    std::optional<QString> error;
};
/// Reads the answer to a legal document request: status 0 is a transport
/// failure.
LegalContent readLegalContent(int status, const QByteArray &body);

} // namespace corvane
