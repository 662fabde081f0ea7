/*
 * Maps the portal's number to a scheme and picks the scheme source at compile time: the portal, or
 * a constant unknown.
 */
#include "shared/theme/SystemColorScheme.h"

#ifdef CORVANE_HAVE_DBUS
#include "shared/theme/PortalColorScheme.h"
#endif

namespace corvane {

SystemColorScheme::Scheme schemeFromPortalValue(uint value) {
    switch (value) {
    case 1: return SystemColorScheme::Scheme::dark;
    case 2: return SystemColorScheme::Scheme::light;
    default: return SystemColorScheme::Scheme::unknown;
    }
}

namespace {
// Without D-Bus the palette alone decides.
class NoColorScheme : public SystemColorScheme {
public:
    Scheme scheme() const override { return Scheme::unknown; }
};
} // namespace

std::unique_ptr<SystemColorScheme> makeDesktopColorScheme() {
#ifdef CORVANE_HAVE_DBUS
    // Starts out unknown; the portal's answer arrives later through the event loop, so callers
    // must follow changed() too.
    return std::make_unique<PortalColorScheme>();
#else
    return std::make_unique<NoColorScheme>();
#endif
}

} // namespace corvane
