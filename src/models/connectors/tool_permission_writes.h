#pragma once

#include "models/connectors/connector_tool.h"
#include "models/connectors/tool_choice.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tolvik {

// What moving a set of connector tools to one choice writes: the tools whose
// default already is the target lose their override, the others get one.
struct ToolPermissionWrites
{
    ToolChoice choice = ToolChoice::Ask;
    QList<ConnectorTool> changed; // waivable tools whose effective choice differs
    QStringList resetNames;       // changed tools whose default is the target
    QStringList overrideNames;    // changed tools that get the target as a setting

    ToolPermissionWrites() = default;
    // The plan that puts every waivable tool of `tools` on `target`.
    ToolPermissionWrites(const QList<ConnectorTool>& tools, ToolChoice target);

    bool needsWrite() const { return !changed.isEmpty(); }
};

} // namespace tolvik
