#pragma once

#include "services/auth/auth_session.h"

#include <optional>

namespace tolvik {

// Whether a sign-out waits for the service to end the session, or ends it there behind the
// caller (the session is forgotten here first either way).
enum class ServiceSignOut { awaited, behind };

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
