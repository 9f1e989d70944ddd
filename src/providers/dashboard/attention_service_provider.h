#pragma once

#include "providers/session/session_services.h"
#include "providers/state/provider.h"

namespace tolvik {

class AttentionService;

// The window's account's AttentionService (a signed-out one while nobody is signed in).
extern const Provider<AccountServiceNotifier<AttentionService>> attentionServiceProvider;

} // namespace tolvik
