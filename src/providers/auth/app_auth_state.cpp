#include "providers/auth/app_auth_state.h"

namespace tolvik {

QString authModeText(AuthMode mode)
{
    return mode == AuthMode::login ? QStringLiteral("AuthMode.login") : QStringLiteral("AuthMode.register");
}

AppAuthState AppAuthState::copyWith(const Changes& changes) const
{
    AppAuthState next = *this;
    if (changes.isAuthenticated)
        next.isAuthenticated = *changes.isAuthenticated;
    if (changes.isLoading)
        next.isLoading = *changes.isLoading;
    if (changes.isSigningIn)
        next.isSigningIn = *changes.isSigningIn;
    if (changes.isRegistering)
        next.isRegistering = *changes.isRegistering;
    if (changes.isRestoringSession)
        next.isRestoringSession = *changes.isRestoringSession;
    if (changes.user)
        next.user = changes.user;
    if (changes.error)
        next.error = *changes.error;
    if (changes.mode)
        next.mode = *changes.mode;
    return next;
}

bool AppAuthState::operator==(const AppAuthState& other) const
{
    const bool sameUser = user.has_value() == other.user.has_value() && (!user || user->sameFields(*other.user));
    return sameUser && isAuthenticated == other.isAuthenticated && isLoading == other.isLoading
        && isSigningIn == other.isSigningIn && isRegistering == other.isRegistering
        && isRestoringSession == other.isRestoringSession && error == other.error && mode == other.mode;
}

std::optional<QString> AppAuthState::signedInUserId() const
{
    if (isAuthenticated && user && !user->id.isEmpty())
        return user->id;
    return std::nullopt;
}

} // namespace tolvik
