#pragma once
// Container entries of navigation and the signed-in frame.

#include "features/app_shell/presentation/AppShellController.h"
#include "features/app_shell/router/AppRouter.h"
#include "features/auth/AuthProviders.h"

namespace corvane {

inline const Provider<RootNavigator> rootNavigatorKey{
    QStringLiteral("rootNavigatorKey"), [](Ref &) { return std::make_shared<RootNavigator>(); }};

/// Rebuilt on every authentication state that differs by value: the new
/// router starts at "/" and the redirect rules pick the screen.
inline const Provider<AppRouter> routerProvider{
    QStringLiteral("routerProvider"), [](Ref &ref) {
        auto auth = ref.watch(authControllerProvider);
        std::weak_ptr<AuthController> weak = auth;
        auto router = makeQObject<AppRouter>([weak]() -> AuthState {
            const auto controller = weak.lock();
            return controller ? controller->state() : AuthState{AuthStateInitial{}};
        });
        ref.read(rootNavigatorKey)->setRouter(router.get());
        return router;
    }};

/// The telephony state as the signed-in frame follows it.
inline const Provider<CallStateFeed> callStateFeedProvider{
    QStringLiteral("callStateFeedProvider"), [](Ref &) { return makeQObject<CallStateFeed>(); }};

} // namespace corvane
