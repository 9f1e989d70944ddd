#include "providers/agents/automation_editor_providers.h"

#include "providers/teams/workspace_notifier.h"

namespace tolvik {

const Computed<bool> automationTeamWorkspaceProvider{"automationTeamWorkspaceProvider", [](Watch& w) {
    return w.watch(workspaceProvider) != QLatin1String("personal");
}};

} // namespace tolvik
