#pragma once

#include "services/auth/auth_session.h"

#include <optional>

namespace tolvik {

enum class AuthChangeEvent {
    InitialSession,
    SignedIn,
    SignedOut,
    TokenRefreshed,
    UserUpdated,
    PasswordRecovery,
};

const char* authChangeEventName(AuthChangeEvent event);

struct AuthState
{
    AuthChangeEvent event = AuthChangeEvent::InitialSession;
    std::optional<AuthSession> session;
};

} // namespace tolvik
