/*
 * Gives each authentication state a short fixed name by visiting the variant.
 */
#include "features/auth/domain/AuthState.h"

namespace corvane {

QString authStateName(const AuthState &state) {
    // There is one overload per alternative and no generic fallback, so a state added to AuthState
    // fails to compile here until it gets a name.
    struct Visitor {
        QString operator()(const AuthStateInitial &) const { return QStringLiteral("initial"); }
        QString operator()(const AuthStateLoading &) const { return QStringLiteral("loading"); }
        QString operator()(const AuthStateAuthenticated &) const { return QStringLiteral("authenticated"); }
        QString operator()(const AuthStateRequires2fa &) const { return QStringLiteral("requires2fa"); }
        QString operator()(const AuthStateUnauthenticated &) const { return QStringLiteral("unauthenticated"); }
        QString operator()(const AuthStateError &) const { return QStringLiteral("error"); }
    };
    return std::visit(Visitor{}, state);
}

} // namespace corvane
