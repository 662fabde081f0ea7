#pragma once

namespace corvane::devpbx {

class ApiContext;
class Router;

// One function per group of REST paths; each adds its routes to the router.
void registerAuthRoutes(Router &router, ApiContext &ctx);
void registerTelephonyRoutes(Router &router, ApiContext &ctx);
void registerCallHistoryRoutes(Router &router, ApiContext &ctx);
void registerContactRoutes(Router &router, ApiContext &ctx);
void registerSmsRoutes(Router &router, ApiContext &ctx);
void registerBroadcastingRoutes(Router &router, ApiContext &ctx);
void registerVoicemailRoutes(Router &router, ApiContext &ctx);
void registerSettingsRoutes(Router &router, ApiContext &ctx);
void registerPublicRoutes(Router &router, ApiContext &ctx);
void registerDevRoutes(Router &router, ApiContext &ctx);

} // namespace corvane::devpbx
