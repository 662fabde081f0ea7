/*
 * Builds the sign-in objects from other container entries: the API on top of the HTTP client, the
 * repository on top of the API and the secure store, and two controllers that both take the
 * repository. Each entry is a lambda that gets its inputs through the Ref. The session controller
 * also receives the container itself, because signing out discards entries held there.
 */
#pragma once
// Container entries of authentication.

#include "core/CoreProviders.h"
#include "features/auth/data/AuthApi.h"
#include "features/auth/data/AuthRepository.h"
#include "features/auth/presentation/AuthController.h"
#include "features/auth/presentation/PasswordResetController.h"

namespace corvane {

inline const Provider<AuthApi> authApiProvider{
    QStringLiteral("authApiProvider"), [](Ref &ref) { return std::make_shared<AuthApi>(ref.read(dioClientProvider)); }};

inline const Provider<AuthRepository> authRepositoryProvider{
    QStringLiteral("authRepositoryProvider"), [](Ref &ref) {
        return std::make_shared<AuthRepository>(ref.read(authApiProvider), ref.read(secureStorageServiceProvider));
    }};

inline const Provider<AuthController> authControllerProvider{
    QStringLiteral("authControllerProvider"), [](Ref &ref) {
        // The controller is the receiver of the connection below, so Qt drops that link when the
        // controller is destroyed.
        auto controller = makeQObject<AuthController>(ref.watch(authRepositoryProvider), ref.container(),
                                                      ref.read(preferencesProvider), ref.read(signOutStepsProvider));
        // Queued: the refusal is reported from inside the failing request.
        QObject::connect(ref.read(dioClientProvider).get(), &DioClient::sessionRefused, controller.get(),
                         &AuthController::sessionRefused, Qt::QueuedConnection);
        return controller;
    }};

inline const Provider<PasswordResetController> passwordResetControllerProvider{
    QStringLiteral("passwordResetControllerProvider"),
    [](Ref &ref) { return makeQObject<PasswordResetController>(ref.watch(authRepositoryProvider)); }};

} // namespace corvane
