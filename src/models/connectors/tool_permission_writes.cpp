#include "models/connectors/tool_permission_writes.h"

namespace tolvik {

ToolPermissionWrites::ToolPermissionWrites(const QList<ConnectorTool>& tools, ToolChoice target)
    : choice(target)
{
    for (const ConnectorTool& tool : tools) {
        if (!tool.waivable || tool.effectiveChoice() == target)
            continue;
        changed.append(tool);
        (tool.defaultChoice == target ? resetNames : overrideNames).append(tool.name);
    }
}

} // namespace tolvik
