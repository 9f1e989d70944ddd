#pragma once

#include "providers/state/computed.h"

namespace tolvik {

// The active workspace is a team's, not the user's own space.
extern const Computed<bool> automationTeamWorkspaceProvider;

} // namespace tolvik
