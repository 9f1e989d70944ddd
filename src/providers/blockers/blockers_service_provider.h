#pragma once

#include "providers/session/session_services.h"
#include "providers/state/provider.h"

namespace tolvik {

class BlockersService;

// The window's account's BlockersService (a signed-out one while nobody is signed in).
extern const Provider<AccountServiceNotifier<BlockersService>> blockersServiceProvider;

} // namespace tolvik
