#include "features/app_shell/AppShellProviders.h"

namespace corvane {

ShellServices makeShellServices(Container &container) {
    Q_UNUSED(container);
    ShellServices services;
    // Notifications, telephony and messaging plug their start-up calls in
    // here as they land; absent ones are skipped.
    return services;
}

} // namespace corvane
