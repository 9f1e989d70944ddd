#pragma once

#include "services/session/account_calls.h"

namespace tolvik {

class CallQueueService;
class StateContainer;
class SupabaseCallService;
struct CallOverlayPorts;

// The window's account's call intents; nullptr while signed out.
SupabaseCallService* callIntentsOf(StateContainer& container);
// The window's account's waiting invitations; nullptr while signed out.
CallQueueService* callQueueOf(StateContainer& container);
// The call overlay's reach into the window's account, read at each call (signed out: nothing
// joined, no answers): joining a running call, whether any call's media is up, the bubble's camera.
CallOverlayPorts windowCallOverlayPorts(StateContainer& container);

} // namespace tolvik
