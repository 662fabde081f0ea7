#pragma once
// The one authentication state of the application: a closed family of values.

#include "features/auth/data/AuthModels.h"

#include <variant>

namespace corvane {

struct AuthStateInitial {
    bool operator==(const AuthStateInitial &) const = default;
};
struct AuthStateLoading {
    bool operator==(const AuthStateLoading &) const = default;
};
struct AuthStateAuthenticated {
    User user;
    QString token;
    bool operator==(const AuthStateAuthenticated &) const = default;
};
struct AuthStateRequires2fa {
    qint64 userId = 0;
    QString email;
    bool operator==(const AuthStateRequires2fa &) const = default;
};
struct AuthStateUnauthenticated {
    bool operator==(const AuthStateUnauthenticated &) const = default;
};
struct AuthStateError {
    QString message;
    bool operator==(const AuthStateError &) const = default;
};

using AuthState = std::variant<AuthStateInitial, AuthStateLoading, AuthStateAuthenticated, AuthStateRequires2fa,
                               AuthStateUnauthenticated, AuthStateError>;

/// Short name of the variant ("initial", "loading", ...), for logs and QML.
QString authStateName(const AuthState &state);

} // namespace corvane
