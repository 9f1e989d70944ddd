#include "providers/agents/live_agent_targets.h"

#include "models/agent_turns/room_agent_activity.h"
#include "providers/agents/agent_task_list_notifier.h"

namespace tolvik {

const Computed<QSet<QString>> liveAgentTargetsProvider{"liveAgentTargetsProvider", [](Watch& watch) {
    QSet<QString> targets;
    for (const AgentTask& run : watch.watch(activeAgentTasksProvider)) {
        if (run.owningTaskId() && !run.owningTaskId()->isEmpty())
            targets.insert(agentTargetKey(AgentTargetKind::task, *run.owningTaskId()));
        if (run.roomId() && !run.roomId()->isEmpty())
            targets.insert(agentTargetKey(AgentTargetKind::chat, *run.roomId()));
    }
    return targets;
}};

} // namespace tolvik
