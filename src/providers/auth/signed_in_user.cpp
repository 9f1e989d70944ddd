#include "providers/auth/signed_in_user.h"

#include "providers/auth/auth_notifier.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/session/account_session.h"

namespace tolvik {

std::optional<User> sessionSignedInUser(StateContainer& state)
{
    AccountSession* session = sessionOf(state);
    if (!session)
        return std::nullopt;
    const AppAuthState& auth = state.read(authProvider).state();
    if (auth.isAuthenticated && auth.user && auth.user->id == session->userId())
        return auth.user;
    User me;
    me.id = session->userId();
    if (const auto& email = session->credentials().email)
        me.email = email().value_or(QString());
    return me;
}

std::optional<QString> sessionUserId(StateContainer& state)
{
    AccountSession* session = sessionOf(state);
    if (!session || session->userId().isEmpty())
        return std::nullopt;
    return session->userId();
}

const Computed<std::optional<QString>> ownUserIdProvider{"ownUserIdProvider", [](Watch& watch) {
    const AppAuthState& auth = watch.watch(authProvider);
    return auth.user && !auth.user->id.isEmpty() ? std::optional<QString>(auth.user->id) : std::nullopt;
}};

} // namespace tolvik
