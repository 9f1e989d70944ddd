#pragma once

#include "models/user/user.h"

#include <optional>

namespace tolvik {

class StateContainer;

// The window's signed-in user: the account its session is bound to, with the profile the sign-in
// holds for it (else the session's e-mail address alone); none while no session is bound.
std::optional<User> sessionSignedInUser(StateContainer& state);

} // namespace tolvik
