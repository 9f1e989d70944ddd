#pragma once

#include "models/user/user.h"

#include <QString>

#include <optional>

namespace tolvik {

enum class AuthMode { login, registration };

// "AuthMode.login" / "AuthMode.register".
QString authModeText(AuthMode mode);

// Who is signed in, and what the sign-in screen is busy with. Immutable:
// every change is a new value. A copy never takes `user` away; only the
// initial value (AppAuthState{}) has none.
struct AppAuthState
{
    bool isAuthenticated = false;
    bool isLoading = false;
    bool isSigningIn = false;
    bool isRegistering = false;
    bool isRestoringSession = false;
    std::optional<User> user;
    std::optional<QString> error;
    AuthMode mode = AuthMode::login;

    struct Changes
    {
        std::optional<bool> isAuthenticated;
        std::optional<bool> isLoading;
        std::optional<bool> isSigningIn;
        std::optional<bool> isRegistering;
        std::optional<bool> isRestoringSession;
        std::optional<User> user;
        // Outer none: keep; inner none: clear.
        std::optional<std::optional<QString>> error;
        std::optional<AuthMode> mode;
    };
    AppAuthState copyWith(const Changes& changes) const;

    // The id of the signed-in user; none while nobody is (or the id is empty).
    std::optional<QString> signedInUserId() const;

    // Users compare by every field here: a renamed user is a new state,
    // although User's own equality looks at the id only.
    bool operator==(const AppAuthState& other) const;
};

} // namespace tolvik
