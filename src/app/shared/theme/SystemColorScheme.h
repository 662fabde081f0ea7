#pragma once
// The desktop's light or dark preference and its later changes. On Linux
// desktops the preference is read from the desktop portal (the freedesktop
// "org.freedesktop.appearance" "color-scheme" setting) and followed through its
// change signal; where no portal answers, the scheme stays unknown and the
// platform palette decides.

#include <QObject>

#include <memory>

namespace corvane {

class SystemColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Scheme { unknown, light, dark };
    using QObject::QObject;

    virtual Scheme scheme() const = 0;

Q_SIGNALS:
    /// The desktop switched its preference.
    void changed();
};

/// The desktop portal's preference; unknown until (and unless) it answers.
std::unique_ptr<SystemColorScheme> makeDesktopColorScheme();

/// Reads the portal's "color-scheme" value: 1 prefers dark, 2 prefers light,
/// anything else (0, no preference) is unknown.
SystemColorScheme::Scheme schemeFromPortalValue(uint value);

} // namespace corvane
