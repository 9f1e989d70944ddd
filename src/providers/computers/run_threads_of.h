#pragma once

#include "services/computers/run_threads.h"

namespace tolvik {

class StateContainer;

// The run threads of the window's account at the moment of the call, over the account's own
// cache; signed out, none is cached.
RunThreads runThreadsOf(StateContainer& container);

} // namespace tolvik
