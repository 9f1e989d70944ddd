#pragma once

#include "models/user/user.h"
#include "providers/state/computed.h"

#include <QString>

#include <optional>

namespace tolvik {

class StateContainer;

// The window's signed-in user: the account its session is bound to, with the profile the sign-in
// holds for it (else the session's e-mail address alone); none while no session is bound.
std::optional<User> sessionSignedInUser(StateContainer& state);
// The id of the account the window's session is bound to; none while no session is bound or it
// is bound to no one.
std::optional<QString> sessionUserId(StateContainer& state);

// The signed-in user's id from the sign-in state; none signed out.
extern const Computed<std::optional<QString>> ownUserIdProvider;

} // namespace tolvik
