#pragma once

#include "providers/session/session_services.h"
#include "providers/state/provider.h"

namespace tolvik {

class StateContainer;
class UserService;

// The window's account's users client; signed out (a page shown before any session) one that
// sends no token and knows no user, so every call is refused rather than made as someone.
extern const Provider<AccountServiceNotifier<UserService>> userServiceProvider;

// The window's account's users client, read once (a page acting on a tap); NotSignedInException
// while no session is open.
UserService& requireUserService(StateContainer& container);

} // namespace tolvik
